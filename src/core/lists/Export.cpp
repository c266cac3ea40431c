#include "core/lists/Export.h"

#include "core/base/AtomicFile.h"
#include "core/base/Errors.h"

#include <algorithm>

namespace vorlix {

void WriteAddresses(OutputFile& out, const ListView& list, std::string_view separator,
                    std::string_view terminator)
{
    const std::size_t count = list.Count();
    list.ForEach([&](std::size_t i, std::string_view item) {
        out.Write(item);
        out.Write(i + 1 < count ? separator : terminator);
    });
}

void WriteExportFile(const std::string& path, const ListView& list, std::string_view separator)
{
    AsFileError([&] {
        OutputFile out = OutputFile::Replace(path);
        WriteAddresses(out, list, separator);
        out.Commit();
    });
}

namespace {
bool NeedsQuotes(std::string_view item, std::string_view separator)
{
    const bool control = std::any_of(item.begin(), item.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte >= 0x01 && byte <= 0x20;
    });
    return control || item.find('"') != std::string_view::npos ||
           (!separator.empty() && item.find(separator) != std::string_view::npos);
}

void AppendQuoted(std::string& text, std::string_view item)
{
    text += '"';
    for (char c : item) {
        if (c == '"') text += '"';
        text += c;
    }
    text += '"';
}
} // namespace

std::string ClipboardExportText(const ListView& list, std::string_view separator)
{
    std::string text;
    ClipboardExportText(list, separator, [&](std::string_view piece) { text += piece; });
    return text;
}

void ClipboardExportText(const ListView& list, std::string_view separator,
                         const std::function<void(std::string_view piece)>& take)
{
    constexpr std::size_t kPiece = 1 << 20;
    std::string piece;
    list.ForEach([&](std::size_t i, std::string_view item) {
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
    });
    if (!piece.empty()) take(piece);
}

std::string LinesText(const ListView& list)
{
    std::string text;
    list.ForEach([&](std::size_t, std::string_view item) { text.append(item).append("\n"); });
    return text;
}

} // namespace vorlix
