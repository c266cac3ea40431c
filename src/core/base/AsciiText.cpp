#include "core/base/AsciiText.h"

#include <algorithm>

namespace vorlix {

std::string LowerAscii(std::string_view text)
{
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) { return LowerAscii(c); });
    return lower;
}

bool EqualIgnoringCase(std::string_view a, std::string_view b)
{
    // The sizes go first, since std::equal reads as many bytes of `b` as `a` has.
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return LowerAscii(x) == LowerAscii(y); });
}

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && EqualIgnoringCase(text.substr(0, prefix.size()), prefix);
}

bool EndsWithIgnoringCase(std::string_view text, std::string_view suffix)
{
    // Without the size test the subtraction would wrap around for a longer suffix.
    return text.size() >= suffix.size() && EqualIgnoringCase(text.substr(text.size() - suffix.size()), suffix);
}

// By loops: find_first_not_of would call memchr on the set at every byte.
std::string_view Trim(std::string_view text, std::string_view blanks)
{
    const auto blank = [&](char c) { return std::find(blanks.begin(), blanks.end(), c) != blanks.end(); };
    std::size_t first = 0;
    std::size_t last = text.size();
    while (first < last && blank(text[first])) ++first;
    if (first == last) return {};
    while (blank(text[last - 1])) --last;
    return text.substr(first, last - first);
}

} // namespace vorlix
