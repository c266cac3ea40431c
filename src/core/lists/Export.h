#pragma once

#include "core/lists/ListView.h"

#include <functional>
#include <string>
#include <string_view>

namespace vorlix {

class OutputFile;

// Writes the items in list order, `separator` between two items and
// `terminator` after the last one.
void WriteAddresses(OutputFile& out, const ListView& list, std::string_view separator,
                    std::string_view terminator = {});

// Replaces the file at `path` with the items joined by `separator`: no quoting,
// no line break. Failures throw FileError.
void WriteExportFile(const std::string& path, const ListView& list, std::string_view separator);

// The items joined by `separator`, an item enclosed in double quotes (inner
// ones doubled) when it holds a double quote, the separator, or a character
// from 0x01 to 0x20.
std::string ClipboardExportText(const ListView& list, std::string_view separator);
// The same text in pieces of about 1 MiB, each ending between two items,
// handed to `take` one after another: no copy of the whole text is made.
void ClipboardExportText(const ListView& list, std::string_view separator,
                         const std::function<void(std::string_view piece)>& take);

// The items one per line, each line ended by LF: what a copy of selected rows gives.
std::string LinesText(const ListView& list);

} // namespace vorlix
