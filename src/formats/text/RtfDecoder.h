#pragma once

#include "core/decode/DeepRead.h"

#include <memory>
#include <string>
#include <string_view>

namespace vorlix::formats {

// A Rich Text Format document: it starts with "{\rtf".
Bid RtfBid(std::string_view head);

// Reads RTF as a person sees it: control words and braces are formatting,
// so an address split by a change of font is found whole; \'xx escapes are
// bytes of the document's code page and \uN escapes Unicode characters,
// both read as the characters they stand for; paragraphs, cells, tabs and
// lines end a text, as do destinations (headers, footnotes, document
// properties, a field's code such as HYPERLINK "mailto:..."), each of which
// is read as a text of its own. \bin data is passed over.
std::unique_ptr<Decoder> MakeRtfDecoder(std::string name, TextSink& sink);

} // namespace vorlix::formats
