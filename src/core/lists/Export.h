#pragma once

#include "core/lists/ListView.h"

#include <functional>
#include <string>
#include <string_view>

namespace vorlix {

class OutputFile;

// Asked now and then while an export runs (every few thousand rows, and
// once more before a file is put in place); true ends the export unfinished.
// Empty: never.
using StopAsked = std::function<bool()>;

// Whether a stop was asked for at `row`: `stopAsked` is asked only at every
// kRowsBetweenStopChecks-th row, where asking costs nothing beside the rows.
inline constexpr std::size_t kRowsBetweenStopChecks = 1 << 14;
bool StopAskedAt(const StopAsked& stopAsked, std::size_t row);

// Puts `out` in place when it was `written` whole and no stop is asked for
// now; whether it did.
bool CommitUnlessStopped(OutputFile& out, bool written, const StopAsked& stopAsked);

// Writes the items in list order, `separator` between two items and
// `terminator` after the last one; whether all were written before a stop.
bool WriteAddresses(OutputFile& out, const ListView& list, std::string_view separator,
                    std::string_view terminator = {}, const StopAsked& stopAsked = {});

// Replaces the file at `path` with the items joined by `separator`: no quoting,
// no line break. Failures throw FileError. A stop leaves the file as it was;
// whether it was replaced.
bool WriteExportFile(const std::string& path, const ListView& list, std::string_view separator,
                     const StopAsked& stopAsked = {});

// The items joined by `separator`, an item enclosed in double quotes (inner
// ones doubled) when it holds a double quote, the separator, or a character
// from 0x01 to 0x20: in pieces of about 1 MiB, each ending between two
// items, handed to `take` one after another, so that no copy of the whole
// text is made. Whether the whole text was handed over before a stop.
bool ClipboardExportText(const ListView& list, std::string_view separator,
                         const std::function<void(std::string_view piece)>& take, const StopAsked& stopAsked = {});

// The items one per line, each line ended by LF: what a copy of selected rows gives.
std::string LinesText(const ListView& list);

} // namespace vorlix
