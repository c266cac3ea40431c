#pragma once

#include "core/decode/DeepRead.h"

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

namespace vorlix::formats {

// Whether `head` starts an uncompressed tar in the POSIX or GNU layout.
bool StartsUncompressedTar(std::string_view head);

// Cuts an uncompressed tar of `size` bytes, open at `fd`, into pieces of
// about `pieceBytes` each: a piece ends where the first entry whose headers
// start at or after its share of bytes starts, so that each piece is a tar
// of whole entries that reads on its own as within the whole. Empty (read
// it whole) when it is no tar that libarchive reads to its end, when a
// global header sets what every later entry inherits, or when it holds an
// office document's parts (whose first marks change how later ones read).
// The descriptor's own offset is left alone. Empty too once `goOn`, asked
// before each entry, says no.
std::vector<FilePiece> TarPieces(int fd, std::uint64_t size, std::uint64_t pieceBytes,
                                 const std::function<bool()>& goOn);

} // namespace vorlix::formats
