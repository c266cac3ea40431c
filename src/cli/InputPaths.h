#pragma once

#include "cli/CliOptions.h"

#include <string>
#include <vector>

namespace vorlix::cli {

// The paths a run reads: those on the command line, then the names in each
// --files-from list (one a line, or parted by NUL with -0; empty names
// passed over); standard input alone when no path is named anywhere. A list
// that cannot be read throws Error naming it.
std::vector<std::string> InputPaths(const CliOptions& options);

// The most a list of names may hold, as a do-not-mail list.
inline constexpr std::size_t kMostListBytes = std::size_t{256} << 20;

} // namespace vorlix::cli
