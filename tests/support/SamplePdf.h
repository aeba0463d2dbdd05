#pragma once
// A small PDF built byte by byte with a cross-reference table, as an office writes one: a page tree
// of two levels, resources and media box inherited from the tree, fonts in an object of their own,
// one page drawn by two content streams.  Page 1 reads "first page text", page 2 "second page" and
// "more text"; with `twoLevels` false there is only the second page.
#include <cstdio>
#include <map>
#include <string>

namespace ostrel::test {

inline std::string samplePdf(bool twoLevels = true)
{
    std::map<int, std::string> objects;
    auto stream = [](const std::string& data) {
        return "<</Length " + std::to_string(data.size()) + ">>\nstream\n" + data + "\nendstream";
    };
    objects[1] = "<</Type/Catalog/Pages 2 0 R>>";
    objects[2] = twoLevels ? "<</Type/Pages/Kids[3 0 R 4 0 R]/Count 2/Resources 7 0 R/MediaBox[0 0 595.3 841.9]>>"
                           : "<</Type/Pages/Kids[4 0 R]/Count 1/Resources 7 0 R/MediaBox[0 0 595.3 841.9]>>";
    objects[3] = "<</Type/Pages/Parent 2 0 R/Kids[5 0 R]/Count 1>>";
    objects[4] = "<</Type/Page/Parent 2 0 R/Contents[9 0 R 10 0 R]>>";
    objects[5] = "<</Type/Page/Parent 3 0 R/Contents 8 0 R>>";
    objects[6] = "<</Type/Font/Subtype/Type1/BaseFont/Courier>>";
    objects[7] = "<</Font<</F1 6 0 R>>/ProcSet[/PDF/Text]>>";
    // An unbalanced "q", as some producers leave: the footer must still sit where it belongs.
    objects[8] = stream("q 2 0 0 2 0 0 cm BT /F1 12 Tf 40 300 Td (first page text) Tj ET");
    objects[9] = stream("BT /F1 12 Tf 72 700 Td (second page) Tj ET");
    objects[10] = stream("BT /F1 12 Tf 72 680 Td (more text) Tj ET");
    std::string pdf = "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n";
    std::map<int, std::size_t> at;
    for (const auto& [n, body] : objects) {
        at[n] = pdf.size();
        pdf += std::to_string(n) + " 0 obj\n" + body + "\nendobj\n";
    }
    const std::size_t xref = pdf.size();
    pdf += "xref\n0 11\n0000000000 65535 f \n";
    for (const auto& [n, offset] : at) {
        char line[32];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
        pdf += line;
    }
    pdf += "trailer\n<</Size 11/Root 1 0 R/ID[<00ff><00ff>]>>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

} // namespace ostrel::test
