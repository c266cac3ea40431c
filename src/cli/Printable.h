#pragma once

#include <string>

namespace vorlix::cli {

// A name as the terminal may show it: control characters written as \xNN, so
// that a file's or an archive entry's name cannot drive the terminal.
std::string Printable(const std::string& name);

} // namespace vorlix::cli
