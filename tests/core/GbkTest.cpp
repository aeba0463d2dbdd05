#include "core/Gbk.h"

#include <gtest/gtest.h>

#include <optional>

using namespace ostrel;

TEST(Gbk, RoundTripsChineseAndMapsUnknownToQuestionMark)
{
    const std::string gb = gbk::fromUtf8("登录");
    EXPECT_EQ(gb, std::string("\xB5\xC7\xC2\xBC"));
    EXPECT_EQ(gbk::toUtf8(gb), "登录");
    // Characters GBK lacks (an emoji, a Korean syllable) become '?'.
    EXPECT_EQ(gbk::roundTrip("a😀b한c"), "a?b?c");
    // The round trip ends at the first NUL.
    EXPECT_EQ(gbk::roundTrip(std::string("中\0后", 7)), "中");
    // Invalid input bytes never throw and never vanish silently.
    EXPECT_EQ(gbk::toUtf8(std::string("a\xFF" "b", 3)), "a?b");
    EXPECT_EQ(gbk::fromUtf8(std::string("a\xC3" "b", 3)), "a?b");
}

TEST(Charset, DecodesByTheDeclaredNameAndRefusesAnUnknownOne)
{
    const std::string gb = gbk::fromUtf8("中文页");
    struct Case { std::string bytes; const char* charset; std::optional<std::string> text; };
    const Case cases[] = {
        {gb, "GB2312", "中文页"},
        {gb, "gbk", "中文页"},
        {gb, "x-gbk", "中文页"},
        {"\xE4\xB8\xAD", "UTF-8", "中"},
        {"\xFF\xFE", "utf8", "\xFF\xFE"},       // UTF-8 comes back as it is, even when broken
        {"\xA4\xA4", "big5", "中"},
        {"a\xFF" "b", "gbk", "a?b"},           // one '?' for each invalid byte
        {"a\xB5", "gb2312", "a?"},             // a character cut at the end
        {"x", "no-such-charset", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(decodeCharset(c.bytes, c.charset), c.text) << c.charset;
}

TEST(Charset, PageDecodedByItsDeclarationElseTheFallback)
{
    const std::string text = "<p>收入统计</p>";
    const std::string gb = gbk::fromUtf8(text);
    const std::string gbMeta = "<html><head><META http-equiv=\"Content-Type\" content=\"text/html; charset=GBK\">" + gb;
    const std::string u8Meta = "<html><head><meta charset=\"utf-8\">" + text;
    const std::string ok = "HTTP/1.1 200 OK\r\nServer: x\r\n";
    struct Case { const char* what; std::string headers, body; const char* fallback; std::string seen, charset; };
    const Case cases[] = {
        {"GBK in header and meta", ok + "Content-Type: text/html; charset=GBK\r\n", gbMeta, "UTF-8",
         decodeCharset(gbMeta, "GBK").value(), "GBK"},
        {"GBK in the header only", ok + "content-type: text/html;charset=\"gb2312\"\r\n", gb, "UTF-8", text, "gb2312"},
        {"GBK in the meta tag only", ok + "Content-Type: text/html\r\n", gbMeta, "UTF-8",
         decodeCharset(gbMeta, "GBK").value(), "GBK"},
        {"undeclared GBK, GBK fallback", ok, gb, "GBK", text, ""},
        {"undeclared GBK, UTF-8 fallback", ok, gb, "UTF-8", gb, ""},
        {"UTF-8 declared, GBK fallback", ok + "Content-Type: text/html;charset=UTF-8\r\n", text, "GBK", text, "UTF-8"},
        {"UTF-8 in the meta tag, GBK fallback", "", u8Meta, "GBK", u8Meta, "utf-8"},
        // After a redirect the last answer's Content-Type counts.
        {"the last Content-Type wins", "HTTP/1.1 302 Found\r\nContent-Type: text/html;charset=UTF-8\r\n\r\n" + ok +
         "Content-Type: text/html;charset=GBK\r\n", gb, "UTF-8", text, "GBK"},
        // An unknown declaration falls back; a meta tag cut by a line break or beyond 1024 bytes is none.
        {"unknown charset", ok + "Content-Type: text/html; charset=x-none\r\n", gb, "GBK", text, "x-none"},
        {"meta across lines", ok, "<meta http-equiv=\"Content-Type\"\r\n content=\"charset=UTF-8\">" + gb, "GBK",
         "<meta http-equiv=\"Content-Type\"\r\n content=\"charset=UTF-8\">" + text, ""},
        {"meta too late", ok, std::string(1100, ' ') + "<meta charset=UTF-8>" + gb, "GBK",
         std::string(1100, ' ') + "<meta charset=UTF-8>" + text, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(declaredCharset(c.headers, c.body), c.charset) << c.what;
        EXPECT_EQ(decodePage(c.body, c.headers, c.fallback), c.seen) << c.what;
    }
    EXPECT_EQ(decodePage(gb, ""), text);   // GBK unless the page says otherwise
}

TEST(Charset, Utf8EncoderAndSequenceLengths)
{
    const std::pair<char32_t, const char*> cases[] = {
        {U'a', "a"}, {0x7F, "\x7F"}, {0x80, "\xC2\x80"}, {U'中', "中"}, {0xFFFF, "\xEF\xBF\xBF"}, {0x1F600, "😀"},
    };
    for (const auto& [cp, text] : cases) {
        std::string out = "x";
        utf8::append(out, cp);
        EXPECT_EQ(out, std::string("x") + text) << static_cast<unsigned>(cp);
        EXPECT_EQ(utf8::sequenceLength(static_cast<unsigned char>(text[0])), std::string(text).size());
    }
    EXPECT_EQ(utf8::sequenceLength(0x80), 1u);   // a stray continuation byte
    EXPECT_EQ(utf8::sequenceLength(0xFF), 1u);
}
