// Builds the shipped drug table mydata/etyy.edb from its readable source:
//   make_etyy <etyy.csv> <etyy.edb>
// Lines starting with '#' and the heading line are skipped; every other line holds six fields
// separated by commas.
#include "core/TextRoutines.h"
#include "calculators/ChildDrugTable.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

int main(int argc, char** argv)
{
    using namespace ostrel;
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_etyy <source.csv> <table.edb>\n");
        return 2;
    }
    std::ifstream in(argv[1]);
    if (!in) {
        std::fprintf(stderr, "make_etyy: cannot read %s\n", argv[1]);
        return 1;
    }
    std::vector<DrugRow> rows;
    std::string line;
    bool heading = true;
    int lineNumber = 0;
    while (std::getline(in, line)) {
        ++lineNumber;
        line = Trim(line);
        if (line.empty() || line[0] == '#') continue;
        if (heading) {
            heading = false;
            continue;
        }
        const auto fields = Split(line, ",");
        if (fields.size() != 6) {
            std::fprintf(stderr, "make_etyy: %s:%d: expected 6 fields, found %zu\n", argv[1], lineNumber,
                         fields.size());
            return 1;
        }
        rows.push_back({fields[0], fields[1], fields[2], fields[3], fields[4], fields[5]});
    }
    std::error_code error;
    std::filesystem::remove(argv[2], error);
    if (!ChildDrugTable::write(argv[2], rows)) {
        std::fprintf(stderr, "make_etyy: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
