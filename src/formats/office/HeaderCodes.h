#pragma once

#include <string>
#include <string_view>

namespace vorlix::formats {

// The text of a spreadsheet's page header or footer ("&Lleft&C&Bcentre&Rright"):
// every code (section, field, font, size, colour) becomes a line break, so
// each part is a text of its own and no code letter sticks to an address;
// "&&" is the '&' it stands for.
std::string HeaderFooterText(std::string_view codes);

} // namespace vorlix::formats
