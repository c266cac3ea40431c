// Base64, quoted-printable and UTF-16 decoders: any input, split anywhere,
// decodes as it does whole, and base64 agrees with a plain byte-by-byte
// decoder of its own.
#include "WorkBound.h"
#include "core/decode/TransferEncodings.h"
#include "core/decode/Utf16.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {
// The decoder is taken by value, so each call begins with fresh state. A cut equal to the input's
// size leaves the second piece empty, which makes this the whole reading too; a larger cut would
// make substr throw.
template <typename Decoder>
std::string Decoded(Decoder decoder, std::string_view input, std::size_t cut)
{
    std::string out;
    decoder.Decode(input.substr(0, cut), out);
    decoder.Decode(input.substr(cut), out);
    decoder.Finish(out);
    return out;
}

// Four characters of the alphabet make three bytes; '=' ends a group early.
std::string PlainBase64(std::string_view input)
{
    static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::uint32_t bits = 0;
    int count = 0;
    const auto flush = [&] {
        // A group left short has 6 bits a character. Two characters give one byte, three give two,
        // and a lone one gives none. For "TWE=" the 18 bits are 79236: shifted by 10 they give 77,
        // 'M', and by 2, masked, 97, 'a'.
        if (count >= 2) out += static_cast<char>((bits >> (6 * count - 8)) & 0xFF);
        if (count == 3) out += static_cast<char>((bits >> 2) & 0xFF);
        bits = 0;
        count = 0;
    };
    for (char c : input) {
        if (c == '=') {
            flush();
            continue;
        }
        const std::size_t value = alphabet.find(c);
        // Line breaks and other foreign characters are skipped without ending the group.
        if (value == std::string::npos) continue;
        bits = (bits << 6) | static_cast<std::uint32_t>(value);
        if (++count == 4) {
            out += static_cast<char>(bits >> 16);
            out += static_cast<char>((bits >> 8) & 0xFF);
            out += static_cast<char>(bits & 0xFF);
            bits = 0;
            count = 0;
        }
    }
    flush();
    return out;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const WorkBound bound(size);
    if (size < 1) return 0;
    const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
    // The added 1 lets the cut fall at the very end and keeps the divisor from being zero when the
    // input is empty.
    const std::size_t cut = data[0] % (input.size() + 1);
    const std::string base64 = Decoded(vorlix::Base64Decoder(), input, input.size());
    if (Decoded(vorlix::Base64Decoder(), input, cut) != base64 || base64 != PlainBase64(input)) std::abort();
    if (Decoded(vorlix::QuotedPrintableDecoder(), input, cut) !=
        Decoded(vorlix::QuotedPrintableDecoder(), input, input.size())) {
        std::abort();
    }
    for (const auto order : {vorlix::ByteOrder::LittleEndian, vorlix::ByteOrder::BigEndian}) {
        if (Decoded(vorlix::Utf16ToUtf8(order), input, cut) != Decoded(vorlix::Utf16ToUtf8(order), input, input.size())) {
            std::abort();
        }
    }
    // The result is dropped: this call is held only to not crashing and to the work bound.
    vorlix::DecodeEncodedWords(input);
    return 0;
}
