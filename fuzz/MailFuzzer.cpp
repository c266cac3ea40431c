// Any bytes read as mail, in pieces of any sizes, give the same texts as
// read whole, never an unbalanced text, and never a crash or a hang.
#include "WorkBound.h"
#include "RecordingSink.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const WorkBound bound(size);
    if (size < 3) return 0;
    const std::vector<std::size_t> pieces{1u + data[0] % 64u, 1u + data[1], 1u + data[2] % 7u};
    // Every input is read as a message, whatever its first bytes.
    const std::string bytes = "From: fuzz@example.org\n" + std::string(reinterpret_cast<const char*>(data) + 3, size - 3);
    const RecordingSink::Texts whole = DeepTexts(bytes);
    if (DeepTexts(bytes, pieces) != whole) std::abort();
    for (const auto& text : whole) {
        if (text.first.starts_with('<')) std::abort(); // begun twice, ended twice or never begun
    }
    return 0;
}
