#include "formats/FormatKinds.h"

#include "formats/archive/ArchiveDecoder.h"
#include "formats/archive/TarPieces.h"
#include "formats/office/OleDecoder.h"
#include "formats/pdf/PdfDecoder.h"
#include "formats/text/RtfDecoder.h"
#include "formats/text/TroffDecoder.h"

namespace vorlix::formats {

namespace {
FileKinds MakeAllFileKinds()
{
    FileKinds kinds = CoreFileKinds();
    // A large tar is read by several readers, each a piece of whole entries.
    // Its pieces are handed on only once the whole tar is cut: a tar that
    // turns out not to be cut is read whole.
    kinds.Add({ArchiveBid, MakeArchiveDecoder, true, true,
               [](std::string_view head, int fd, std::uint64_t size, std::uint64_t pieceBytes,
                  const std::function<bool()>& goOn, const FileKind::PieceFound&) {
                   return StartsUncompressedTar(head) ? TarPieces(fd, size, pieceBytes, goOn) : std::vector<FilePiece>{};
               },
               [](const FilePiece& piece, int fd, const std::string& name, TextSink& sink, const FileKinds& all) {
                   return MakeTarPieceDecoder(fd, piece, name, sink, all);
               }});
    // A file on disk itself is read again from there, not copied aside.
    kinds.Add({PdfBid, [](std::string_view, const std::string& name, TextSink& sink, const FileKinds&, int depth) {
                   return MakePdfDecoder(name, sink, {}, depth == 0 ? sink.FileOnDisk() : -1);
               }});
    kinds.Add({OleBid, [](std::string_view, const std::string& name, TextSink& sink, const FileKinds&, int depth) {
                   return MakeOleDecoder(name, sink, depth == 0 ? sink.FileOnDisk() : -1);
               }});
    kinds.Add({RtfBid, [](std::string_view, const std::string& name, TextSink& sink, const FileKinds&, int) {
                   return MakeRtfDecoder(name, sink);
               }});
    kinds.Add({TroffBid, [](std::string_view, const std::string& name, TextSink& sink, const FileKinds&, int) {
                   return MakeTroffDecoder(name, sink);
               }});
    return kinds;
}
} // namespace

const FileKinds& AllFileKinds()
{
    // Threads that make the first call together wait for one construction.
    static const FileKinds kinds = MakeAllFileKinds();
    return kinds;
}

} // namespace vorlix::formats
