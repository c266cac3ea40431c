// Any settings file loads without failing; after a save the separator loads
// back, and every line the file had, but the separator's own, is still there
// in the same order.
#include "WorkBound.h"
#include "core/harvest/Settings.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace {
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::string line;
    for (char c : text) {
        if (c == '\r' || c == '\n') {
            lines.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    lines.push_back(line);
    return lines;
}

// Whether `oldLines`, without the one at index `dropped`, stand in `newLines` in the same order.
bool KeptInOrder(const std::vector<std::string>& oldLines, std::size_t dropped, const std::vector<std::string>& newLines)
{
    std::size_t next = 0;
    for (std::size_t i = 0; i < oldLines.size(); ++i) {
        if (i == dropped) continue;
        while (next < newLines.size() && newLines[next] != oldLines[i]) ++next;
        if (next == newLines.size()) return false;
        ++next;
    }
    return true;
}

std::string Read(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A separator a user can type: a printable ASCII character or a Cyrillic letter.
std::string SeparatorFrom(std::uint8_t choice)
{
    if (choice >= 0x20 && choice < 0x7F) return std::string(1, static_cast<char>(choice));
    const char32_t letter = U'а' + choice % 32;
    return {static_cast<char>(0xC0 | (letter >> 6)), static_cast<char>(0x80 | (letter & 0x3F))};
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const WorkBound bound(size);
    if (size < 1) return 0;
    static const std::string path = "/tmp/vorlix-settings-fuzz-" + std::to_string(::getpid()) + ".ini";
    const std::string before(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << before;
    (void)vorlix::LoadSettings(path);

    const std::string separator = SeparatorFrom(data[0]);
    vorlix::SaveSettings(path, separator);
    const std::string after = Read(path);
    if (vorlix::LoadSettings(path) != separator) std::abort();

    // The old lines are found again in order, but for at most one: the old separator line.
    const std::vector<std::string> oldLines = Lines(before);
    const std::vector<std::string> newLines = Lines(after);
    for (std::size_t dropped = 0; dropped <= oldLines.size(); ++dropped) {
        if (KeptInOrder(oldLines, dropped, newLines)) return 0;
    }
    std::abort();
}
