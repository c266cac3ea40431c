#pragma once

#include <cstddef>
#include <string_view>

namespace vorlix {

// The first place from `from` on where a line break is followed by `first`
// or `second`; the size of `text` when there is none.
std::size_t NextBreakBefore(std::string_view text, std::size_t from, char first, char second);

} // namespace vorlix
