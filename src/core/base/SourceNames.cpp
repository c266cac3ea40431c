/*
 * Builds the codes for places inside a file and puts codes into words. WordedSource copies the
 * text between NULs as it stands and has Worded translate what starts at each NUL; the length
 * Worded reports decides where copying resumes.
 */
#include "core/base/SourceNames.h"

#include <cstring>

namespace vorlix {

// Message 12 becomes four bytes: NUL, 'm', '1', '2'.
std::string PlaceName(Place place, std::uint64_t number)
{
    std::string name(1, '\0');
    name += static_cast<char>(place);
    name += std::to_string(number);
    return name;
}

namespace {
std::size_t DigitsEnd(std::string_view text, std::size_t from)
{
    while (from < text.size() && text[from] >= '0' && text[from] <= '9') ++from;
    return from;
}

// The code at `text`'s start (a NUL first) in words; `length` set to its length.
std::string Worded(std::string_view text, const SourceWords& words, std::size_t& length)
{
    const char letter = text.size() > 1 ? text[1] : '\0';
    length = 2;
    switch (letter) {
    case 'c': return std::string(words.clipboard);
    case 's': return std::string(words.standardInput);
    case static_cast<char>(Place::Message):
    case static_cast<char>(Place::Attachment): {
        // The number runs as far as the digits do, so a digit placed right after a code would be
        // read as part of it.
        length = DigitsEnd(text, 2);
        const std::string_view word = letter == static_cast<char>(Place::Message) ? words.message : words.attachment;
        return std::string(word).append(" ").append(text.substr(2, length - 2));
    }
    // Passes over the NUL alone; the bytes after it are copied as plain text.
    default: length = 1; return {};
    }
}
} // namespace

std::string WordedSource(std::string_view source, const SourceWords& words)
{
    if (std::memchr(source.data(), '\0', source.size()) == nullptr) return std::string(source);
    std::string worded;
    worded.reserve(source.size() + 16);
    for (std::size_t at = 0; at < source.size();) {
        const std::size_t code = source.find('\0', at);
        // With no NUL left, `code` is npos and substr cuts the oversized count to the rest of the
        // text.
        worded.append(source.substr(at, code - at));
        if (code == std::string_view::npos) break;
        std::size_t length = 0;
        worded += Worded(source.substr(code), words, length);
        at = code + length;
    }
    return worded;
}

} // namespace vorlix
