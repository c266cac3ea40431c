// Any bytes read as an office document's XML part, split anywhere: never a
// crash, a hang or an unbalanced text, whatever the parser makes of them.
#include "WorkBound.h"
#include "RecordingSink.h"
#include "formats/office/XmlTextDecoder.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const WorkBound bound(size);
    if (size < 1) return 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::size_t cut = data[0] % (bytes.size() + 1);
    RecordingSink sink;
    auto reader = vorlix::formats::MakeXmlTextDecoder("word/document.xml", sink);
    if (reader->Push(bytes.substr(0, cut)) != vorlix::Flow::Continue) std::abort();
    if (reader->Push(bytes.substr(cut)) != vorlix::Flow::Continue) std::abort();
    if (reader->Finish() != vorlix::Flow::Continue) std::abort();
    if (sink.texts.size() != 1 || sink.texts[0].first != "word/document.xml") std::abort();
    return 0;
}
