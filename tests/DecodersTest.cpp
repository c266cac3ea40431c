// The storage and transport encodings that deep read undoes, each on its own.
#include "CaseName.h"
#include "RecordingSink.h"
#include "TestText.h"
#include "core/decode/TransferEncodings.h"
#include "core/decode/Utf16.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <string>

using namespace vorlix;
using namespace std::string_literals;

namespace {
// One row of a decoder's table. The texts are std::string rather than char pointers because the
// UTF-16 rows hold NULs, which the `s` suffix keeps.
struct DecodeCase {
    const char* name;
    std::string input;
    std::string output;
};

// Decodes `input` whole, and again split at every position: both give `output`.
template <typename Decoder>
void ExpectDecodes(const DecodeCase& test, Decoder make)
{
    // The cut runs from 0 to the full size inclusive, so an empty first piece and an empty second
    // piece are tried too: 8 characters give 9 runs.
    for (std::size_t cut = 0; cut <= test.input.size(); ++cut) {
        // A decoder carries unfinished input from one Decode to the next, so each cut needs a
        // fresh one.
        auto decoder = make();
        std::string out;
        decoder.Decode(test.input.substr(0, cut), out);
        decoder.Decode(test.input.substr(cut), out);
        // Input that could still have gone on, such as the "=4" of "abc=4", is settled only here.
        decoder.Finish(out);
        ASSERT_EQ(out, test.output) << "cut at " << cut;
    }
}

// A table belongs to its fixture class, so each decoder has a class of its own, and the same test
// name can serve all three.
class Base64 : public testing::TestWithParam<DecodeCase> {};
class QuotedPrintable : public testing::TestWithParam<DecodeCase> {};
class Utf16LeDecoding : public testing::TestWithParam<DecodeCase> {};
} // namespace

TEST_P(Base64, DecodesAnySplit)
{
    ExpectDecodes(GetParam(), [] { return Base64Decoder(); });
}

// Padding closes a group without ending the input: "YQ==" gives "a", then "YWI=" starts afresh and
// gives "ab", together "aab". Bits short of a byte are dropped: "YWJjZA" holds 36 bits, four bytes
// and 4 bits over, and a lone "Y" has only 6, so nothing comes out.
INSTANTIATE_TEST_SUITE_P(
    Decoders, Base64,
    testing::Values(DecodeCase{"Padded", "YW5uQGV4YW1wbGUub3Jn", "ann@example.org"},
                    DecodeCase{"OnePad", "YWJjZA==", "abcd"}, DecodeCase{"NoPadding", "YWJjZA", "abcd"},
                    DecodeCase{"LineBreaks", "YW5u\r\nQGV4\r\nYW1w\nbGUu\nb3Jn\n", "ann@example.org"},
                    DecodeCase{"GarbageBetween", "YW*5u!QG V4YW1wbGUub3Jn", "ann@example.org"},
                    DecodeCase{"PaddingInTheMiddle", "YQ==YWI=", "aab"}, DecodeCase{"LoneSextet", "Y", ""},
                    DecodeCase{"Empty", "", ""}),
    ByName());

// Long runs of the alphabet are decoded 16 characters at a time: whatever
// breaks them up (line ends, bytes of no meaning) and however the text is
// parted, the bytes are those encoded.
TEST(Decoders, Base64OfAnyLengthAndBreaks)
{
    // The fixed seed gives the same texts at each run, so the round number in a failure message is
    // enough to find the case again.
    std::mt19937 random(5);
    for (int round = 0; round < 300; ++round) {
        std::string bytes(random() % 3000, '\0');
        for (char& c : bytes) c = static_cast<char>(random());
        const std::string clean = ToBase64(bytes);
        std::string text;
        // Lines of 1 to 90 characters put breaks both inside a block of 16 and after several whole
        // ones.
        const std::size_t line = 1 + random() % 90;
        for (std::size_t i = 0; i < clean.size(); ++i) {
            if (i > 0 && i % line == 0) text += round % 3 == 0 ? "\r\n" : "\n";
            if (random() % 200 == 0) text += round % 2 ? '*' : '\x80'; // no base64, passed over
            text += clean[i];
        }
        // `bytes` may come out empty, and then so does `text`; the remainder by a size of zero
        // must not be taken.
        const std::size_t cut = text.empty() ? 0 : random() % text.size();
        Base64Decoder decoder;
        std::string out;
        decoder.Decode(std::string_view(text).substr(0, cut), out);
        decoder.Decode(std::string_view(text).substr(cut), out);
        decoder.Finish(out);
        ASSERT_EQ(out, bytes) << "round " << round << ", lines of " << line << ", cut at " << cut;
    }
}

TEST_P(QuotedPrintable, DecodesAnySplit)
{
    ExpectDecodes(GetParam(), [] { return QuotedPrintableDecoder(); });
}

// After '=' and blanks the decoder cannot tell a soft break from plain text until something else
// arrives. The two rows of 5000 blanks end it both ways: a line end drops the '=' and all the
// blanks, a letter keeps every one of them. An '=' without two hex digits after it stays as it is,
// as in "=G1", but one at the very end counts as a soft break and goes.
INSTANTIATE_TEST_SUITE_P(
    Decoders, QuotedPrintable,
    testing::Values(DecodeCase{"SoftBreakInsideAnAddress", "write to ann@exam=\nple.org\n", "write to ann@example.org\n"},
                    DecodeCase{"SoftBreakCrLf", "ann@exam=\r\nple.org", "ann@example.org"},
                    DecodeCase{"BlanksBeforeSoftBreak", "ann@ex= \t\r\nample.org", "ann@example.org"},
                    DecodeCase{"EscapedBytes", "ann=40example.org =3D =d0=b8", "ann@example.org = \xD0\xB8"},
                    DecodeCase{"StrayEquals", "a=b =G1 =", "a=b =G1 "}, DecodeCase{"EqualsAtTheVeryEnd", "abc=", "abc"},
                    DecodeCase{"HalfEscapeAtTheEnd", "abc=4", "abc=4"},
                    DecodeCase{"LoneCrAfterEquals", "a=\rb", "ab"},
                    DecodeCase{"ManyBlanksBeforeSoftBreak", "ann@ex=" + std::string(5000, ' ') + "\nample.org", "ann@example.org"},
                    DecodeCase{"ManyBlanksThenText", "a=" + std::string(5000, '\t') + "b=41", "a=" + std::string(5000, '\t') + "bA"}, DecodeCase{"PlainText", "plain text\n", "plain text\n"}),
    ByName());

TEST_P(Utf16LeDecoding, DecodesAnySplit)
{
    ExpectDecodes(GetParam(), [] { return Utf16ToUtf8(ByteOrder::LittleEndian); });
}

// The pair 3D D8 00 DE is the units D83D and DE00: 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, four
// bytes in UTF-8. Half a pair becomes U+FFFD (EF BF BD), and at the end of the input only Finish
// can know that no second half follows. Literals are broken before "a" because a hex escape would
// otherwise take that letter as one more digit.
INSTANTIATE_TEST_SUITE_P(Decoders, Utf16LeDecoding,
                         testing::Values(DecodeCase{"Ascii", "a\0@\0b\0.\0c\0"s, "a@b.c"},
                                         DecodeCase{"Cyrillic", "\x3F\x04\x40\x04"s, "\xD0\xBF\xD1\x80"},
                                         DecodeCase{"SurrogatePair", "\x3D\xD8\x00\xDE"s, "\xF0\x9F\x98\x80"},
                                         DecodeCase{"LoneHighSurrogate", "\x3D\xD8" "a\0"s, "\xEF\xBF\xBD" "a"},
                                         DecodeCase{"LoneLowSurrogate", "\x00\xDE" "a\0"s, "\xEF\xBF\xBD" "a"},
                                         DecodeCase{"HighSurrogateAtTheEnd", "a\0\x3D\xD8"s, "a\xEF\xBF\xBD"},
                                         DecodeCase{"OddByteAtTheEndIsDropped", "a\0b"s, "a"},
                                         DecodeCase{"OneByte", "a", ""}),
                         ByName());

TEST(Decoders, Utf16BigEndian)
{
    Utf16ToUtf8 decoder(ByteOrder::BigEndian);
    std::string out;
    // The last two bytes, 04 3F, are U+043F, or D0 BF in UTF-8. Read in the other order they would
    // be U+3F04.
    decoder.Decode("\0a\0@\0b\0.\0c\x04\x3F"s, out);
    decoder.Finish(out);
    EXPECT_EQ(out, "a@b.c\xD0\xBF");
}

TEST(Decoders, EncodedWordsInHeaders)
{
    EXPECT_EQ(DecodeEncodedWords("=?utf-8?B?0JDQvdC90LA=?= <ann@example.org>"), "\xD0\x90\xD0\xBD\xD0\xBD\xD0\xB0 <ann@example.org>");
    // In the Q encoding an underscore stands for a space, and =40 for '@'.
    EXPECT_EQ(DecodeEncodedWords("=?iso-8859-1?Q?ann=40example.org_x?="), "ann@example.org x");
    // White space between two encoded words only separates them and is dropped; the space before
    // plain text stays.
    EXPECT_EQ(DecodeEncodedWords("=?utf-8?Q?a?= =?utf-8?Q?b?= c"), "ab c");
    EXPECT_EQ(DecodeEncodedWords("=?utf-8?Q?never closes ann@example.org"), "=?utf-8?Q?never closes ann@example.org");
    EXPECT_EQ(DecodeEncodedWords("=?utf-8?X?odd?= =?"), "=?utf-8?X?odd?= =?");
    EXPECT_EQ(DecodeEncodedWords("plain value"), "plain value");
    // Words that fail before a good one: each is judged on its own marks.
    EXPECT_EQ(DecodeEncodedWords("=?a =?utf-8?Q?x?="), "=?a x");
    // A blank inside the encoded text spoils the first word, so it stays as written, and so does
    // the space after it, which no longer stands between two decoded words.
    EXPECT_EQ(DecodeEncodedWords("=?u?Q?a b?= =?u?Q?c?="), "=?u?Q?a b?= c");
    EXPECT_EQ(DecodeEncodedWords("=?=?=?u?Q?d?="), "=?=?d");
}

struct SniffCase {
    const char* name;
    std::string head;
    int expected; // 0 none, 1 little endian, 2 big endian
};

class Utf16Sniffing : public testing::TestWithParam<SniffCase> {};

TEST_P(Utf16Sniffing, TellsUtf16FromOtherBytes)
{
    bool byteOrderMark = false;
    const auto order = LooksLikeUtf16(GetParam().head, byteOrderMark);
    // Folds the optional order into the numbers of the table, with 0 for no UTF-16 found.
    const int found = !order ? 0 : *order == ByteOrder::LittleEndian ? 1 : 2;
    EXPECT_EQ(found, GetParam().expected);
}

namespace {
// Turns little-endian text into big-endian. The bound is `i + 1 < size` because `size - 1` would
// wrap round for an empty text; an odd last byte stays in place.
std::string SwapPairs(std::string text)
{
    for (std::size_t i = 0; i + 1 < text.size(); i += 2) std::swap(text[i], text[i + 1]);
    return text;
}
} // namespace

INSTANTIATE_TEST_SUITE_P(
    Decoders, Utf16Sniffing,
    testing::Values(SniffCase{"LittleEndianMark", "\xFF\xFE" "a\0"s, 1}, SniffCase{"BigEndianMark", "\xFE\xFF\0a"s, 2},
                    SniffCase{"MarkAlone", "\xFF\xFE"s, 1},
                    SniffCase{"MarkThenEightBitText", "\xFF\xFE" "Contacts: ann@example.org\n"s, 0},
                    SniffCase{"BigEndianMarkThenEightBitText", "\xFE\xFF" "ann@example.org\n"s, 0},
                    SniffCase{"LittleEndianText", Utf16Le("Contacts: ann@example.org, bob@example.net\r\n"), 1},
                    SniffCase{"BigEndianText", SwapPairs(Utf16Le("Contacts: ann@example.org, bob@example.net\r\n")), 2},
                    SniffCase{"ShortText", Utf16Le("a@b.c"), 0}, SniffCase{"OneByte", "a", 0},
                    SniffCase{"EightBitText", "Contacts: ann@example.org, bob@example.net\r\n", 0},
                    SniffCase{"NulPadding", std::string(64, '\0'), 0},
                    SniffCase{"SixteenBitNumbers", "\x01\0\x02\0\x03\0\x04\0\x05\0\x06\0\x07\0\x08\0\x09\0"s, 0}),
    ByName());

TEST(Decoders, BinariesAreNotTakenForUtf16)
{
    std::mt19937 random(7);
    for (int round = 0; round < 2000; ++round) {
        std::string bytes(512, '\0');
        // Odd rounds draw from all 256 values, even ones from 0 to 7 only, which makes zero bytes
        // frequent.
        for (char& c : bytes) c = static_cast<char>(random() % (round % 2 ? 256 : 8)); // dense and sparse
        bool byteOrderMark = false;
        // Random bytes may happen to begin with a byte order mark, so only an answer given without
        // one counts as wrong.
        EXPECT_FALSE(LooksLikeUtf16(bytes, byteOrderMark) && !byteOrderMark) << round;
    }
    for (const char* path : {"/bin/sh", "/bin/ls", "/usr/lib/os-release"}) {
        std::ifstream in(path, std::ios::binary);
        std::string head(4096, '\0');
        in.read(head.data(), static_cast<std::streamsize>(head.size()));
        // Cut to what was read, so that the NULs of the buffer are not judged as part of a short
        // file. A path that cannot be opened gives an empty head.
        head.resize(static_cast<std::size_t>(in.gcount()));
        bool byteOrderMark = false;
        EXPECT_FALSE(LooksLikeUtf16(head, byteOrderMark)) << path;
    }
}

namespace {
// `length` bytes of 8-bit text, `white` of them white space, spread evenly.
std::string EightBit(std::size_t length, std::size_t white, char space = ' ')
{
    std::string text(length, 'x');
    // For 256 bytes with 16 white, the blanks fall at 0, 16, 32 and so on to 240. With `white` at
    // 0 the loop does not run, so nothing is divided by zero.
    for (std::size_t i = 0; i < white; ++i) text[(i * length) / white] = space;
    return text;
}

struct TurnCase {
    const char* name;
    std::string tail; // after a head in UTF-16
    std::size_t plainFrom; // where the 8-bit text starts in it; npos: read all as UTF-16
};

class Utf16TurningPlain : public testing::TestWithParam<TurnCase> {};
} // namespace

// A UTF-16 file turns 8-bit text at the first 256 bytes of text, one in 16
// of them white space, wherever the blocks it comes in part.
TEST_P(Utf16TurningPlain, AtTheFirstStretchOfEightBitText)
{
    // The head is 17 characters, 34 bytes, so the tail starts on a whole UTF-16 unit.
    const std::string bytes = Utf16Le("a head in UTF-16\n") + GetParam().tail;
    // The pieces go from single bytes to the whole input at once, with sizes that do and do not
    // divide the 256-byte stretch, so the turn falls at many places within a block.
    for (const std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{16}, std::size_t{17}, std::size_t{255},
                                    bytes.size()}) {
        RecordingSink sink;
        Utf16Decoder decoder(ByteOrder::LittleEndian, false, "f", sink);
        for (std::size_t at = 0; at < bytes.size(); at += piece) decoder.Push(std::string_view(bytes).substr(at, piece));
        decoder.Finish();
        if (GetParam().plainFrom == std::string::npos) {
            // One text means the decoder never turned; a turn ends the UTF-16 text and begins a
            // second one.
            EXPECT_EQ(sink.texts.size(), 1u) << piece;
            continue;
        }
        ASSERT_EQ(sink.texts.size(), 2u) << piece;
        // The stretch is known only when its 256th byte arrives, yet the plain text must start
        // with its first byte, so nothing of it may be lost to the UTF-16 text.
        EXPECT_EQ(sink.texts[1].second, GetParam().tail.substr(GetParam().plainFrom)) << piece;
    }
}

// A byte that is no text starts the count again: after 100 bytes and "\x01" the stretch begins at
// 101. In "AfterAHighByte" the first 300 bytes are long enough but have only 10 blanks, so the
// text starts after the high byte, at 301. In "SpacesComeLate" the first 256 bytes are 240 letters
// and 16 blanks, just enough to start at 0.
INSTANTIATE_TEST_SUITE_P(
    Decoders, Utf16TurningPlain,
    testing::Values(TurnCase{"ExactlyAStretch", EightBit(256, 16), 0},
                    TurnCase{"OneByteShort", EightBit(255, 16), std::string::npos},
                    TurnCase{"OneSpaceTooFew", EightBit(256, 15), std::string::npos},
                    TurnCase{"TabsCountAsSpaces", EightBit(256, 16, '\t'), 0},
                    TurnCase{"LineBreaksCountAsSpaces", EightBit(256, 16, '\n'), 0},
                    TurnCase{"AfterAByteOfNoText", EightBit(100, 10) + "\x01" + EightBit(256, 16), 101},
                    TurnCase{"AfterAHighByte", EightBit(300, 10) + "\xC3" + EightBit(256, 16), 301},
                    TurnCase{"SpacesComeLate", std::string(240, 'x') + std::string(40, ' '), 0},
                    TurnCase{"LongRunWithoutSpaces", std::string(5000, 'x'), std::string::npos},
                    TurnCase{"Utf16All", Utf16Le(EightBit(600, 60)), std::string::npos}),
    ByName());
