/*
 * Keeps a file's bytes for reading again, either by reopening the original or by copying what Keep
 * is given.
 */
#include "formats/base/SpoolFile.h"

#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace vorlix::formats {

// The file is opened again through /proc, for an offset of its own.
SpoolFile::SpoolFile(int original)
{
    if (original < 0) return;
    const std::string path = "/proc/self/fd/" + std::to_string(original);
    FOriginalFd = UniqueFd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    // When the reopening fails, this stays false and the bytes are copied instead.
    FOriginal = FOriginalFd.Valid();
}

Flow SpoolFile::Keep(std::string_view bytes, TextSink& sink)
{
    if (FOriginal) return Flow::Continue;
    // Charged first: bytes the sink does not agree to are not copied.
    const Flow flow = sink.Spend(bytes.size());
    if (flow == Flow::Continue) FCopy.Keep(bytes);
    return flow;
}

int SpoolFile::Rewound()
{
    if (!FOriginal) return FCopy.InFile();
    return ::lseek(FOriginalFd.Get(), 0, SEEK_SET) == 0 ? FOriginalFd.Get() : -1;
}

} // namespace vorlix::formats
