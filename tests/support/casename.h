// Names for the cases of a parameterised test, made from their descriptions, so that one case can be
// run alone (--gtest_filter=*/login_boxes_quotes).
#pragma once

#include <cctype>
#include <string>

namespace korvat::test {

inline std::string caseName(const char *description)
{
    std::string name;
    for (const char *p = description; *p && name.size() < 60; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        if (std::isalnum(c))
            name += char(c);
        else if (!name.empty() && name.back() != '_')
            name += '_';
    }
    while (!name.empty() && name.back() == '_')
        name.pop_back();
    return name.empty() ? std::string("case") : name;
}

} // namespace korvat::test
