/*
 * Makes and checks marked copies of archived PDFs. markedCopy reads the classic cross-reference
 * tables and trailer through PdfReader, then walks the page tree from the catalog. It appends an
 * incremental update after the original bytes, which stay untouched. The update holds a mark
 * comment line, a Helvetica font, a stream that saves the graphics state, and a rewritten
 * dictionary for each page; each page's drawing is wrapped in q/Q and followed by a grey footer
 * naming the archive place. checkCopy reads the mark back, rebuilds the marked copy from the
 * archived PDF and compares the two byte for byte.
 */
#include "core/PdfCopyMark.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <set>
#include <vector>

namespace ostrel {
namespace {

// The leading line feed puts the mark on its own line, and the '%' makes it a PDF comment that
// readers skip; kShownHash is the number of hash characters the visible footer shows.
constexpr std::string_view kMark = "\n%Ostrel-archive-copy ";
constexpr std::size_t kShownHash = 16;
constexpr std::size_t npos = std::string_view::npos;

// NUL counts as white space, as PDF syntax allows.
bool isSpace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0'; }
// These characters end a token even without a blank before them.
bool isDelimiter(char c) { return std::string_view("()<>[]{}/%").find(c) != npos; }

// The whole text must be one integer: "12x", an empty text, or a leading '+' (which from_chars
// rejects) all give nothing.
std::optional<std::int64_t> integerOf(std::string_view text)
{
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

struct Entry {
    std::string key;          // without the slash
    // For entries read from the file this views the file; for entries built here it views a string
    // the caller must keep alive until the text is written.
    std::string_view value;   // as written
};

// Returns the first entry with the key, or an empty view when absent, so callers test for
// emptiness rather than presence.
std::string_view valueOf(const std::vector<Entry>& dict, std::string_view key)
{
    for (const Entry& e : dict)
        if (e.key == key) return e.value;
    return {};
}

// A reader of PDF syntax over a whole file; every view it hands out points into the file.
class PdfReader {
public:
    // The file must outlive the reader and every view taken from it.
    explicit PdfReader(std::string_view file) : s(file) {}

    // The cross-reference tables from the last one back through /Prev; false for a file whose
    // last cross-reference is a stream or is damaged.
    bool readCrossReference()
    {
        // The last "startxref" in the file gives the offset of the newest table.
        const std::size_t at = s.rfind("startxref");
        if (at == npos) return false;
        const std::size_t p = skipSpace(at + 9);
        const auto start = integerOf(s.substr(p, tokenEnd(p) - p));
        if (!start || *start < 0) return false;
        lastXref = *start;
        // The loop follows /Prev back through older tables. A repeated offset, or one past the
        // end, ends it with false, so circular /Prev values cannot loop forever. Only the newest
        // trailer is kept.
        std::set<std::int64_t> seen;
        for (std::int64_t next = *start; next >= 0;) {
            if (!seen.insert(next).second || static_cast<std::size_t>(next) >= s.size()) return false;
            std::vector<Entry> dict;
            if (!readTable(static_cast<std::size_t>(next), dict)) return false;
            if (trailer.empty()) trailer = dict;
            const auto prev = integerOf(valueOf(dict, "Prev"));
            next = prev ? *prev : -1;
        }
        return !valueOf(trailer, "Root").empty();
    }

    // Where the value of object `number` begins; npos when it cannot be found.
    std::size_t objectValue(std::int64_t number, int* generation = nullptr) const
    {
        // The offset is trusted only when it really holds "<number> <generation> obj". The result
        // is the position after "obj" and its blanks, and the generation is reported when asked
        // for.
        const auto found = offsets.find(number);
        if (found == offsets.end() || found->second >= s.size()) return npos;
        std::size_t p = skipSpace(found->second);
        const auto n = integerOf(token(p));
        p = skipSpace(tokenEnd(p));
        const auto g = integerOf(token(p));
        p = skipSpace(tokenEnd(p));
        if (!n || *n != number || !g || token(p) != "obj") return npos;
        if (generation) *generation = static_cast<int>(*g);
        return skipSpace(p + 3);
    }

    // The value of object `number`; empty when it cannot be read.
    std::string_view object(std::int64_t number, int* generation = nullptr) const
    {
        const std::size_t p = objectValue(number, generation);
        if (p == npos) return {};
        const std::size_t e = valueEnd(p);
        return e == npos ? std::string_view() : s.substr(p, e - p);
    }

    // The value a reference names (followed once), or the value itself.
    std::string_view resolve(std::string_view value) const
    {
        // Only one level is followed: an object whose value is itself a reference comes back as
        // that reference's text.
        const auto ref = referenceOf(value);
        return ref ? object(*ref) : value;
    }

    std::optional<std::vector<Entry>> dictionary(std::string_view value) const
    {
        // "<<>>" is the shortest dictionary. value must be a view into the file, because parsing
        // continues from its offset in s.
        if (value.size() < 4 || value.substr(0, 2) != "<<") return std::nullopt;
        std::vector<Entry> entries;
        std::size_t p = offsetOf(value) + 2;
        for (;;) {
            p = skipSpace(p);
            if (p + 1 >= s.size()) return std::nullopt;
            if (s[p] == '>' && s[p + 1] == '>') return entries;
            // A key not starting with '/' or an unreadable value rejects the whole dictionary
            // rather than returning part of it.
            if (s[p] != '/') return std::nullopt;
            const std::size_t keyEnd = tokenEnd(p + 1);
            const std::size_t v = skipSpace(keyEnd);
            const std::size_t ve = valueEnd(v);
            if (ve == npos) return std::nullopt;
            entries.push_back({std::string(s.substr(p + 1, keyEnd - p - 1)), s.substr(v, ve - v)});
            p = ve;
        }
    }

    // The values of an array, each as written.
    std::optional<std::vector<std::string_view>> array(std::string_view value) const
    {
        if (value.empty() || value.front() != '[') return std::nullopt;
        std::vector<std::string_view> items;
        // Like dictionary, this needs a view into the file and parses on from its offset.
        std::size_t p = offsetOf(value) + 1;
        for (;;) {
            p = skipSpace(p);
            if (p >= s.size()) return std::nullopt;
            if (s[p] == ']') return items;
            const std::size_t e = valueEnd(p);
            if (e == npos) return std::nullopt;
            items.push_back(s.substr(p, e - p));
            p = e;
        }
    }

    static std::optional<std::int64_t> referenceOf(std::string_view value)
    {
        // "1 0 R" is the shortest reference. The number before the first blank is returned; the
        // generation is not checked.
        if (value.size() < 5 || value.back() != 'R') return std::nullopt;
        const std::size_t space = value.find_first_of(" \t\r\n");
        if (space == npos) return std::nullopt;
        return integerOf(value.substr(0, space));
    }

    std::string_view s;
    std::map<std::int64_t, std::size_t> offsets;
    std::vector<Entry> trailer;
    std::int64_t lastXref = 0;

private:
    std::size_t offsetOf(std::string_view inFile) const { return static_cast<std::size_t>(inFile.data() - s.data()); }

    std::size_t skipSpace(std::size_t p) const
    {
        while (p < s.size()) {
            if (isSpace(s[p])) {
                ++p;
            } else if (s[p] == '%') {
                while (p < s.size() && s[p] != '\n' && s[p] != '\r') ++p;
            } else {
                break;
            }
        }
        return p;
    }

    std::size_t tokenEnd(std::size_t p) const
    {
        while (p < s.size() && !isSpace(s[p]) && !isDelimiter(s[p])) ++p;
        return p;
    }

    std::string_view token(std::size_t p) const { return p < s.size() ? s.substr(p, tokenEnd(p) - p) : std::string_view(); }

    bool isInteger(std::size_t from, std::size_t to) const { return to > from && integerOf(s.substr(from, to - from)).has_value(); }

    // Where the value beginning at `p` ends; npos for what is not a value.
    std::size_t valueEnd(std::size_t p, int depth = 0) const
    {
        // The depth limit of 64 bounds recursion on nested arrays and dictionaries.
        if (p >= s.size() || depth > 64) return npos;
        const char c = s[p];
        if (c == '/') return tokenEnd(p + 1);
        if (c == '(') {
            // level counts nested parentheses, and a backslash skips the next byte, so "(a\)b)"
            // ends only at the last ')'.
            int level = 0;
            for (; p < s.size(); ++p) {
                if (s[p] == '\\') {
                    ++p;
                } else if (s[p] == '(') {
                    ++level;
                } else if (s[p] == ')' && --level == 0) {
                    return p + 1;
                }
            }
            return npos;
        }
        if (c == '<' && p + 1 < s.size() && s[p + 1] == '<') {
            p += 2;
            for (;;) {   // keys and values alike: only the end is wanted
                p = skipSpace(p);
                if (p + 1 >= s.size()) return npos;
                if (s[p] == '>' && s[p + 1] == '>') return p + 2;
                p = valueEnd(p, depth + 1);
                if (p == npos) return npos;
            }
        }
        if (c == '<') {
            // A hex string ends at the first '>'.
            const std::size_t e = s.find('>', p);
            return e == npos ? npos : e + 1;
        }
        if (c == '[') {
            ++p;
            for (;;) {
                p = skipSpace(p);
                if (p >= s.size()) return npos;
                if (s[p] == ']') return p + 1;
                p = valueEnd(p, depth + 1);
                if (p == npos) return npos;
            }
        }
        // A lone delimiter such as ')' or '>' starts no value.
        if (isDelimiter(c)) return npos;
        const std::size_t e = tokenEnd(p);
        if (e == p) return npos;
        // "12 0 R" is one value.
        if (isInteger(p, e)) {
            const std::size_t g = skipSpace(e);
            const std::size_t ge = tokenEnd(g);
            // A blank must separate the numbers, and R must be a token on its own. This makes "12
            // 0 R" one value, while "12 0 Rotate" or "12 0" followed by a name stays just "12".
            if (g > e && isInteger(g, ge)) {
                const std::size_t r = skipSpace(ge);
                if (r > ge && r < s.size() && s[r] == 'R' && tokenEnd(r) == r + 1) return r + 1;
            }
        }
        return e;
    }

    bool readTable(std::size_t at, std::vector<Entry>& trailerDict)
    {
        // Reads subsections of the form "first count", each followed by count entries of "offset
        // generation kind", until "trailer". Only entries in use ('n') get offsets.
        std::size_t p = skipSpace(at);
        if (token(p) != "xref") return false;
        p = skipSpace(p + 4);
        while (token(p) != "trailer") {
            const auto first = integerOf(token(p));
            p = skipSpace(tokenEnd(p));
            const auto count = integerOf(token(p));
            p = skipSpace(tokenEnd(p));
            // The count is capped at ten million to bound the loop on a damaged table.
            if (!first || !count || *first < 0 || *count < 0 || *count > 10'000'000) return false;
            for (std::int64_t i = 0; i < *count; ++i) {
                const auto offset = integerOf(token(p));
                p = skipSpace(tokenEnd(p));
                const auto generation = integerOf(token(p));
                p = skipSpace(tokenEnd(p));
                const std::string_view kind = token(p);
                p = skipSpace(tokenEnd(p));
                if (!offset || !generation || (kind != "n" && kind != "f")) return false;
                // A newer table (read first) wins over an older one.
                if (kind == "n") offsets.emplace(*first + i, static_cast<std::size_t>(*offset));
            }
            // A table that runs to the end of the file has no trailer.
            if (p >= s.size()) return false;
        }
        // The 7 skipped characters are the word "trailer"; the dictionary after it must parse
        // fully.
        p = skipSpace(p + 7);
        const std::size_t e = valueEnd(p);
        if (e == npos) return false;
        const auto dict = dictionary(s.substr(p, e - p));
        if (!dict) return false;
        trailerDict = *dict;
        return true;
    }
};

// One leaf of the page tree. It keeps the page's object number and generation so the page can be
// rewritten under the same identity, plus the resources and media box it has or inherits.
struct Page {
    std::int64_t number = 0;
    int generation = 0;
    std::vector<Entry> dict;
    std::string_view resources;   // its own or inherited; empty when none
    std::string_view mediaBox;
};

// The pages under a node of the page tree, in order, with what they inherit.
bool collectPages(const PdfReader& pdf, std::int64_t number, std::string_view resources, std::string_view mediaBox,
                  std::set<std::int64_t>& seen, std::vector<Page>& pages, int depth = 0)
{
    // seen rejects any node met twice, so a cycle or a shared kid fails the whole walk instead of
    // listing a page twice.
    if (depth > 64 || !seen.insert(number).second) return false;
    int generation = 0;
    const auto dict = pdf.dictionary(pdf.object(number, &generation));
    if (!dict) return false;
    // A node's own /Resources and /MediaBox replace the inherited ones for it and everything below
    // it.
    if (const std::string_view own = valueOf(*dict, "Resources"); !own.empty()) resources = own;
    if (const std::string_view own = valueOf(*dict, "MediaBox"); !own.empty()) mediaBox = own;
    const std::string_view type = valueOf(*dict, "Type");
    // A node counts as a page when it is typed /Page, or when it is not typed /Pages and has no
    // /Kids.
    if (type == "/Page" || (type != "/Pages" && valueOf(*dict, "Kids").empty())) {
        pages.push_back({number, generation, *dict, resources, mediaBox});
        return true;
    }
    const auto kids = pdf.array(pdf.resolve(valueOf(*dict, "Kids")));
    if (!kids) return false;
    for (const std::string_view kid : *kids) {
        const auto ref = PdfReader::referenceOf(kid);
        // A kid that is not a reference, or any subtree that fails, fails the whole tree.
        if (!ref || !collectPages(pdf, *ref, resources, mediaBox, seen, pages, depth + 1)) return false;
    }
    return true;
}

// The lower left corner of a media box; the origin when it cannot be read.
std::pair<double, double> lowerLeft(const PdfReader& pdf, std::string_view box)
{
    const auto items = pdf.array(pdf.resolve(box));
    if (!items || items->size() != 4) return {0, 0};
    double v[4] = {};
    for (int i = 0; i < 4; ++i) {
        const std::string_view t = pdf.resolve((*items)[static_cast<std::size_t>(i)]);
        const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v[i]);
        if (ec != std::errc() || end != t.data() + t.size()) return {0, 0};
    }
    // The smaller value of each coordinate pair is taken, since a box may list its corners either
    // way round: [612 792 0 0] gives (0, 0). Each number may itself be a reference.
    return {std::min(v[0], v[2]), std::min(v[1], v[3])};
}

std::string reference(std::int64_t number, int generation = 0)
{
    // For example, reference(15) gives "15 0 R".
    return std::to_string(number) + " " + std::to_string(generation) + " R";
}

std::string dictionaryText(const std::vector<Entry>& entries)
{
    // Each value is written as it was read, one entry per line.
    std::string out = "<<";
    for (const Entry& e : entries) {
        out += "/" + e.key + " ";
        out += e.value;
        out += "\n";
    }
    return out + ">>";
}

std::string streamText(const std::string& data)
{
    // /Length counts only the bytes of data, not the line feeds around them.
    return "<</Length " + std::to_string(data.size()) + ">>\nstream\n" + data + "\nendstream";
}

// Text shown with a standard font: only printable ASCII, parentheses and backslashes escaped.
std::string pdfString(const std::string& text)
{
    std::string out = "(";
    for (const char c : text) {
        // Bytes outside printable ASCII are dropped, not encoded. Where char is signed, bytes of
        // 0x80 and above are negative and fall under c < 0x20, so they are dropped either way.
        if (c < 0x20 || c > 0x7e) continue;
        if (c == '(' || c == ')' || c == '\\') out += '\\';
        out += c;
    }
    return out + ")";
}

std::string markLine(const ArchivePlace& place)
{
    // For example, a chained place with number 7 and hash "ab12" gives "\n%Ostrel-archive-copy
    // chain 7 ab12\n".
    return std::string(kMark) + (place.chained ? "chain " : "local ") + std::to_string(place.number) + " " +
           place.hash + "\n";
}

} // namespace

std::string copyFooterText(const ArchivePlace& place)
{
    // substr takes the whole hash when it is shorter than 16 characters.
    const std::string hash = place.hash.substr(0, kShownHash);
    return place.chained ? "Archive copy - chain position " + std::to_string(place.number) + " - chain hash " + hash
                         : "Archive copy - workstation record " + std::to_string(place.number) + " - PDF hash " + hash;
}

std::optional<std::string> markedCopy(std::string_view pdf, const ArchivePlace& place)
{
    // Only a file that starts with "%PDF-" and whose last cross-reference is a table is marked.
    // Every failure below returns nothing, and the caller keeps the unmarked file.
    if (pdf.substr(0, 5) != "%PDF-") return std::nullopt;
    PdfReader reader(pdf);
    if (!reader.readCrossReference()) return std::nullopt;
    const auto catalog = reader.dictionary(reader.resolve(valueOf(reader.trailer, "Root")));
    if (!catalog) return std::nullopt;
    // /Pages must be a reference, since it is followed by object number.
    const auto root = PdfReader::referenceOf(valueOf(*catalog, "Pages"));
    const auto size = integerOf(valueOf(reader.trailer, "Size"));
    if (!root || !size || *size < 1) return std::nullopt;
    std::vector<Page> pages;
    std::set<std::int64_t> seen;
    if (!collectPages(reader, *root, {}, {}, seen, pages) || pages.empty()) return std::nullopt;

    // New objects are numbered from the old /Size upward: first the font, then the save-state
    // stream, then one footer per page. For example, /Size 20 gives font 20, stream 21 and footers
    // 22, 23 and so on; next ends as the new /Size.
    std::int64_t next = *size;
    const std::int64_t font = next++;
    const std::int64_t saveState = next++;
    std::vector<std::pair<std::int64_t, std::string>> objects;   // number (generation 0 unless a page's), body
    std::map<std::int64_t, int> generations;
    objects.emplace_back(font, "<</Type/Font/Subtype/Type1/BaseFont/Helvetica/Encoding/WinAnsiEncoding>>");
    // This single "q" stream opens every page's contents, so the page's own drawing runs inside a
    // saved state that the footer stream restores.
    objects.emplace_back(saveState, streamText("q"));
    const std::string shown = pdfString(copyFooterText(place));

    for (const Page& page : pages) {
        // The page's fonts with the footer's own beside them, under a name the page does not use.
        std::vector<Entry> resources;
        if (!page.resources.empty()) {
            const auto dict = reader.dictionary(reader.resolve(page.resources));
            if (!dict) return std::nullopt;
            resources = *dict;
        }
        std::vector<Entry> fonts;
        if (const std::string_view given = valueOf(resources, "Font"); !given.empty()) {
            const auto dict = reader.dictionary(reader.resolve(given));
            if (!dict) return std::nullopt;
            fonts = *dict;
        }
        std::string fontName = "OstrelCopyFont";
        // Tries OstrelCopyFont, then OstrelCopyFont2, 3 and so on until the name is free in this
        // page's fonts.
        for (int n = 2; !valueOf(fonts, fontName).empty(); ++n) fontName = "OstrelCopyFont" + std::to_string(n);
        const std::string fontRef = reference(font);
        fonts.push_back({fontName, fontRef});
        const std::string fontsText = dictionaryText(fonts);
        // The resources are written inline into the page. A resources object shared with other
        // pages is therefore left unchanged, and the old /Font key is removed so only the merged
        // one remains.
        std::erase_if(resources, [](const Entry& e) { return e.key == "Font"; });
        resources.push_back({"Font", fontsText});
        const std::string resourcesText = dictionaryText(resources);

        // What the page drew, between a saved and a restored state, then the footer.
        std::string contents = "[" + reference(saveState) + " ";
        // Contents may be a reference, an array, or a reference to an array; array items are
        // copied as written. Any other form fails the copy. A page without /Contents gets only the
        // save-state and footer streams.
        if (const std::string_view given = valueOf(page.dict, "Contents"); !given.empty()) {
            const std::string_view resolved = reader.resolve(given);
            if (!resolved.empty() && resolved.front() == '[') {
                const auto items = reader.array(resolved);
                if (!items) return std::nullopt;
                for (const std::string_view item : *items) {
                    contents += item;
                    contents += " ";
                }
            } else if (PdfReader::referenceOf(given)) {
                contents += given;
                contents += " ";
            } else {
                return std::nullopt;
            }
        }
        const auto [x, y] = lowerLeft(reader, page.mediaBox);
        const std::int64_t footer = next++;
        // Q restores the saved state. The footer is then drawn as 6-point grey text, 36 units
        // right of and 14 units above the media box's lower left corner; a box of [0 0 595 842]
        // places it at 36 14.
        objects.emplace_back(footer, streamText("Q\nq 0.35 g BT /" + fontName + " 6 Tf " +
                                                std::to_string(std::lround(x + 36)) + " " +
                                                std::to_string(std::lround(y + 14)) + " Td " + shown + " Tj ET Q"));
        contents += reference(footer) + "]";

        // The page keeps its number and generation, so the new object replaces the old one through
        // the newer table; every other entry of the page is copied as written.
        std::vector<Entry> dict = page.dict;
        std::erase_if(dict, [](const Entry& e) { return e.key == "Contents" || e.key == "Resources"; });
        dict.push_back({"Resources", resourcesText});
        dict.push_back({"Contents", contents});
        objects.emplace_back(page.number, dictionaryText(dict));
        generations[page.number] = page.generation;
    }

    // The update: the mark, the objects, their cross-reference table and a trailer pointing back.
    std::string update = markLine(place);
    std::map<std::int64_t, std::size_t> offsets;
    for (const auto& [number, body] : objects) {
        // Offsets count from the start of the whole output, original bytes included, since the
        // update is appended to them.
        offsets[number] = pdf.size() + update.size();
        const int generation = generations.count(number) ? generations[number] : 0;
        update += std::to_string(number) + " " + std::to_string(generation) + " obj\n" + body + "\nendobj\n";
    }
    const std::size_t xref = pdf.size() + update.size();
    update += "xref\n";
    // std::map keeps numbers sorted, and each run of consecutive numbers becomes one subsection:
    // objects 3, 20, 21 and 22 give "3 1" and "20 3".
    for (auto it = offsets.begin(); it != offsets.end();) {
        auto end = it;
        std::int64_t count = 0;
        while (end != offsets.end() && end->first == it->first + count) {
            ++end;
            ++count;
        }
        update += std::to_string(it->first) + " " + std::to_string(count) + "\n";
        for (; it != end; ++it) {
            char line[32];
            const int generation = generations.count(it->first) ? generations[it->first] : 0;
            // Each entry is exactly 20 bytes: a 10-digit offset, a 5-digit generation, "n", a
            // blank and a line feed.
            std::snprintf(line, sizeof line, "%010zu %05d n \n", it->second, generation);
            update += line;
        }
    }
    // The new trailer carries the new /Size, the same /Root, and /Info and /ID when present. /Prev
    // points at the previous newest table so readers still find every untouched object.
    std::vector<Entry> trailer{{"Size", {}}, {"Root", valueOf(reader.trailer, "Root")}};
    const std::string sizeText = std::to_string(next);
    trailer[0].value = sizeText;
    for (const char* key : {"Info", "ID"})
        if (const std::string_view v = valueOf(reader.trailer, key); !v.empty()) trailer.push_back({key, v});
    const std::string prevText = std::to_string(reader.lastXref);
    trailer.push_back({"Prev", prevText});
    // startxref points at this update's table, so it becomes the newest one.
    update += "trailer\n" + dictionaryText(trailer) + "\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return std::string(pdf) + update;
}

std::string handedOutCopy(const RecordArchive& archive, const ArchivedRecord& record, std::string pdf, bool& marked)
{
    // marked tells the caller whether the returned bytes carry the mark. A record without a place,
    // or a PDF that cannot be marked, comes back as given.
    marked = false;
    const auto place = archive.placeOf(record);
    if (!place) return pdf;
    auto copy = markedCopy(pdf, *place);
    if (!copy) return pdf;
    marked = true;
    return std::move(*copy);
}

std::optional<CopyMark> readCopyMark(std::string_view copy)
{
    // The last mark in the file is the one read, so a copy marked again reports its latest mark.
    const std::size_t at = copy.rfind(kMark);
    if (at == npos) return std::nullopt;
    const std::size_t from = at + kMark.size();
    const std::size_t lineEnd = copy.find('\n', from);
    if (lineEnd == npos) return std::nullopt;
    const std::string_view line = copy.substr(from, lineEnd - from);
    // The line reads "<kind> <number> <hash>"; the hash is everything after the second blank, up
    // to the line feed.
    const std::size_t a = line.find(' '), b = a == npos ? npos : line.find(' ', a + 1);
    if (b == npos) return std::nullopt;
    const std::string_view kind = line.substr(0, a);
    const auto number = integerOf(line.substr(a + 1, b - a - 1));
    if ((kind != "chain" && kind != "local") || !number || *number < 1) return std::nullopt;
    CopyMark mark;
    mark.place = {kind == "chain", *number, std::string(line.substr(b + 1))};
    // The mark begins the appended update, so its position is the length of the bytes that were
    // marked.
    mark.markedLength = at;
    return mark;
}

CopyCheck checkCopy(const RecordArchive& archive, std::string_view copy)
{
    // Each failing step returns false with a message; once the record is found, the message names
    // it.
    const auto mark = readCopyMark(copy);
    if (!mark) return {false, "这份PDF没有病历档案的副本标记，无法核对"};
    const std::string number = std::to_string(mark->place.number);
    const auto record = archive.recordAt(mark->place);
    if (!record)
        return {false, mark->place.chained ? "共享数据库的病历链中没有第 " + number + " 份病历"
                                           : "本工作站的病历档案中没有第 " + number + " 号病历"};
    const std::string which = "住院号 " + record->inpatientNumber + "，" + record->patientName + "，" + record->kind +
                              "，写于 " + record->writtenAt;
    const auto place = archive.placeOf(*record);
    const VerifiedFile archived = archive.readVerified(*record, true);
    if (!place || archived.state != KeptFileState::Intact)
        return {false, "存档的PDF已被改动、已丢失或无法读取，无法核对（" + which + "）"};
    // The copy passes only when marking the intact archived PDF again under the archive's own
    // place gives exactly the presented bytes. Any edit to the copy, or a mark whose hash differs
    // from the archive's, therefore fails.
    const auto again = markedCopy(archived.bytes, *place);
    if (!again || *again != copy) return {false, "不是存档的副本：与存档的PDF不同（" + which + "）"};
    return {true, "是存档的副本：" + which + "（" +
                      (place->chained ? "病历链第 " + number + " 份" : "本工作站第 " + number + " 号") + "）"};
}

} // namespace ostrel
