#include "core/lists/ListFormats.h"

#include "core/base/AtomicFile.h"
#include "core/base/SourceNames.h"

#include <cstdio>

namespace vorlix {

namespace {
void AppendTsvField(std::string& line, std::string_view field)
{
    for (const char c : field) {
        switch (c) {
        // The backslash is doubled so that escapes stay distinct from text: a backslash followed
        // by the letter n gets two backslashes, a real LF one.
        case '\\': line += "\\\\"; break;
        case '\t': line += "\\t"; break;
        case '\n': line += "\\n"; break;
        case '\r': line += "\\r"; break;
        default: line += c;
        }
    }
}

void AppendCsvField(std::string& line, std::string_view field)
{
    if (field.find_first_of(",\"\r\n") == std::string_view::npos) {
        line += field;
        return;
    }
    line += '"';
    for (const char c : field) {
        // Inside the quotes only a quote needs care: a"b becomes "a""b", while commas and line
        // breaks stand as they are.
        if (c == '"') line += '"';
        line += c;
    }
    line += '"';
}

// The length of the well-formed UTF-8 sequence `text` starts with, or 0.
std::size_t Utf8SequenceLength(std::string_view text)
{
    // `text` must not be empty, as its first byte is read unchecked; AppendJsonString calls this
    // only while text is left.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    // Leads 0x80 to 0xC1 and from 0xF5 up match no branch and give 0.
    if (lead >= 0xC2 && lead <= 0xDF) length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF) length = 3;
    else if (lead >= 0xF0 && lead <= 0xF4) length = 4;
    else return 0;
    // No overlong forms, no surrogates, nothing past U+10FFFF.
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
    // The size is tested first, so a sequence cut short is never read past its end. Only the
    // second byte has a narrowed range: ED A0 80 fails because A0 is above 9F.
    if (text.size() < length || byte(1) < low || byte(1) > high) return 0;
    for (std::size_t i = 2; i < length; ++i) {
        if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
    }
    return length;
}

void AppendJsonString(std::string& line, std::string_view text)
{
    line += '"';
    while (!text.empty()) {
        const auto c = static_cast<unsigned char>(text.front());
        const std::size_t length = Utf8SequenceLength(text);
        if (length == 0) {
            line += "\\uFFFD";
            // One byte is dropped, not the whole broken sequence, so good text right after it
            // survives: E2 82 41 gives two replacement characters and then A.
            text.remove_prefix(1);
            continue;
        }
        // The tests on `c` from here on can match only one-byte characters, since the lead of a
        // longer sequence is at least 0xC2.
        if (c == '"' || c == '\\') {
            line += '\\';
            line += static_cast<char>(c);
        } else if (c == '\n') {
            line += "\\n";
        } else if (c == '\r') {
            line += "\\r";
        } else if (c == '\t') {
            line += "\\t";
        } else if (c < 0x20 || c == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04X", c);
            line += escaped;
        } else {
            line += text.substr(0, length);
        }
        text.remove_prefix(length);
    }
    line += '"';
}
} // namespace

std::optional<RecordFormat> RecordFormatNamed(std::string_view name)
{
    // Names match exactly, so "CSV" in capitals gives no format.
    if (name == "tsv") return RecordFormat::Tsv;
    if (name == "csv") return RecordFormat::Csv;
    if (name == "jsonl") return RecordFormat::Jsonl;
    return std::nullopt;
}

namespace {
// address, count and source between `separator`s, each text field written by `field`.
std::string Delimited(void (*field)(std::string&, std::string_view), std::string_view separator,
                      std::string_view lineEnd, std::string_view address, const std::string& count,
                      std::string_view source)
{
    std::string line;
    field(line, address);
    line.append(separator).append(count).append(separator);
    field(line, source);
    line.append(lineEnd);
    return line;
}

std::string JsonLine(std::string_view address, const std::string& count, std::string_view source)
{
    std::string line = "{\"address\":";
    AppendJsonString(line, address);
    line.append(",\"count\":").append(count).append(",\"source\":");
    AppendJsonString(line, source);
    line += "}\n";
    return line;
}
} // namespace

std::string RecordText(RecordFormat format, std::string_view address, std::uint64_t times, std::string_view source)
{
    const std::string count = std::to_string(times);
    switch (format) {
    case RecordFormat::Tsv: return Delimited(AppendTsvField, "\t", "\n", address, count, source);
    case RecordFormat::Csv: return Delimited(AppendCsvField, ",", "\r\n", address, count, source);
    case RecordFormat::Jsonl: break;
    }
    return JsonLine(address, count, source);
}

bool WriteRecords(OutputFile& out, const ListView& list, RecordFormat format, std::string_view clipboardName,
                  const StopAsked& stopAsked)
{
    SourceWords words = kRecordWords;
    words.clipboard = clipboardName;
    if (format == RecordFormat::Csv) out.Write("address,count,source\r\n");
    std::string worded;
    return list.ForEachRecordWhile(
        [&](std::size_t i, std::string_view address, std::uint64_t times, const std::string& source) {
            if (StopAskedAt(stopAsked, i)) return false;
            const bool coded = source.find('\0') != std::string::npos;
            if (coded) worded = WordedSource(source, words);
            out.Write(RecordText(format, address, times, coded ? worded : source));
            return true;
        });
}

} // namespace vorlix
