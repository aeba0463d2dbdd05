#pragma once
// The record writer's draft: what the doctor has typed into the record pages and the patient
// panel but not yet written, kept in the enciphered local table mydata/draft.edb, one record per
// user.  Each save replaces the user's draft in one transaction, so a crash or a power cut at any
// moment leaves the draft before it or the new one, never a mixture.  Qt-free.
#include "record/Composition.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace ostrel {

class TableFile;

struct Draft {
    std::string savedAt;   // local time "yyyy-MM-dd hh:mm:ss"
    FormTexts texts;       // box and control texts by form name
};

// A draft's texts as one value and back; nothing when the value is not a whole draft.
std::string encodeDraftTexts(const FormTexts& texts);
std::optional<FormTexts> decodeDraftTexts(std::string_view value);

class DraftJournal {
public:
    // `folder` is the run folder; `password` enciphers the table (empty: none).
    DraftJournal(std::string folder, std::string password, std::string user);
    ~DraftJournal();
    DraftJournal(const DraftJournal&) = delete;
    DraftJournal& operator=(const DraftJournal&) = delete;

    // Creates mydata/draft.edb when missing and opens it.
    bool open();
    // Replaces this user's draft.
    bool save(const Draft& draft);
    // This user's draft, when there is one.
    std::optional<Draft> load() const;
    // Removes this user's draft.
    bool clear();

    std::string tablePath() const;

private:
    bool goToUser() const;

    std::string m_folder;
    std::string m_password;
    std::string m_user;
    std::unique_ptr<TableFile> m_table;
};

} // namespace ostrel
