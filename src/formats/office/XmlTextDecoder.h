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

} // namespace vorlix::formats
