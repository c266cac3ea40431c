#include "core/base/FileSystem.h"

#include <cerrno>
#include <dirent.h>
#include <sys/resource.h>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace vorlix {

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept
{
    if (this != &other) {
        Close();
        FFd = other.Release();
    }
    return *this;
}

UniqueFd::~UniqueFd()
{
    Close();
}

int UniqueFd::Release()
{
    const int fd = FFd;
    FFd = -1;
    return fd;
}

bool UniqueFd::Close()
{
    if (FFd < 0) return true;
    // Gives the number up before closing, so that a failed close is not tried again on a number
    // the system may have reused.
    const int fd = Release();
    return ::close(fd) == 0;
}

namespace {
// Walks down a long path folder by folder, each step short enough for openat.
UniqueFd OpenStepwise(const std::string& path, int flags, int mode)
{
    std::size_t pos = 0;
    UniqueFd dir(::open(path.starts_with('/') ? "/" : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.Valid()) return dir;
    for (;;) {
        while (pos < path.size() && path[pos] == '/') ++pos;
        const std::size_t slash = path.find('/', pos);
        const std::string part = path.substr(pos, slash == std::string::npos ? std::string::npos : slash - pos);
        // Trailing slashes do not make another step: in "a/b//" the part "b" is already the last
        // and is opened with the caller's flags.
        const bool last = slash == std::string::npos || path.find_first_not_of('/', slash) == std::string::npos;
        if (last) return UniqueFd(::openat(dir.Get(), part.empty() ? "." : part.c_str(), flags, mode));
        UniqueFd next(::openat(dir.Get(), part.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!next.Valid()) return next;
        // Closes the folder just left, so the walk holds at most two descriptors however deep the
        // path.
        dir = std::move(next);
        pos = slash;
    }
}
} // namespace

UniqueFd OpenPath(const std::string& path, int flags, int mode)
{
    UniqueFd fd(::open(path.c_str(), flags | O_CLOEXEC, mode));
    if (!fd.Valid() && errno == ENAMETOOLONG) return OpenStepwise(path, flags | O_CLOEXEC, mode);
    return fd;
}

std::string BaseName(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

UniqueFd MakeTemporaryFile()
{
    const char* folder = std::getenv("TMPDIR");
    const std::string where = folder && *folder ? folder : "/tmp";
    UniqueFd fd(::open(where.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
    if (fd.Valid()) return fd;
    // Not every file system supports O_TMPFILE. The fallback makes a named file and unlinks it at
    // once; mkostemp writes the chosen name into `pattern`, which unlink then uses.
    std::string pattern = where + "/vorlix-XXXXXX";
    fd = UniqueFd(::mkostemp(pattern.data(), O_CLOEXEC));
    if (fd.Valid()) ::unlink(pattern.c_str());
    return fd;
}

bool WriteAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        // A write that takes nothing counts as a failure, or the loop might not end.
        if (written <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

FileText ReadWholeFile(const std::string& path, std::size_t most)
{
    UniqueFd fd = OpenPath(path, O_RDONLY);
    if (!fd.Valid()) return {{}, errno};
    return ReadAll(fd.Get(), most);
}

FileText ReadStandardInput(std::size_t most)
{
    return ReadAll(STDIN_FILENO, most);
}

bool ReadableNow(int fd)
{
    pollfd watched{fd, POLLIN, 0};
    return ::poll(&watched, 1, 0) != 0;
}

namespace {
// The descriptors open now, by the entries of /proc/self/fd (less the one
// listing them); when that cannot be listed, half the limit is taken as used.
std::size_t OpenDescriptors(std::size_t limit)
{
    DIR* listing = ::opendir("/proc/self/fd");
    if (listing == nullptr) return limit / 2;
    std::size_t entries = 0;
    while (const dirent* entry = ::readdir(listing)) entries += entry->d_name[0] != '.';
    ::closedir(listing);
    return entries > 0 ? entries - 1 : 0;
}
} // namespace

std::size_t FreeDescriptors()
{
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return SIZE_MAX / 2;
    const auto most = static_cast<std::size_t>(limit.rlim_cur);
    const std::size_t open = OpenDescriptors(most);
    return most > open ? most - open : 0;
}

FileText ReadAll(int fd, std::size_t most)
{
    FileText file;
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return {{}, errno};
        if (got == 0) return file;
        if (static_cast<std::size_t>(got) > most - file.text.size()) return {{}, EFBIG};
        file.text.append(buffer, static_cast<std::size_t>(got));
    }
}

} // namespace vorlix
