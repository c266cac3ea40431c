#pragma once

#include "core/lists/Export.h"
#include "core/lists/ListView.h"

#include <optional>
#include <string>
#include <string_view>

namespace vorlix {

class OutputFile;

// How a list is written with what is known of each address: the address,
// the times it was met and the source it was first met in.
//   Tsv:   address TAB count TAB source, a line each (LF), no header; byte
//          for byte, but a backslash, TAB, LF and CR are written as the two
//          characters \\ \t \n \r
//   Csv:   RFC 4180: the header "address,count,source", lines ended by CRLF,
//          a field quoted when it holds a comma, a quote, CR or LF
//   Jsonl: one JSON object a line: {"address":…,"count":…,"source":…};
//          bytes that are not UTF-8 become U+FFFD
enum class RecordFormat { Tsv, Csv, Jsonl };

std::optional<RecordFormat> RecordFormatNamed(std::string_view name);

// Writes the rows of `list` in `format`, their sources in kRecordWords but
// the clipboard, written as `clipboardName`; whether all were written before
// a stop (asked as an export asks it).
bool WriteRecords(OutputFile& out, const ListView& list, RecordFormat format, std::string_view clipboardName,
                  const StopAsked& stopAsked = {});

// One record as `format` writes it (with its line end).
std::string RecordText(RecordFormat format, std::string_view address, std::uint64_t times, std::string_view source);

} // namespace vorlix
