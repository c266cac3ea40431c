#include "formats/FormatKinds.h"

#include "formats/archive/ArchiveReader.h"
#include "formats/office/OleReader.h"
#include "formats/pdf/PdfReader.h"
#include "formats/text/RtfReader.h"
#include "formats/text/TroffReader.h"

namespace vorlix::formats {

namespace {
FileKinds MakeAllFileKinds()
{
    FileKinds kinds = CoreFileKinds();
    kinds.Add({ArchiveBid, MakeArchiveReader, true, true});
    // A file on disk itself is read again from there, not copied aside.
    kinds.Add({PdfBid, [](std::string_view, const std::string& name, TextSink& sink, const FileKinds&, int depth) {
                   return MakePdfReader(name, sink, {}, depth == 0 ? sink.FileOnDisk() : -1);
               }});
    kinds.Add({OleBid, [](std::string_view, const std::string& name, TextSink& sink, const FileKinds&, int depth) {
                   return MakeOleReader(name, sink, depth == 0 ? sink.FileOnDisk() : -1);
               }});
    kinds.Add({RtfBid, [](std::string_view, const std::string& name, TextSink& sink, const FileKinds&, int) {
                   return MakeRtfReader(name, sink);
               }});
    kinds.Add({TroffBid, [](std::string_view, const std::string& name, TextSink& sink, const FileKinds&, int) {
                   return MakeTroffReader(name, sink);
               }});
    return kinds;
}
} // namespace

const FileKinds& AllFileKinds()
{
    static const FileKinds kinds = MakeAllFileKinds();
    return kinds;
}

} // namespace vorlix::formats
