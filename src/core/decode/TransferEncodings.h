#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vorlix {

// Base64 in blocks of any size. Characters outside the alphabet (line
// breaks, blanks, garbage) are passed over; '=' ends a group, and a group
// left incomplete gives the whole bytes it holds.
class Base64Decoder {
public:
    void Decode(std::string_view text, std::string& out);
    void Finish(std::string& out);

private:
    char* FinishGroup(char* write);

    std::uint32_t FBits = 0;
    int FCount = 0; // sextets held in FBits
};

// Quoted-printable in blocks of any size: "=XX" becomes its byte, "=" at the
// end of a line (a soft break) joins the line to the next, and anything else,
// a stray "=" included, stays as it is.
class QuotedPrintableDecoder {
public:
    void Decode(std::string_view text, std::string& out);
    void Finish(std::string& out);

private:
    std::string FHeld; // an "=" and what followed it so far
    bool FHeldBlanksOnly = false; // nothing but blanks followed it so far
};

// A header value with its RFC 2047 encoded words ("=?charset?B?...?=" and
// "=?charset?Q?...?=") decoded to their bytes; blanks between two encoded
// words go, as the standard says. A word that does not close stays as it is.
std::string DecodeEncodedWords(std::string_view value);

} // namespace vorlix
