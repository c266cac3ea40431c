#pragma once

#include "core/decode/DeepRead.h"

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

namespace vorlix {

// Cuts a mailbox into pieces of about `pieceBytes` each: a piece ends where
// the first message that starts at or after its share of bytes starts. A
// message starts, as MailDecoder reads a mailbox, at a "From " line no longer
// than MailDecoder::kMaxLine with its break, after a blank line or at the
// file's start. One piece (the whole) when no such cut is found.
std::vector<FilePiece> MailboxPieces(std::string_view box, std::uint64_t pieceBytes);

// The same, for a mailbox of `size` bytes open at `fd`, handing each piece
// but the last to `found` as soon as its end is known, a stretch of the
// file at a time, and returning the rest. Empty once `goOn`, asked before
// each stretch, or `found` says no, and when the file could not be read (it
// shrank while being cut, say) before a piece was handed on; once one was,
// the rest of the file is the last piece.
std::vector<FilePiece> MailboxPiecesOnDisk(int fd, std::uint64_t size, std::uint64_t pieceBytes,
                                           const std::function<bool()>& goOn, const FileKind::PieceFound& found);

} // namespace vorlix
