// Any bytes read as a legacy Office (OLE2) file: never a crash, a hang or an
// unbalanced text; a file the directory check turns away is counted as damaged.
#include "WorkBound.h"
#include "RecordingSink.h"
#include "formats/office/OleDecoder.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const WorkBound bound(size);
    RecordingSink sink;
    auto reader = vorlix::formats::MakeOleDecoder("f.doc", sink);
    if (reader->Push(std::string_view(reinterpret_cast<const char*>(data), size)) != vorlix::Flow::Continue) std::abort();
    if (reader->Finish() != vorlix::Flow::Continue) std::abort();
    for (const auto& text : sink.texts) {
        if (text.first.starts_with('<')) std::abort(); // begun twice, ended twice or never begun
    }
    return 0;
}
