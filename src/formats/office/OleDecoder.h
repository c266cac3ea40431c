#pragma once

#include "core/decode/DeepRead.h"

#include <memory>
#include <string>
#include <string_view>

namespace vorlix::formats {

// A legacy Office or Outlook file (.doc, .xls, .ppt, .msg): an OLE2 compound file.
Bid OleBid(std::string_view head);

// Reads every stream of a compound file through libgsf, each both as 8-bit
// text and as UTF-16LE (the two ways these files store their text), as
// "file › stream" and "file › stream (UTF-16)". The file needs reading out
// of order, so its bytes go to a temporary file first.
// `original`: the file's descriptor when it lies whole on disk (no copy is
// made then), else -1.
std::unique_ptr<Decoder> MakeOleDecoder(std::string name, TextSink& sink, int original = -1);

} // namespace vorlix::formats
