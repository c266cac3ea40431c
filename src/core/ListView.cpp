/*
 * Filters an address list by a substring, lowering the needle once and each item's characters as
 * they are compared.
 */
#include "core/ListView.h"

#include "core/AsciiText.h"

#include <algorithm>

namespace vorlix {

std::vector<std::size_t> RowsContaining(const AddressList& list, std::string_view text)
{
    const std::string needle = LowerAscii(text);
    const auto sameIgnoringCase = [](char a, char b) { return LowerAscii(a) == b; };
    std::vector<std::size_t> rows;
    ListView(list).ForEach([&](std::size_t i, std::string_view item) {
        // An empty needle matches at begin(), so empty text selects each non-empty item.
        if (std::search(item.begin(), item.end(), needle.begin(), needle.end(), sameIgnoringCase) != item.end()) {
            rows.push_back(i);
        }
    });
    return rows;
}

} // namespace vorlix
