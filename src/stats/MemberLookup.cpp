/*
 * Looks up the members insured under one card. It fills the card number, escaped, into a fixed
 * payload, sends the request and cuts the answer with rowsLast. memberRows then turns each row
 * text into the eight list cells, mapping the relation and sex codes to names and the birthday to
 * "yy-mm-dd".
 */
#include "stats/MemberLookup.h"

#include "core/TextRoutines.h"
#include "core/TimeFormat.h"
#include "his/BusinessRequest.h"

#include <cerrno>
#include <cstdlib>
#include <utility>

namespace ostrel {
namespace {

constexpr const char* kMemberPage = "/chss/si/pages/ipr/unregister/ChangPaykind.jsp?menuid=1421984942015";

constexpr const char* kMembers =
    R"({header:{"code":0,"message":{"title":"","detail":""}},body:{dataStores:{},parameters:{"medCard":"@CARD@","payKindCode":"002"}}})";

} // namespace

std::string memberPayload(std::string_view cardNumber)
{
    return fillPlaceholders(kMembers, {{"@CARD@", payloadText(cardNumber)}});
}

std::string requestMembers(HisSession& session, std::string_view cardNumber, std::stop_token stop)
{
    const std::string answer = businessRequest(session, executeUrl("REQ-ZA-M-036-00"), memberPayload(cardNumber),
                                               businessHeaders(kMemberPage), stop);
    return rowsLast(answer);
}

std::string relationName(std::string_view code)
{
    // Both "09" and "010" map to the same name; a code missing from the table, such as "08", is
    // returned unchanged.
    static const std::pair<const char*, const char*> names[] = {
        {"00", "本人"}, {"01", "配偶"}, {"02", "子"},         {"03", "女"},       {"04", "孙子"},
        {"05", "父母"}, {"06", "祖、外祖父母"}, {"07", "兄弟姐妹"}, {"09", "其他"}, {"010", "其他"}};
    // The match is on the exact text, so "1" does not find "01".
    for (const auto& [key, name] : names)
        if (code == key) return name;
    return std::string(code);
}

std::string sexName(std::string_view code)
{
    if (code == "1") return "男";
    if (code == "2") return "女";
    return "其他";
}

std::string memberBirthday(std::string_view value)
{
    const std::string text = Trim(value);
    if (text.empty()) return {};
    char* end = nullptr;
    errno = 0;
    const long long ms = std::strtoll(text.c_str(), &end, 10);
    // The text counts as milliseconds only when strtoll read at least one digit, stopped at the
    // end of the text and did not overflow. "12abc" fails this test and is tried as a date-time
    // text instead.
    if (errno == 0 && end != text.c_str() && *end == '\0') {
        const DateTime dt = fromTimestamp(ms, false);
        return formatDate("yy-mm-dd", dt);
    }
    DateTime dt;
    if (!parseDateTime(text, dt)) return {};
    return formatDate("yy-mm-dd", dt);
}

std::vector<std::vector<std::string>> memberRows(std::string_view cutAnswer)
{
    std::vector<std::vector<std::string>> rows;
    for (const std::string& row : rowTexts(cutAnswer)) {
        // The cells follow the list's column order, so a change here must move the window's column
        // widths with it.
        rows.push_back({rowField(row, "PERSONCODE"), relationName(rowField(row, "RELATION")),
                        rowField(row, "PERSONNAME"), sexName(rowField(row, "SEX")), rowField(row, "AGE"),
                        memberBirthday(rowField(row, "BIRTHDAY")), rowField(row, "CARDNO"), rowField(row, "BOOKNO")});
    }
    return rows;
}

} // namespace ostrel
