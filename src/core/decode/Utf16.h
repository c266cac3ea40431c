#pragma once

#include "core/decode/DeepRead.h"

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

// Reads a UTF-16 file as one text, in UTF-8.
class Utf16Reader final : public Decoder {
public:
    Utf16Reader(ByteOrder order, bool skipByteOrderMark, std::string name, TextSink& sink);
    Flow Push(std::string_view bytes) override;
    Flow Finish() override;

private:
    Utf16ToUtf8 FConverter;
    std::size_t FSkip;
    TextSink& FSink;
    std::string FOut;
};

} // namespace vorlix
