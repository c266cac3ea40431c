/*
 * Turns a list view into text for a file, for the clipboard or for one string with a newline after
 * each item. The file and clipboard paths walk the rows in order, ask now and then whether to
 * stop, and return false when told to. A file is committed only after its rows are written and one
 * last ask.
 */
#include "core/lists/Export.h"

#include "core/base/AtomicFile.h"
#include "core/base/Errors.h"

#include <algorithm>

namespace vorlix {

bool StopAskedAt(const StopAsked& stopAsked, std::size_t row)
{
    // The remainder is tested first, so the callback runs only on multiples of the interval, row 0
    // included; an empty one never stops.
    return row % kRowsBetweenStopChecks == 0 && stopAsked && stopAsked();
}

bool CommitUnlessStopped(OutputFile& out, bool written, const StopAsked& stopAsked)
{
    if (!written || (stopAsked && stopAsked())) return false;
    out.Commit();
    return true;
}

bool WriteAddresses(OutputFile& out, const ListView& list, std::string_view separator,
                    std::string_view terminator, const StopAsked& stopAsked)
{
    const std::size_t count = list.Count();
    return list.ForEachWhile([&](std::size_t i, std::string_view item) {
        if (StopAskedAt(stopAsked, i)) return false;
        out.Write(item);
        // Items a and b give a, separator, b, terminator; an empty list writes nothing, not even
        // the terminator.
        out.Write(i + 1 < count ? separator : terminator);
        return true;
    });
}

bool WriteExportFile(const std::string& path, const ListView& list, std::string_view separator,
                     const StopAsked& stopAsked)
{
    return AsFileError([&] {
        OutputFile out = OutputFile::Replace(path);
        return CommitUnlessStopped(out, WriteAddresses(out, list, separator, {}, stopAsked), stopAsked);
    });
}

namespace {
bool NeedsQuotes(std::string_view item, std::string_view separator)
{
    const bool control = std::any_of(item.begin(), item.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        // Space counts here, but a NUL byte does not.
        return byte >= 0x01 && byte <= 0x20;
    });
    return control || item.find('"') != std::string_view::npos ||
           (!separator.empty() && item.find(separator) != std::string_view::npos);
}

void AppendQuoted(std::string& text, std::string_view item)
{
    text += '"';
    for (char c : item) {
        // A quote inside is doubled: a"b becomes "a""b".
        if (c == '"') text += '"';
        text += c;
    }
    text += '"';
}
} // namespace

bool ClipboardExportText(const ListView& list, std::string_view separator,
                         const std::function<void(std::string_view piece)>& take, const StopAsked& stopAsked)
{
    constexpr std::size_t kPiece = 1 << 20;
    std::string piece;
    const bool whole = list.ForEachWhile([&](std::size_t i, std::string_view item) {
        if (StopAskedAt(stopAsked, i)) return false;
        // Keyed to the row, not to the piece being empty, so separators survive piece boundaries.
        if (i > 0) piece += separator;
        if (NeedsQuotes(item, separator)) {
            AppendQuoted(piece, item);
        } else {
            piece += item;
        }
        if (piece.size() >= kPiece) {
            take(piece);
            piece.clear();
        }
        return true;
    });
    // Pieces already handed to take are not recalled; the caller must discard them on false.
    if (!whole) return false;
    if (!piece.empty()) take(piece);
    return true;
}

std::string LinesText(const ListView& list)
{
    std::string text;
    list.ForEach([&](std::size_t, std::string_view item) { text.append(item).append("\n"); });
    return text;
}

} // namespace vorlix
