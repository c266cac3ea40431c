#include "formats/base/SpoolFile.h"

#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace vorlix::formats {

// The file is opened again through /proc, for an offset of its own.
SpoolFile::SpoolFile(int original)
{
    if (original >= 0) {
        const std::string path = "/proc/self/fd/" + std::to_string(original);
        FFd = UniqueFd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
        FOriginal = FFd.Valid();
    }
    if (!FOriginal) FFd = MakeTemporaryFile();
}

Flow SpoolFile::Keep(std::string_view bytes, TextSink& sink)
{
    if (FOriginal) return Flow::Continue;
    const Flow flow = sink.Spend(bytes.size());
    if (flow == Flow::Continue && FFd.Valid() && !WriteAll(FFd.Get(), bytes)) FFd.Close();
    return flow;
}

int SpoolFile::Rewound()
{
    if (!FFd.Valid() || ::lseek(FFd.Get(), 0, SEEK_SET) != 0) return -1;
    return FFd.Get();
}

} // namespace vorlix::formats
