/*
 * Escapes control bytes one at a time, so a tab comes out as \x09.
 */
#include "cli/Printable.h"

#include <cstdio>

namespace vorlix::cli {

std::string Printable(const std::string& name)
{
    std::string shown;
    for (const char c : name) {
        // Unsigned, so that UTF-8 bytes from 0x80 up pass unescaped.
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte != 0x7F) {
            shown += c;
            continue;
        }
        char escaped[5];
        std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
        shown += escaped;
    }
    return shown;
}

} // namespace vorlix::cli
