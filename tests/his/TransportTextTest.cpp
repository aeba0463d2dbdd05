/*
 * Checks the network-free text helpers around the HTTP transport: splitting a URL into host, port
 * and path, reading cookies from response headers and merging them into a jar, completing request
 * header text with defaults, and converting between UTF-8, the local text form and UTF-16. Each
 * case is a direct input-to-output check, so a change to any helper's format shows here before it
 * reaches the wire tests.
 */
#include "his/HttpTransport.h"

#include <gtest/gtest.h>

using namespace ostrel;

namespace {

TEST(HttpTransportText, UrlSplitting)
{
    struct Case { const char* url; const char* host; int port; const char* path; };
    // Hosts come out lower-case, the scheme picks port 80 or 443 unless one is given, a URL with
    // no scheme still splits, and an empty path becomes /; the one- and two-letter hosts also
    // appear inside http and https, so the host must not be searched for inside the scheme.
    const Case cases[] = {
        {"http://Host.Example/chss/a.do?x=1", "host.example", 80, "/chss/a.do?x=1"},
        {"https://his.example", "his.example", 443, "/"},
        {"HTTPS://his.example:8443/A/B", "his.example", 8443, "/A/B"},
        {"127.0.0.5:8888/chss/SiBusinessDelegateAction.do?method=execute", "127.0.0.5", 8888,
         "/chss/SiBusinessDelegateAction.do?method=execute"},
        {"http://h:8888", "h", 8888, "/"},
        // a host that also stands inside the scheme
        {"http://h/chss/a.do", "h", 80, "/chss/a.do"},
        {"http://tp:8888/chss/a.do", "tp", 8888, "/chss/a.do"},
        {"https://s/x", "s", 443, "/x"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(urlHost(c.url), c.host) << c.url;
        EXPECT_EQ(urlPort(c.url), c.port) << c.url;
        EXPECT_EQ(urlPath(c.url), c.path) << c.url;
    }
}

TEST(HttpTransportText, CookiesFromResponseHeadersAndJarMerge)
{
    // Set-Cookie is matched in any letter case, and only the name=value part before the first
    // semicolon is kept.
    EXPECT_EQ(extractCookies("HTTP/1.1 302 Found\r\nset-cookie: A=1; Path=/\r\nSET-COOKIE: B=2\r\nServer: x"), "A=1; B=2");
    EXPECT_EQ(extractCookies("HTTP/1.1 200 OK\r\nContent-Type: text/html"), "");
    // a cookie holding a line break would add lines to the next request's headers: never kept
    EXPECT_EQ(extractCookies("HTTP/1.1 200 OK\r\nSet-Cookie: A=1\nX-Evil: 1; Path=/\r\nSet-Cookie: B=2"), "B=2");
    // The merge drops jar entries that hold a line break by the same rule.
    EXPECT_EQ(mergeCookies("A=1\nX-Evil: 1; C=3", "B=2"), "B=2; C=3");

    struct Case { const char* jar; const char* fresh; const char* merged; };
    // Fresh values come first and replace jar values of the same name, a value of deleted removes
    // the cookie, spaces and empty entries are dropped, duplicates collapse, and a bare name
    // without = is kept.
    const Case cases[] = {
        {"A=0; C=3", "A=1; B=2", "A=1; B=2; C=3"},
        {"A=1; B=2", "B=deleted", "A=1"},
        {"", "X=1", "X=1"},
        {"A=1; B = 2 ;", "", "A=1; B=2"},
        {"A=1; A=1", "B=2; B=2", "B=2; A=1"},
        {"flag; A=1", "flag", "flag; A=1"},
    };
    for (const auto& c : cases) EXPECT_EQ(mergeCookies(c.jar, c.fresh), c.merged) << c.jar << " + " << c.fresh;
}

TEST(HttpTransportText, HeaderCompletion)
{
    // A caller text with Referer, Content-Type and Accept gains only Accept-Language and Cookie.
    EXPECT_EQ(completeRequestHeaders("Referer: r\r\nContent-Type: multipart/form-data\r\nAccept: */*\r\n", "http://h/u",
                                     "A=1", false),
              "Referer: r\r\nContent-Type: multipart/form-data\r\nAccept: */*\r\n\r\nAccept-Language: zh-cn\r\nCookie: A=1");
    EXPECT_EQ(completeRequestHeaders("", "http://h/u", "", false),
              "Accept: */*\r\nReferer: http://h/u\r\nAccept-Language: zh-cn\r\nContent-Type: application/x-www-form-urlencoded");
    // With the last argument true a User-Agent line is added, and in this case no Cookie line
    // appears even though the jar holds A=1.
    EXPECT_EQ(completeRequestHeaders("X: 1", "http://h/u", "A=1", true),
              "X: 1\r\nAccept: */*\r\nReferer: http://h/u\r\nAccept-Language: zh-cn\r\n"
              "User-Agent: Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)\r\n"
              "Content-Type: application/x-www-form-urlencoded");

    // Text requests recognise existing headers in any letter case, and every line, the cookie
    // included, ends with a line break.
    EXPECT_EQ(completeTextHeaders("accept: a/b\r\ncontent-type: x", "J=1"),
              "accept: a/b\r\ncontent-type: x\r\n"
              "User-Agent: Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; WOW64; Trident/5.0)\r\n"
              "Accept-Encoding: gbk, GB2312\r\nAccept-Language: zh-cn\r\n"
              "Content-Type: application/x-www-form-urlencoded\r\nCache-Control: no-cache\r\nCookie: J=1\r\n");
}

TEST(HttpTransportText, TextConversions)
{
    EXPECT_EQ(utf8ToText(""), "");
    EXPECT_EQ(utf8ToText("单位"), "单位");
    // A character the local text form cannot hold becomes a single question mark.
    EXPECT_EQ(utf8ToText("a\xF0\x9F\x98\x80" "b"), "a?b");
    // An embedded zero byte ends the text.
    EXPECT_EQ(utf8ToText(std::string("ab\0cd", 5)), "ab");
    EXPECT_EQ(utf8TextToText("한t한"), "?t?");

    EXPECT_EQ(textToUtf16(""), "");
    // UTF-16 little-endian with a two-byte zero terminator.
    EXPECT_EQ(textToUtf16("a中"), std::string("a\0\x2d\x4e\0\0", 6));
    // Reading stops at the first zero unit, so the z after it is dropped.
    EXPECT_EQ(utf16ToText(std::string("a\0\x2d\x4e\0\0z\0", 8)), "a中");
}

} // namespace
