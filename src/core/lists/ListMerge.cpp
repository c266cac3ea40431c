/*
 * Reads Tsv lists back line by line and files their records into the good and the bad list. AddAll
 * fetches a line, drops its LF and has ParseTsvRecord split and unescape it into one record whose
 * buffers serve for each line in turn; Add then files it. Since a record is filed as soon as it
 * parses, those before a faulty line stay filed when the reading ends there.
 */
#include "core/lists/ListMerge.h"

#include "core/scan/Scanner.h"

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <system_error>

namespace vorlix {

namespace {
// The field as it was before a Tsv writer escaped \, TAB, LF and CR.
bool Unescape(std::string_view field, std::string& text)
{
    text.clear();
    text.reserve(field.size());
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] != '\\') {
            text += field[i];
            continue;
        }
        // Steps onto the character after the backslash; a backslash that ends the field has none
        // and makes it invalid.
        if (++i == field.size()) return false;
        switch (field[i]) {
        case '\\': text += '\\'; break;
        case 't': text += '\t'; break;
        case 'n': text += '\n'; break;
        case 'r': text += '\r'; break;
        default: return false;
        }
    }
    return true;
}

bool ParseTimes(std::string_view field, std::uint64_t& times)
{
    // A leading zero rules out both 0 and padded forms such as 007, which from_chars would accept.
    if (field.empty() || field.front() == '0') return false;
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), times);
    // The end is compared because from_chars stops quietly at the first non-digit, as in 12x; a
    // number too large for 64 bits comes back as an error.
    return error == std::errc{} && end == field.data() + field.size();
}

// getline(3)'s buffer, which it grows as it needs.
struct LineBuffer {
    char* data = nullptr;
    std::size_t capacity = 0;
    LineBuffer() = default;
    LineBuffer(const LineBuffer&) = delete;
    LineBuffer& operator=(const LineBuffer&) = delete;
    ~LineBuffer() { std::free(data); }
};
} // namespace

std::optional<RecordFault> ParseTsvRecord(std::string_view line, ListRecord& record)
{
    // The TABs are looked for before unescaping, so one written as \t inside a field does not part
    // it.
    const std::size_t first = line.find('\t');
    const std::size_t second = first == std::string_view::npos ? first : line.find('\t', first + 1);
    if (second == std::string_view::npos || line.find('\t', second + 1) != std::string_view::npos) {
        return RecordFault::FieldCount;
    }
    if (!Unescape(line.substr(0, first), record.address) || !Unescape(line.substr(second + 1), record.source)) {
        return RecordFault::Escape;
    }
    if (record.address.find('@') == std::string::npos) return RecordFault::NoAddress;
    if (!ParseTimes(line.substr(first + 1, second - first - 1), record.times)) return RecordFault::Count;
    return std::nullopt;
}

ListMerge::ListMerge(AddressList& good, AddressList& bad, const ExclusionList* exclusions)
    : FGood(good)
    , FBad(bad)
{
    FExcluded.Use(exclusions);
}

void ListMerge::Add(const ListRecord& record)
{
    const bool good = IsValidAddress(record.address);
    // Only a good address is checked against the exclusions; a bad one is filed regardless.
    if (good && FExcluded.KeepsOut(record.address)) return;
    (good ? FGood : FBad).AddTimes(record.address, record.times, record.source);
}

std::optional<RecordFaultAt> ListMerge::AddAll(std::FILE* in)
{
    LineBuffer buffer;
    ListRecord record;
    for (std::uint64_t number = 1;; ++number) {
        errno = 0;
        const ssize_t length = ::getline(&buffer.data, &buffer.capacity, in);
        if (length < 0) {
            // getline returns -1 for the end of input and for a failure alike; ferror tells them
            // apart, and errno was cleared so that no older error is reported.
            if (std::ferror(in)) throw std::system_error(errno, std::generic_category());
            return std::nullopt;
        }
        std::string_view line(buffer.data, static_cast<std::size_t>(length));
        // A successful getline returns at least one character, so back() has something to read.
        if (line.back() != '\n') return RecordFaultAt{RecordFault::LineEnd, number};
        line.remove_suffix(1);
        if (const auto fault = ParseTsvRecord(line, record)) return RecordFaultAt{*fault, number};
        Add(record);
    }
}

} // namespace vorlix
