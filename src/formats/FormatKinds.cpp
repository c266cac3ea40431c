#include "formats/FormatKinds.h"

#include "formats/ArchiveReader.h"
#include "formats/OleReader.h"
#include "formats/PdfReader.h"

namespace vorlix::formats {

namespace {
std::unique_ptr<ByteSink> OpenArchive(std::string_view head, const std::string& name, TextSink& sink,
                                      const FileKinds& kinds, int depth)
{
    if (!LooksLikeArchive(head)) return nullptr;
    if (depth > FileKinds::kMaxDepth) {
        sink.Skipped(SkipReason::TooDeep);
        return MakeDiscardingReader();
    }
    return MakeArchiveReader(head, name, sink, kinds, depth);
}

std::unique_ptr<ByteSink> OpenPdf(std::string_view head, const std::string& name, TextSink& sink, const FileKinds&,
                                  int)
{
    return LooksLikePdf(head) ? MakePdfReader(name, sink) : nullptr;
}

FileKinds MakeAllFileKinds()
{
    FileKinds kinds = CoreFileKinds();
    kinds.Add(OpenArchive);
    kinds.Add(OpenPdf);
    kinds.Add([](std::string_view head, const std::string& name, TextSink& sink, const FileKinds&,
                 int) -> std::unique_ptr<ByteSink> { return LooksLikeOle(head) ? MakeOleReader(name, sink) : nullptr; });
    return kinds;
}
} // namespace

const FileKinds& AllFileKinds()
{
    static const FileKinds kinds = MakeAllFileKinds();
    return kinds;
}

} // namespace vorlix::formats
