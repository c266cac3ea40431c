#pragma once

#include <string>
#include <string_view>

namespace vorlix {

// Letter case and blanks of ASCII text, whatever the locale: what settings
// keys, mail header fields and file names are compared by.

constexpr char LowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string LowerAscii(std::string_view text);
bool EqualIgnoringCase(std::string_view a, std::string_view b);
bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix);
bool EndsWithIgnoringCase(std::string_view text, std::string_view suffix);

// `text` without the `blanks` at either end.
std::string_view Trim(std::string_view text, std::string_view blanks = " \t");

} // namespace vorlix
