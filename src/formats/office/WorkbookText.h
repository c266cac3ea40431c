#pragma once

#include "core/decode/Utf16.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace vorlix::formats {

// The text of a legacy Excel workbook stream (BIFF8, Excel 97 to 2003),
// record by record: the shared strings (followed across the CONTINUE
// records that cut them), cells' own strings, formula results, sheet names,
// chart series names, page headers and footers (their codes read as
// breaks), text boxes and comments, comment authors and hyperlink targets.
// Each ends with a line break, so no two run together. The stream's bytes
// arrive in blocks of any size.
class WorkbookText {
public:
    enum class Kind { Unknown, Biff8, Other };

    // Appends the text of `bytes` to `out`.
    void Push(std::string_view bytes, std::string& out);
    // The stream has ended: a string cut off at its end is ended, and a
    // record whose length runs past the end gives what it holds; true when
    // the stream was so cut short.
    bool Finish(std::string& out);
    // Known from the first record: Other when the stream is no BIFF8
    // workbook (it is then to be read another way; nothing is appended).
    Kind Stream() const { return FKind; }

private:
    // The parts of a shared string, in the order they come.
    enum class SstPart { Header, Characters, Extra };

    void Record(std::uint16_t type, std::string_view payload, std::string& out);
    void SharedStrings(std::string_view bytes, bool continued, std::string& out);
    std::size_t SharedHeader(std::string_view bytes, std::size_t at);
    void TextBoxCharacters(std::string_view bytes, std::string& out);
    void EndString(std::string& out);

    Kind FKind = Kind::Unknown;
    std::string FRecord; // a record not yet whole
    std::uint16_t FContinues = 0; // the record type a CONTINUE goes on with
    // Shared strings
    SstPart FPart = SstPart::Header;
    std::string FHeader;
    std::uint32_t FCharactersLeft = 0;
    std::uint64_t FExtraLeft = 0; // formatting runs and phonetic data after the characters
    bool FWide = false;
    // A text box's or comment's characters, in the CONTINUE records after it
    std::uint32_t FBoxCharactersLeft = 0;
};

} // namespace vorlix::formats
