#include "formats/FormatKinds.h"

#include "formats/ArchiveReader.h"
#include "formats/OleReader.h"
#include "formats/PdfReader.h"

namespace vorlix::formats {

namespace {
std::unique_ptr<Decoder> OpenArchive(std::string_view head, const std::string& name, TextSink& sink,
                                     const FileKinds& kinds, int depth)
{
    if (depth > FileKinds::kMaxDepth) {
        sink.Skipped(SkipReason::TooDeep);
        return MakeDiscardingReader();
    }
    return MakeArchiveReader(head, name, sink, kinds, depth);
}

FileKinds MakeAllFileKinds()
{
    FileKinds kinds = CoreFileKinds();
    kinds.Add({ArchiveBid, OpenArchive});
    kinds.Add({PdfBid, [](std::string_view, const std::string& name, TextSink& sink, const FileKinds&, int) {
                   return MakePdfReader(name, sink);
               }});
    kinds.Add({OleBid, [](std::string_view, const std::string& name, TextSink& sink, const FileKinds&, int) {
                   return MakeOleReader(name, sink);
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
