// Any bytes read as RTF, as a manual page or as a legacy Excel workbook
// stream, split anywhere: the same text as read whole, texts balanced, and
// work in proportion to the input.
#include "WorkBound.h"
#include "RecordingSink.h"
#include "formats/text/RtfDecoder.h"
#include "formats/text/TroffDecoder.h"
#include "formats/office/WorkbookText.h"

#include <cstdint>
#include <cstdlib>

namespace {
RecordingSink::Texts Read(int kind, std::string_view bytes, std::size_t cut)
{
    RecordingSink sink;
    auto reader = kind == 0 ? vorlix::formats::MakeRtfDecoder("f.rtf", sink) : vorlix::formats::MakeTroffDecoder("f.1", sink);
    if (reader->Push(bytes.substr(0, cut)) != vorlix::Flow::Continue) std::abort();
    if (reader->Push(bytes.substr(cut)) != vorlix::Flow::Continue) std::abort();
    if (reader->Finish() != vorlix::Flow::Continue) std::abort();
    for (auto& text : sink.texts) {
        if (text.first.starts_with('<')) std::abort(); // begun twice, ended twice or never begun
        // A text file's line break may come as CR LF or LF, depending on where a block ends.
        std::erase(text.second, '\r');
    }
    return sink.texts;
}

std::string Workbook(std::string_view bytes, std::size_t cut)
{
    std::string text;
    vorlix::formats::WorkbookText workbook;
    workbook.Push(bytes.substr(0, cut), text);
    workbook.Push(bytes.substr(cut), text);
    workbook.Finish(text);
    return text;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const WorkBound bound(size);
    if (size < 2) return 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 2, size - 2);
    const std::size_t cut = data[1] % (bytes.size() + 1);
    const int kind = data[0] % 3;
    if (kind < 2) {
        if (Read(kind, bytes, cut) != Read(kind, bytes, bytes.size())) std::abort();
    } else if (Workbook(bytes, cut) != Workbook(bytes, bytes.size())) {
        std::abort();
    }
    return 0;
}
