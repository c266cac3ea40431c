#include "formats/FormatKinds.h"

#include "formats/ArchiveReader.h"
#include "formats/OleReader.h"
#include "formats/PdfReader.h"

namespace vorlix::formats {

namespace {
FileKinds MakeAllFileKinds()
{
    FileKinds kinds = CoreFileKinds();
    kinds.Add({ArchiveBid, MakeArchiveReader, true});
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
