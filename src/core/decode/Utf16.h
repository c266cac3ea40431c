#pragma once

#include "core/decode/DeepRead.h"
#include "core/decode/PlainReading.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vorlix {

enum class ByteOrder { LittleEndian, BigEndian };

// UTF-16 into UTF-8, a block at a time: a pair of bytes or a surrogate pair
// split between two blocks is joined; a lone surrogate becomes U+FFFD; an odd
// byte at the very end is dropped.
class Utf16ToUtf8 {
public:
    // With `markDecides`, a byte-order mark at the start of the text sets
    // the order (and is not text); `order` holds without one.
    explicit Utf16ToUtf8(ByteOrder order, bool markDecides = false)
        : FOrder(order)
        , FAwaitingMark(markDecides)
    {
    }
    // Appends the UTF-8 of `bytes` to `out`.
    void Decode(std::string_view bytes, std::string& out);
    // The input has ended: a pending lone high surrogate is written out.
    void Finish(std::string& out);

private:
    void Unit(std::uint16_t unit, std::string& out);
    void DecodeUnits(std::string_view bytes, std::string& out);
    // Takes the text's first two bytes from `bytes`; true once they are known.
    bool TakeMark(std::string_view& bytes, std::string& out);

    ByteOrder FOrder;
    bool FAwaitingMark;
    std::string FStart; // the first bytes, while the mark is awaited
    std::optional<unsigned char> FOddByte;
    std::uint16_t FHighSurrogate = 0;
};

// Appends the UTF-8 of `bytes` read as Latin-1 (ISO 8859-1: each byte the
// character of that number) to `out`.
void Latin1ToUtf8(std::string_view bytes, std::string& out);

// The byte order of a text that looks like UTF-16: by its byte-order mark, or,
// without one, when its first bytes hold mostly ASCII text with a NUL in every
// other byte and no NUL in the bytes between. Nothing when it does not.
std::optional<ByteOrder> LooksLikeUtf16(std::string_view head, bool& hasByteOrderMark);

// Reads a UTF-16 file as one text, in UTF-8. Only the file's head told that
// it is UTF-16: should a stretch of 8-bit text follow (ASCII without a NUL in
// every other byte), the file was no UTF-16 from there on, and the rest is
// read as a text file is, as a text of its own.
class Utf16Decoder final : public Decoder {
public:
    Utf16Decoder(ByteOrder order, bool skipByteOrderMark, std::string name, TextSink& sink);
    Flow Push(std::string_view bytes) override;
    Flow Finish() override;

private:
    // Decodes `bytes` as UTF-16, or from where they turn out 8-bit text on
    // reads them as that.
    Flow Read(std::string_view bytes);
    Flow Decode(std::string_view bytes);
    // From 8-bit text found at the start of `bytes` on, the rest is read as it.
    Flow TurnPlain(std::string_view bytes);

    Utf16ToUtf8 FConverter;
    std::size_t FSkip;
    const std::string FName;
    TextSink& FSink;
    std::string FOut;
    std::string FHeld; // the last bytes, while they may start 8-bit text
    bool FPlain = false;
    PlainReading FLines; // the rest, once it turned 8-bit text
};

} // namespace vorlix
