#include "core/decode/MailParts.h"

#include "core/base/AsciiText.h"

#include <algorithm>

namespace vorlix {

namespace {
constexpr std::string_view kBlanks = " \t\r\n";

// The value's first token, before any ';'.
std::string MainValue(std::string_view value)
{
    return LowerAscii(Trim(value.substr(0, value.find(';')), kBlanks));
}

// RFC 2231 gives `filename*=utf-8''name`: the part after the second quote.
std::string WithoutCharsetPrefix(std::string value)
{
    const std::size_t quotes = value.find("''");
    return quotes == std::string::npos ? value : value.substr(quotes + 2);
}
} // namespace

std::string HeaderParameter(std::string_view value, std::string_view name)
{
    std::size_t pos = value.find(';');
    while (pos != std::string_view::npos) {
        const std::size_t equals = value.find('=', pos);
        if (equals == std::string_view::npos) return {};
        const std::string_view key = Trim(value.substr(pos + 1, equals - pos - 1), kBlanks);
        std::size_t end;
        std::string parameter;
        if (equals + 1 < value.size() && value[equals + 1] == '"') {
            end = value.find('"', equals + 2);
            parameter = std::string(value.substr(equals + 2, end == std::string_view::npos ? end : end - equals - 2));
            end = end == std::string_view::npos ? end : value.find(';', end);
        } else {
            end = value.find(';', equals);
            parameter = std::string(Trim(value.substr(equals + 1, end == std::string_view::npos ? end : end - equals - 1), kBlanks));
        }
        if (EqualIgnoringCase(key, name)) return parameter;
        if (key.size() == name.size() + 1 && key.back() == '*' && StartsWithIgnoringCase(key, name)) {
            return WithoutCharsetPrefix(parameter);
        }
        pos = end;
    }
    return {};
}

void PartHeaders::Field(std::string_view field)
{
    const std::size_t colon = field.find(':');
    if (colon == std::string_view::npos) return;
    const std::string_view name = Trim(field.substr(0, colon), kBlanks);
    const std::string_view value = field.substr(colon + 1);
    if (EqualIgnoringCase(name, "content-type")) {
        type = MainValue(value);
        boundary = HeaderParameter(value, "boundary");
        charset = LowerAscii(HeaderParameter(value, "charset"));
        if (fileName.empty()) fileName = DecodeEncodedWords(HeaderParameter(value, "name"));
    } else if (EqualIgnoringCase(name, "content-transfer-encoding")) {
        transferEncoding = MainValue(value);
    } else if (EqualIgnoringCase(name, "content-disposition")) {
        attachment = MainValue(value) == "attachment";
        const std::string file = DecodeEncodedWords(HeaderParameter(value, "filename"));
        if (!file.empty()) fileName = file;
    }
}

bool PartHeaders::Inline() const
{
    // A file name alone is enough to make a text part read as a file, even without an attachment
    // disposition.
    return !attachment && fileName.empty() && (type.starts_with("text/") || type.empty());
}

bool PartHeaders::Media() const
{
    return type.starts_with("image/") || type.starts_with("audio/") || type.starts_with("video/");
}

// The comparison is exact, so the encoding must arrive trimmed and in lower case, as Field stores
// it.
BodyDecoder::BodyDecoder(std::string_view transferEncoding)
    : FKind(transferEncoding == "base64"             ? Kind::Base64
            : transferEncoding == "quoted-printable" ? Kind::QuotedPrintable
                                                     : Kind::Identity)
{
}

void BodyDecoder::Decode(std::string_view text, std::string& out)
{
    switch (FKind) {
    case Kind::Identity:
        out.append(text);
        break;
    case Kind::Base64:
        FBase64.Decode(text, out);
        break;
    case Kind::QuotedPrintable:
        FQuoted.Decode(text, out);
        break;
    }
}

void BodyDecoder::Finish(std::string& out)
{
    // Identity passes each piece straight through in Decode, so it has nothing left to finish.
    if (FKind == Kind::Base64) FBase64.Finish(out);
    if (FKind == Kind::QuotedPrintable) FQuoted.Finish(out);
}

} // namespace vorlix
