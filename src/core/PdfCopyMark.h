#pragma once
// Marked copies of archived PDFs.  A copy handed out (viewed, exported) carries a small footer on
// every page naming where its record stands in the archive (the chain position and the start of the
// chain hash, or the workstation's record number and the start of the PDF's hash).  The footer is
// appended to the archived PDF as an incremental update: the copy begins with the archived bytes,
// unchanged, and the update is made the same way every time, so a copy handed back is the
// archived one exactly when marking the archived PDF again gives the same bytes.  Qt-free.
#include "core/RecordArchive.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace ostrel {

// The footer line for a place: "Archive copy - chain position 12 - chain hash 3f2a9c01e4b7a8d2".
std::string copyFooterText(const ArchivePlace& place);

// The PDF with the place's footer on every page; nothing when the file is not a PDF this can
// extend (a damaged file, a cross-reference stream instead of a table, objects it cannot find).
std::optional<std::string> markedCopy(std::string_view pdf, const ArchivePlace& place);

// The record's PDF as it is handed out: marked with the record's place, or, when the place cannot
// be read now or the PDF cannot be marked, as archived, with `marked` false.
std::string handedOutCopy(const RecordArchive& archive, const ArchivedRecord& record, std::string pdf, bool& marked);

// What a marked copy says of itself: the place it names and how many of its first bytes are the
// PDF that was marked.  Nothing for a file without the mark.
struct CopyMark {
    ArchivePlace place;
    std::size_t markedLength = 0;
};
std::optional<CopyMark> readCopyMark(std::string_view copy);

// Whether a copy handed back is a copy of an archived record, checked against `archive`.
struct CopyCheck {
    bool archived = false;
    std::string message;   // one line for the person checking
};
CopyCheck checkCopy(const RecordArchive& archive, std::string_view copy);

} // namespace ostrel
