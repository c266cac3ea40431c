#include "formats/office/WorkbookText.h"
#include "core/base/WorkCount.h"
#include "formats/office/LittleEndian.h"

#include "formats/office/HeaderCodes.h"

#include <algorithm>

namespace vorlix::formats {

namespace {
constexpr std::uint16_t kBof = 0x0809;
constexpr std::uint16_t kBiff8 = 0x0600;
constexpr std::uint16_t kContinue = 0x003C;
constexpr std::uint16_t kSst = 0x00FC;
constexpr std::uint16_t kLabel = 0x0204;
constexpr std::uint16_t kString = 0x0207;
constexpr std::uint16_t kHeader = 0x0014;
constexpr std::uint16_t kFooter = 0x0015;
constexpr std::uint16_t kSheet = 0x0085;
constexpr std::uint16_t kSeriesText = 0x100D;
constexpr std::uint16_t kTextBox = 0x01B6;
constexpr std::uint16_t kNote = 0x001C;
constexpr std::uint16_t kHyperlink = 0x01B8;
constexpr std::size_t kRecordHeader = 4;
constexpr std::uint8_t kHighByte = 0x01;
constexpr std::uint8_t kExtended = 0x04;
constexpr std::uint8_t kRich = 0x08;

void AppendCharacters(std::string_view bytes, bool wide, std::string& out)
{
    // Characters stored one byte each are the low bytes of UTF-16: Latin-1.
    if (!wide) return Latin1ToUtf8(bytes, out);
    Utf16ToUtf8 decoder(ByteOrder::LittleEndian);
    decoder.Decode(bytes, out);
    decoder.Finish(out);
}

// A string with its length in `lengthBytes` (1 or 2) and a byte of flags
// before its characters, at `at`; empty when the record is too short for it.
std::string UnicodeString(std::string_view payload, std::size_t at, std::size_t lengthBytes)
{
    if (payload.size() < at + lengthBytes + 1) return {};
    const std::size_t characters =
        lengthBytes == 1 ? static_cast<unsigned char>(payload[at]) : LittleEndian16(payload, at);
    const bool wide = (static_cast<unsigned char>(payload[at + lengthBytes]) & kHighByte) != 0;
    const std::string_view stored = payload.substr(at + lengthBytes + 1, characters * (wide ? 2 : 1));
    std::string text;
    AppendCharacters(stored, wide, text);
    return text;
}
} // namespace

void WorkbookText::Push(std::string_view bytes, std::string& out)
{
    CountWork(bytes.size());
    while (!bytes.empty() && FKind != Kind::Other) {
        // A record's header, then its payload (at most 64 KiB), gathered whole.
        std::size_t wanted = kRecordHeader;
        if (FRecord.size() >= kRecordHeader) wanted += LittleEndian16(FRecord, 2);
        const std::size_t take = std::min(wanted - FRecord.size(), bytes.size());
        FRecord.append(bytes.substr(0, take));
        bytes.remove_prefix(take);
        if (FRecord.size() < kRecordHeader || FRecord.size() < kRecordHeader + LittleEndian16(FRecord, 2)) continue;
        const std::string_view record(FRecord);
        Record(LittleEndian16(record, 0), record.substr(kRecordHeader), out);
        FRecord.clear();
    }
}

bool WorkbookText::Finish(std::string& out)
{
    // A record whose length runs past the stream's end gives what it holds.
    const bool cut = FKind == Kind::Biff8 && FRecord.size() > kRecordHeader;
    if (cut) Record(LittleEndian16(FRecord, 0), std::string_view(FRecord).substr(kRecordHeader), out);
    FRecord.clear();
    if (FKind == Kind::Biff8 && FPart == SstPart::Characters) EndString(out);
    return cut;
}

void WorkbookText::Record(std::uint16_t type, std::string_view payload, std::string& out)
{
    CountWork(payload.size());
    if (FKind == Kind::Unknown) {
        FKind = type == kBof && payload.size() >= 2 && LittleEndian16(payload, 0) == kBiff8 ? Kind::Biff8 : Kind::Other;
        return;
    }
    if (type == kContinue) {
        if (FContinues == kSst) SharedStrings(payload, true, out);
        if (FContinues == kTextBox) TextBoxCharacters(payload, out);
        return;
    }
    if (FContinues == kSst && FPart == SstPart::Characters) EndString(out); // cut short by the record's end
    FContinues = type;
    switch (type) {
    case kSst:
        FPart = SstPart::Header;
        FHeader.clear();
        if (payload.size() > 8) SharedStrings(payload.substr(8), false, out);
        break;
    case kLabel: out += UnicodeString(payload, 6, 2) + '\n'; break;
    case kString: out += UnicodeString(payload, 0, 2) + '\n'; break;
    case kSheet: out += UnicodeString(payload, 6, 1) + '\n'; break;
    case kSeriesText: out += UnicodeString(payload, 2, 1) + '\n'; break;
    case kNote: out += UnicodeString(payload, 8, 2) + '\n'; break;
    case kHeader:
    case kFooter: out += HeaderFooterText(UnicodeString(payload, 0, 2)); break;
    case kTextBox: FBoxCharactersLeft = payload.size() >= 12 ? LittleEndian16(payload, 10) : 0; break;
    case kHyperlink: // its strings (the target, the text shown) are UTF-16 at even offsets
        AppendCharacters(payload.substr(0, payload.size() & ~std::size_t{1}), true, out);
        out += '\n';
        break;
    default: break;
    }
}

// Shared strings run on from record to record; where a string's characters
// are cut by a record's end, the CONTINUE record starts with a new byte of
// flags that tells how the rest of them are stored.
void WorkbookText::SharedStrings(std::string_view bytes, bool continued, std::string& out)
{
    std::size_t at = 0;
    if (continued && FPart == SstPart::Characters && !bytes.empty()) {
        FWide = (static_cast<unsigned char>(bytes[0]) & kHighByte) != 0;
        at = 1;
    }
    while (at < bytes.size()) {
        switch (FPart) {
        case SstPart::Header:
            at = SharedHeader(bytes, at);
            break;
        case SstPart::Characters: {
            const std::size_t unit = FWide ? 2 : 1;
            const std::size_t count = std::min<std::size_t>(FCharactersLeft, (bytes.size() - at) / unit);
            AppendCharacters(bytes.substr(at, count * unit), FWide, out);
            at += count * unit;
            FCharactersLeft -= static_cast<std::uint32_t>(count);
            if (FCharactersLeft == 0) {
                EndString(out);
            } else if (count == 0) {
                at = bytes.size(); // half a character at a record's end: the record is broken
            }
            break;
        }
        case SstPart::Extra: {
            const std::uint64_t count = std::min<std::uint64_t>(FExtraLeft, bytes.size() - at);
            at += count;
            FExtraLeft -= count;
            if (FExtraLeft == 0) FPart = SstPart::Header;
            break;
        }
        }
    }
}

// Gathers a string's header (length, flags, and the counts of what follows
// its characters), which may itself be cut by a record's end.
std::size_t WorkbookText::SharedHeader(std::string_view bytes, std::size_t at)
{
    FHeader += bytes[at++];
    if (FHeader.size() < 3) return at;
    const auto flags = static_cast<unsigned char>(FHeader[2]);
    const std::size_t size = 3 + ((flags & kRich) ? 2u : 0u) + ((flags & kExtended) ? 4u : 0u);
    if (FHeader.size() < size) return at;
    FCharactersLeft = LittleEndian16(FHeader, 0);
    FWide = (flags & kHighByte) != 0;
    std::size_t next = 3;
    FExtraLeft = 0;
    if (flags & kRich) {
        FExtraLeft += std::uint64_t{4} * LittleEndian16(FHeader, next);
        next += 2;
    }
    if (flags & kExtended) FExtraLeft += LittleEndian32(FHeader, next);
    FHeader.clear();
    FPart = SstPart::Characters;
    if (FCharactersLeft == 0) FPart = FExtraLeft > 0 ? SstPart::Extra : SstPart::Header;
    return at;
}

void WorkbookText::EndString(std::string& out)
{
    out += '\n';
    FCharactersLeft = 0;
    FPart = FExtraLeft > 0 ? SstPart::Extra : SstPart::Header;
}

// A text box's characters come in the CONTINUE records after it, each
// starting with its byte of flags; the records after them hold formatting.
void WorkbookText::TextBoxCharacters(std::string_view bytes, std::string& out)
{
    if (FBoxCharactersLeft == 0 || bytes.empty()) return;
    const bool wide = (static_cast<unsigned char>(bytes[0]) & kHighByte) != 0;
    const std::size_t unit = wide ? 2 : 1;
    const std::size_t count = std::min<std::size_t>(FBoxCharactersLeft, (bytes.size() - 1) / unit);
    AppendCharacters(bytes.substr(1, count * unit), wide, out);
    FBoxCharactersLeft = count == 0 ? 0 : FBoxCharactersLeft - static_cast<std::uint32_t>(count);
    if (FBoxCharactersLeft == 0) out += '\n';
}

} // namespace vorlix::formats
