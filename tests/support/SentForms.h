#pragma once
// A page or answer as a server may send it: its raw response headers and its body bytes, in GBK
// or UTF-8, with the charset declared in the Content-Type header, in a meta tag, in both or
// nowhere.  Readers are tested over every form: each must show the same text, except where the
// page declares nothing and is not in the reader's default charset.
#include "core/Gbk.h"

#include <string>
#include <string_view>
#include <vector>

namespace ostrel::test {

struct SentForm {
    std::string form;       // what the case is, for failure messages
    std::string headers;    // raw response headers, status line first
    std::string bytes;      // the body
    bool gbk = false;
    bool declared = true;
    // Whether a reader that takes an undeclared page as GBK (or else as UTF-8) reads this form.
    bool readable(bool gbkWhenUndeclared) const { return declared || gbk == gbkWhenUndeclared; }
};

// `page` is UTF-8 text; where it holds "@META@" the meta-tag forms put a charset meta tag there
// (the other forms remove the marker).  `contentType` is the type without a charset parameter.
inline std::vector<SentForm> sentForms(const std::string& page, const std::string& contentType = "text/html")
{
    const bool hasMeta = page.find("@META@") != std::string::npos;
    auto with = [&](const std::string& meta) {
        std::string out = page;
        if (hasMeta) out.replace(out.find("@META@"), 6, meta);
        return out;
    };
    auto metaTag = [](const char* charset) {
        return std::string("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=") + charset + "\">";
    };
    auto headers = [&](const char* charset) {
        std::string type = contentType;
        if (charset) type += std::string("; charset=") + charset;
        return "HTTP/1.1 200 OK\r\nServer: test\r\nContent-Type: " + type + "\r\nContent-Length: 0\r\n";
    };
    std::vector<SentForm> forms;
    forms.push_back({"GBK, declared in the header and the meta tag", headers("GBK"), gbk::fromUtf8(with(metaTag("GBK"))), true});
    forms.push_back({"GBK, declared in the header", headers("GBK"), gbk::fromUtf8(with("")), true});
    if (hasMeta)
        forms.push_back({"GB2312, declared in the meta tag", headers(nullptr), gbk::fromUtf8(with(metaTag("gb2312"))), true});
    forms.push_back({"UTF-8, declared in the header and the meta tag", headers("UTF-8"), with(metaTag("UTF-8")), false});
    if (hasMeta) forms.push_back({"UTF-8, declared in the meta tag", headers(nullptr), with(metaTag("utf-8")), false});
    forms.push_back({"UTF-8, undeclared", headers(nullptr), with(""), false, false});
    forms.push_back({"GBK, undeclared", headers(nullptr), gbk::fromUtf8(with("")), true, false});
    return forms;
}

} // namespace ostrel::test
