#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace vorlix {

namespace detail {
constexpr std::array<bool, 256> MakeAddressCharTable()
{
    std::array<bool, 256> table{};
    for (unsigned char c = '0'; c <= '9'; ++c) table[c] = true;
    for (unsigned char c = 'A'; c <= 'Z'; ++c) table[c] = true;
    for (unsigned char c = 'a'; c <= 'z'; ++c) table[c] = true;
    table[static_cast<unsigned char>('-')] = table[static_cast<unsigned char>('.')] =
        table[static_cast<unsigned char>('_')] = true;
    return table;
}
inline constexpr std::array<bool, 256> kAddressChar = MakeAddressCharTable();
} // namespace detail

// True for the 65 characters that may stand around an '@': - . 0-9 A-Z _ a-z.
// The test is on the raw byte, whatever the locale.
constexpr bool IsAddressChar(char c)
{
    return detail::kAddressChar[static_cast<unsigned char>(c)];
}

// The end of the run of address characters that starts at `from`: the index
// of the first other character, or text.size().
std::size_t AddressRunEnd(std::string_view text, std::size_t from);
// The start of the run of address characters that ends just before `end`.
std::size_t AddressRunStart(std::string_view text, std::size_t end);

// The '@' at index `at` of `text` together with the unbroken runs of address
// characters directly on its left and right (either may be empty).
std::string_view ExtractAddress(std::string_view text, std::size_t at);

// The syntax rule: something before the '@', something after it, no '-' or '.'
// first, a letter last, and a '.' somewhere from the '@' on.
bool IsValidAddress(std::string_view candidate);

} // namespace vorlix
