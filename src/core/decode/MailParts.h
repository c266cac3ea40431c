#pragma once

#include "core/decode/TransferEncodings.h"

#include <string>
#include <string_view>

namespace vorlix {

// What the header fields of a message or a body part say about its body.
struct PartHeaders {
    std::string type = "text/plain"; // lower case
    std::string boundary;
    std::string charset;             // lower case
    std::string transferEncoding;    // lower case
    std::string fileName;            // from Content-Disposition or Content-Type's name
    bool attachment = false;         // Content-Disposition: attachment

    // Takes in one unfolded header field.
    void Field(std::string_view field);
    bool Multipart() const { return type.starts_with("multipart/") && !boundary.empty(); }
    // A body a mail reader shows in place, as opposed to one read as a file.
    bool Inline() const;
    // Pictures, sound and video hold no text to read.
    bool Media() const;
    bool Utf16() const { return charset.starts_with("utf-16"); }
};

// The value of parameter `name` in a header value such as
// `text/plain; charset="utf-8"`; empty when absent.
std::string HeaderParameter(std::string_view value, std::string_view name);

// Decodes a body by its Content-Transfer-Encoding; 7bit, 8bit, binary and
// anything unknown pass as they are.
class BodyDecoder {
public:
    explicit BodyDecoder(std::string_view transferEncoding);
    void Decode(std::string_view text, std::string& out);
    void Finish(std::string& out);

private:
    enum class Kind { Identity, Base64, QuotedPrintable } FKind;
    Base64Decoder FBase64;
    QuotedPrintableDecoder FQuoted;
};

} // namespace vorlix
