/*
 * Makes a temporary file that has no name, appends to it, and hands out its descriptor at the
 * start; a closed descriptor stands for lost bytes.
 */
#include "formats/TemporaryFile.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace vorlix::formats {

namespace {
UniqueFd MakeTemporaryFile()
{
    const char* folder = std::getenv("TMPDIR");
    const std::string where = folder && *folder ? folder : "/tmp";
    // Not every file system supports O_TMPFILE; the fallback makes a named file and unlinks it at
    // once, so only the descriptor keeps it alive.
    UniqueFd fd(::open(where.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
    if (fd.Valid()) return fd;
    std::string pattern = where + "/vorlix-XXXXXX";
    fd = UniqueFd(::mkostemp(pattern.data(), O_CLOEXEC));
    if (fd.Valid()) ::unlink(pattern.c_str());
    return fd;
}

bool WriteAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        // A write may take only part of the bytes: the next round writes the rest.
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}
} // namespace

SpoolFile::SpoolFile()
    : FFd(MakeTemporaryFile())
{
}

void SpoolFile::Append(std::string_view bytes)
{
    if (FFd.Valid() && !WriteAll(FFd.Get(), bytes)) FFd.Close();
}

int SpoolFile::Rewound()
{
    if (!FFd.Valid() || ::lseek(FFd.Get(), 0, SEEK_SET) != 0) return -1;
    return FFd.Get();
}

} // namespace vorlix::formats
