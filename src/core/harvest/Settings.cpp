#include "core/harvest/Settings.h"
#include "core/base/WorkCount.h"

#include "core/base/AsciiText.h"
#include "core/base/AtomicFile.h"
#include "core/base/Errors.h"
#include "core/base/FileSystem.h"

#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace vorlix {

namespace {
// Where a value lives in the file.
struct Entry {
    std::string_view section;
    std::string_view key;
};
constexpr Entry kSeparator{"Export", "Separator"};
constexpr Entry kDeepRead{"Import", "DeepRead"};
constexpr Entry kIgnoreCase{"Import", "IgnoreCase"};
constexpr Entry kThreads{"Import", "Threads"};
constexpr unsigned kMostThreads = 1024;
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

struct Line {
    std::size_t begin;
    std::size_t contentEnd; // where the line break starts
    std::size_t end;        // after the line break
};

// Lines end at CR LF, LF or a lone CR.
std::vector<Line> SplitLines(std::string_view text)
{
    CountWork(text.size());
    std::vector<Line> lines;
    std::size_t begin = 0;
    while (begin < text.size()) {
        const std::size_t brk = text.find_first_of("\r\n", begin);
        if (brk == std::string_view::npos) {
            lines.push_back({begin, text.size(), text.size()});
            break;
        }
        // At the end of the text compare() sees fewer than two characters, so a final lone CR
        // counts as one. For "a\r\nb" the first line is begin 0, contentEnd 1, end 3, and the
        // second is 3, 4, 4.
        const std::size_t end = text.compare(brk, 2, "\r\n") == 0 ? brk + 2 : brk + 1;
        lines.push_back({begin, brk, end});
        begin = end;
    }
    return lines;
}

// The settings file parsed just enough to find the separator's line.
struct Layout {
    std::string text;
    // Offsets into text rather than views, so they stay right when the Layout is moved.
    std::vector<Line> lines;
    std::optional<std::size_t> section;      // the first [Export] line
    std::optional<std::size_t> key;          // its first Separator line
    // Means something only when section is set.
    std::size_t sectionLastLine = 0;         // the section's last non-blank line
};

std::string_view Content(const Layout& layout, std::size_t index)
{
    const Line& line = layout.lines[index];
    std::string_view content(layout.text.data() + line.begin, line.contentEnd - line.begin);
    // With the mark left on, a header on the first line would not start with '[' and its section
    // would be missed.
    if (line.begin == 0 && content.starts_with(kByteOrderMark)) content.remove_prefix(kByteOrderMark.size());
    return content;
}

// Text after the ']' is ignored, and "[]" is a header with an empty name. A line with no ']' is no
// header and may still be a key line.
std::optional<std::string_view> SectionName(std::string_view content)
{
    const std::string_view trimmed = Trim(content);
    if (!trimmed.starts_with('[')) return std::nullopt;
    const std::size_t close = trimmed.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    return Trim(trimmed.substr(1, close - 1));
}

// The name ends at the first '=', so the value may itself contain one.
bool IsKeyLine(std::string_view content, std::string_view key)
{
    const std::string_view trimmed = Trim(content);
    if (trimmed.starts_with(';')) return false;
    const std::size_t equals = trimmed.find('=');
    return equals != std::string_view::npos && EqualIgnoringCase(Trim(trimmed.substr(0, equals)), key);
}

Layout Parse(std::string text, Entry entry)
{
    Layout layout{std::move(text), {}, std::nullopt, std::nullopt, 0};
    // Splits the copy the layout now owns, since `text` has been moved from.
    layout.lines = SplitLines(layout.text);
    for (std::size_t i = 0; i < layout.lines.size(); ++i) {
        const std::string_view content = Content(layout, i);
        if (const auto name = SectionName(content)) {
            // The next header of whatever name ends the section, so a later section of the same
            // name is not looked at.
            if (layout.section) break;
            if (EqualIgnoringCase(*name, entry.section)) {
                layout.section = i;
                layout.sectionLastLine = i;
            }
            continue;
        }
        if (!layout.section) continue;
        // Blank lines do not count, so a new key goes above the gap before the next section; in an
        // empty section it goes right below the header.
        if (!Trim(content).empty()) layout.sectionLastLine = i;
        // Of duplicate keys the first one counts, for loading and saving alike.
        if (!layout.key && IsKeyLine(content, entry.key)) layout.key = i;
    }
    return layout;
}


std::string_view Unquote(std::string_view value)
{
    // The size check keeps a lone quote character as a value of its own; two quotes with nothing
    // between them give an empty value.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
        return value.substr(1, value.size() - 2);
    }
    return value;
}

// A blank separator is quoted, so that reading it back (which drops blanks
// around a value) still finds it.
std::string KeyLine(std::string_view key, std::string_view separator)
{
    const bool blank = Trim(separator).empty() && !separator.empty();
    const std::string value = blank ? '"' + std::string(separator) + '"' : std::string(separator);
    return std::string(key) + "=" + value + "\r\n";
}

// The file's text with the entry's line replaced, or added at the end of
// its section (or, with the section, at the end of the file).
std::string WithValue(Layout layout, Entry entry, std::string_view separator)
{
    std::string& text = layout.text;
    const std::string keyLine = KeyLine(entry.key, separator);
    if (layout.key) {
        const Line& line = layout.lines[*layout.key];
        // The old line break goes too, because keyLine brings its own.
        text.replace(line.begin, line.end - line.begin, keyLine);
    } else if (layout.section) {
        const Line& line = layout.lines[layout.sectionLastLine];
        // The two ends are equal only on a last line without a break. A file holding just
        // "[Export]" has both at 8, so a break goes in first to keep the key off the header's
        // line.
        text.insert(line.end, (line.contentEnd == line.end ? "\r\n" : "") + keyLine);
    } else {
        if (!text.empty() && text.back() != '\n' && text.back() != '\r') text += "\r\n";
        text += "[" + std::string(entry.section) + "]\r\n" + keyLine;
    }
    // `text` is a reference, so without the move the whole file would be copied.
    return std::move(text);
}
} // namespace

std::string FirstCharacter(std::string_view text)
{
    if (text.empty()) return {};
    const auto lead = static_cast<unsigned char>(text[0]);
    // The lead byte's high bits give the length: 0xC3 >> 5 is 6, so two bytes, and 0xE2 >> 4 is
    // 0xE, so three. A stray continuation byte counts as one.
    const std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 1;
    if (length > text.size()) return std::string(text.substr(0, 1));
    for (std::size_t i = 1; i < length; ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) return std::string(text.substr(0, 1));
    }
    return std::string(text.substr(0, length));
}

namespace {
// The value stored for `entry`, blanks and one pair of quotes dropped; nothing
// when the file, the section or the key is missing or unreadable.
std::optional<std::string> LoadValue(const std::string& iniPath, Entry entry)
{
    const FileText file = ReadWholeFile(iniPath);
    if (file.error != 0) return std::nullopt;
    const Layout layout = Parse(file.text, entry);
    if (!layout.key) return std::nullopt;
    const std::string_view content = Content(layout, *layout.key);
    // IsKeyLine() has made sure of the '='. Blanks are trimmed before the quotes come off and not
    // after, so a quoted blank survives. The result is copied because the view points into the
    // local layout.
    return std::string(Unquote(Trim(content.substr(content.find('=') + 1))));
}

void SaveValue(const std::string& iniPath, Entry entry, std::string_view value)
{
    FileText file = ReadWholeFile(iniPath);
    // A missing file is made anew; one that exists but cannot be read is not overwritten.
    if (file.error != 0 && file.error != ENOENT) throw FileError::Unwritable(iniPath);
    try {
        OutputFile out = OutputFile::Replace(iniPath);
        out.Write(WithValue(Parse(std::move(file.text), entry), entry, value));
        out.Commit();
    } catch (const std::system_error&) {
        throw FileError::Unwritable(iniPath);
    }
}
} // namespace

std::string LoadSettings(const std::string& iniPath)
{
    const std::optional<std::string> value = LoadValue(iniPath, kSeparator);
    if (!value || value->empty()) return std::string(kDefaultSeparator);
    // Must come before FirstCharacter(), which would return just the backslash.
    if (*value == kStoredLineBreak) return std::string(kLineBreakSeparator);
    return FirstCharacter(*value);
}

void SaveSettings(const std::string& iniPath, std::string_view separator)
{
    // A raw line break would split the key's line in two when the file is next parsed.
    SaveValue(iniPath, kSeparator, separator == kLineBreakSeparator ? kStoredLineBreak : separator);
}

bool LoadDeepRead(const std::string& iniPath)
{
    // A missing value compares unequal to "1" and so reads as off, as do "true" and "01".
    return LoadValue(iniPath, kDeepRead) == "1";
}

void SaveDeepRead(const std::string& iniPath, bool on)
{
    SaveValue(iniPath, kDeepRead, on ? "1" : "0");
}

bool LoadIgnoreCase(const std::string& iniPath)
{
    return LoadValue(iniPath, kIgnoreCase) == "1";
}

void SaveIgnoreCase(const std::string& iniPath, bool on)
{
    SaveValue(iniPath, kIgnoreCase, on ? "1" : "0");
}

unsigned LoadThreads(const std::string& iniPath)
{
    const std::optional<std::string> value = LoadValue(iniPath, kThreads);
    // Four digits are enough for 1024 and cannot overflow the sum below. Leading zeros count
    // towards the size: "0008" gives 8, but "00008" gives 0.
    if (!value || value->empty() || value->size() > 4) return 0;
    unsigned threads = 0;
    for (const char c : *value) {
        if (c < '0' || c > '9') return 0;
        threads = threads * 10 + static_cast<unsigned>(c - '0');
    }
    // A number above the limit is not lowered to it: "1025" gives 0, the default.
    return threads <= kMostThreads ? threads : 0;
}

} // namespace vorlix
