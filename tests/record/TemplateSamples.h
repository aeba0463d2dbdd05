#pragma once
// A template record for the store tests: its chief complaint tells whose it is.
#include "record/TemplateRecord.h"

namespace ostrel::test {

inline TemplateRecord templateNamed(const std::string& name, std::int64_t category)
{
    TemplateRecord r;
    r.text(F_主诉) = name + "的主诉";
    r.fid = category;
    r.name = name;
    return r;
}

} // namespace ostrel::test
