/*
 * Turns header codes into line breaks by going from one '&' to the next: the text before it is
 * copied, and CodeLength tells how much after it to drop.
 */
#include "formats/office/HeaderCodes.h"

namespace vorlix::formats {

namespace {
bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool IsHexDigit(char c)
{
    return IsDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// The length of the code that starts after an '&' at the front of `rest`.
std::size_t CodeLength(std::string_view rest)
{
    if (rest.empty()) return 0;
    std::size_t length = 1;
    if (rest[0] == '"') { // a font: &"name,style"
        const std::size_t close = rest.find('"', 1);
        // A quote that is never closed takes the rest of the string with it.
        return close == std::string_view::npos ? rest.size() : close + 1;
    }
    if (IsDigit(rest[0])) { // a font size: &12
        while (length < rest.size() && IsDigit(rest[length])) ++length;
        return length;
    }
    // At most six hex digits follow the K: "&KFF0000Ada" drops seven characters after the '&' and
    // keeps "Ada", though 'A' is a hex digit too.
    if (rest[0] == 'K' || rest[0] == 'k') { // a colour: &KFF0000
        while (length < rest.size() && length <= 6 && IsHexDigit(rest[length])) ++length;
    }
    return length;
}
} // namespace

std::string HeaderFooterText(std::string_view codes)
{
    std::string text;
    text.reserve(codes.size() + 1);
    while (!codes.empty()) {
        const std::size_t amp = codes.find('&');
        // With no '&' left, amp is npos and substr takes the whole rest.
        text.append(codes.substr(0, amp));
        if (amp == std::string_view::npos) break;
        codes.remove_prefix(amp + 1);
        if (codes.starts_with('&')) {
            text += '&';
            codes.remove_prefix(1);
            continue;
        }
        text += '\n';
        codes.remove_prefix(CodeLength(codes));
    }
    text += '\n';
    return text;
}

} // namespace vorlix::formats
