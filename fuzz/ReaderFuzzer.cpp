// Any file's bytes, read in blocks of any sizes, give the candidates that a
// whole, byte-by-byte reading of its lines gives.
#include "WorkBound.h"
#include "ReferenceLines.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const WorkBound bound(size);
    if (size < 3) return 0;
    const std::vector<std::size_t> blocks{1u + data[0] % 64u, 1u + data[1], 1u + data[2] % 7u};
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 3, size - 3);
    if (FilteredCandidates(bytes, blocks) != CandidatesOfLines(bytes)) std::abort();
    return 0;
}
