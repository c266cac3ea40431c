/*
 * Cuts an address candidate out of a text around a position and judges candidates by their ends
 * and dots.
 */
#include "Scanner.h"

namespace vorlix {

std::string_view ExtractAddress(std::string_view text, std::size_t at)
{
    std::size_t start = at;
    while (start > 0 && IsAddressChar(text[start - 1])) --start;
    // The byte at `at` itself is kept untested.
    std::size_t stop = at + 1;
    while (stop < text.size() && IsAddressChar(text[stop])) ++stop;
    return text.substr(start, stop - start);
}

bool IsValidAddress(std::string_view candidate)
{
    const std::size_t at = candidate.find('@');
    if (at == std::string_view::npos || at == 0 || at + 1 == candidate.size()) return false;
    const char first = candidate.front();
    if (first == '-' || first == '.') return false;
    const char last = candidate.back();
    if (last == '-' || last == '.' || last == '_' || (last >= '0' && last <= '9')) return false;
    return candidate.find('.', at) != std::string_view::npos;
}

} // namespace vorlix
