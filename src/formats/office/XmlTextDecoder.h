#pragma once

#include "core/decode/DeepRead.h"

#include <memory>
#include <string>

namespace vorlix::formats {

// The text of an XML part of an office document (or any XML), through
// libxml2's push parser: text runs joined within a paragraph or cell, so an
// address split across formatting runs is found whole; paragraphs, cells,
// breaks and tabs separated; attribute values that hold an '@' (mailto:
// link targets, xlink:href) added after their paragraph.
std::unique_ptr<Decoder> MakeXmlTextDecoder(std::string name, TextSink& sink);

// How sure a head is of XML: sure with an XML declaration (in UTF-8 or
// UTF-16, after a byte-order mark), likely for a first tag that declares a
// namespace.
Bid XmlBid(std::string_view head);

// The XML parts of an office document, read by the XML text reader. It bids
// inside office documents only: XML and HTML elsewhere are read as the text
// they are, markup and all, never with their character references resolved.
const FileKind& OfficePartKind();

} // namespace vorlix::formats
