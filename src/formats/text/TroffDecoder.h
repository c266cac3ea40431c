#pragma once

#include "core/decode/DeepRead.h"

#include <memory>
#include <string>
#include <string_view>

namespace vorlix::formats {

// A manual page's troff source: it starts with a comment (.\" or '\") or a
// title request (.TH, .Dd), after any blank lines or lone backslashes.
Bid TroffBid(std::string_view head);

// Reads troff source as a text file, with the escapes that stand for the
// characters of an address read as those characters (\- and \(hy a hyphen,
// \(at an '@', \& nothing, \e a backslash) and font changes (\fB, \f(CW,
// \f[I]) read as nothing, so that "\fBtest\-user@example.com\fR" gives the
// address whole. A comment (\" or \# to the line's end) gives nothing.
// Requests, macros and every other escape stay as they are.
std::unique_ptr<Decoder> MakeTroffDecoder(std::string name, TextSink& sink);

} // namespace vorlix::formats
