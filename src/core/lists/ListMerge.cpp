#include "core/lists/ListMerge.h"

#include "core/scan/Scanner.h"
#include "core/walk/BytePump.h"

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <string>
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

// Reads lines of at most a bound in length, line end included, in blocks.
class BoundedLines {
public:
    BoundedLines(BytePump& pump, std::size_t most)
        : FPump(pump)
        , FMost(most)
    {
    }

    enum class Got { Line, End, TooLong, Stopped };

    // The next line into `line`, with its LF if it has one.
    Got Next(std::string& line)
    {
        line.clear();
        for (;;) {
            if (FAt == FBlock.size()) {
                const Got refilled = Refill();
                if (refilled == Got::Stopped) return refilled;
                if (refilled == Got::End) return line.empty() ? Got::End : Got::Line;
            }
            const std::string_view rest = std::string_view(FBlock).substr(FAt);
            const std::size_t end = rest.find('\n');
            const std::size_t take = end == std::string_view::npos ? rest.size() : end + 1;
            if (line.size() + take > FMost) return Got::TooLong;
            line.append(rest.substr(0, take));
            FAt += take;
            if (end != std::string_view::npos) return Got::Line;
        }
    }

private:
    Got Refill()
    {
        FBlock.resize(kBlock);
        FAt = 0;
        const ssize_t got = FPump.Read(FBlock.data(), FBlock.size());
        if (got == BytePump::kStopped) return Got::Stopped;
        if (got < 0) throw std::system_error(errno, std::generic_category());
        FBlock.resize(static_cast<std::size_t>(got));
        return got > 0 ? Got::Line : Got::End;
    }

    static constexpr std::size_t kBlock = 64 * 1024;
    BytePump& FPump;
    const std::size_t FMost;
    std::string FBlock;
    std::size_t FAt = 0;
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

std::optional<RecordFaultAt> ListMerge::AddAll(int fd, RunControl& control, std::size_t mostLineBytes)
{
    BytePump pump = BytePump::FromWhereItStands(fd, control);
    BoundedLines lines(pump, mostLineBytes);
    std::string text;
    ListRecord record;
    for (std::uint64_t number = 1;; ++number) {
        const BoundedLines::Got got = lines.Next(text);
        if (got == BoundedLines::Got::End) return std::nullopt;
        if (got == BoundedLines::Got::Stopped) {
            FStopped = true;
            return std::nullopt;
        }
        if (got == BoundedLines::Got::TooLong) return RecordFaultAt{RecordFault::TooLong, number};
        std::string_view line(text);
        if (line.back() != '\n') return RecordFaultAt{RecordFault::LineEnd, number};
        line.remove_suffix(1);
        // A list's own CRs are escaped: a bare one before the LF is a CRLF line end.
        if (line.ends_with('\r')) line.remove_suffix(1);
        if (const auto fault = ParseTsvRecord(line, record)) return RecordFaultAt{*fault, number};
        Add(record);
    }
}

} // namespace vorlix
