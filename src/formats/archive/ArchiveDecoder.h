#pragma once

#include "core/decode/DeepRead.h"

#include <memory>
#include <string>
#include <string_view>

namespace vorlix::formats {

// How sure the first bytes are of an archive or a compressed file that
// libarchive reads here (zip, tar, 7z, rar, cab, lha, cpio, xar; gzip, bzip2,
// xz, zstd, lz4, compress, lzip, lzma, lzop).
Bid ArchiveBid(std::string_view head);

// Reads an archive's regular entries in archive order through libarchive, on
// a thread of its own that feeds the reading thread through bounded queues.
// Each entry is read by its own kind, chosen once by its head, as "archive ›
// path/in/archive"; in an office document (one that lists its parts in
// "[Content_Types].xml" or names its "mimetype"), the XML parts bid for the
// XML text reader too. Links, devices and folders are
// never followed or written anywhere; encrypted entries are passed over, and
// at damage the archive ends, keeping what was read before it. A zip (read
// by its central directory) and a 7z, told by `head`, must be read out of
// order: on disk, the file itself is read again from there, and the reader
// says it needs no more bytes; inside another file they are first spooled
// to a temporary file. An uncompressed tar on disk is read from the file by
// the reading thread itself, with no archive thread.
// Whether an archive's entry of this path marks it as an office document's
// parts: from there on, pictures are passed over and XML parts read as text.
bool MarksOfficeDocument(std::string_view path);

std::unique_ptr<Decoder> MakeArchiveDecoder(std::string_view head, std::string name, TextSink& sink,
                                            const FileKinds& kinds, int depth);

// Reads the piece of a tar on disk, open at `fd`, that TarPieces() cut, as
// the tar's entries it holds, on the reading thread itself.
std::unique_ptr<Decoder> MakeTarPieceDecoder(int fd, const FilePiece& piece, std::string name, TextSink& sink,
                                             const FileKinds& kinds);

} // namespace vorlix::formats
