// The floor no harvester can beat: reads every byte of every regular file
// below the given paths, in blocks, and counts the '@' signs with memchr.
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <ftw.h>
#include <unistd.h>

namespace {
// On a cache line: some processors copy a read 16 bytes past a page's
// start, where malloc puts a vector this large, four times slower.
alignas(64) char buffer[256 * 1024];
unsigned long long atSigns = 0;

int CountFile(const char* path, const struct stat*, int type, struct FTW*)
{
    if (type != FTW_F) return 0;
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    ssize_t got;
    while ((got = ::read(fd, buffer, sizeof buffer)) > 0) {
        const char* p = buffer;
        const char* end = p + got;
        while ((p = static_cast<const char*>(std::memchr(p, '@', end - p))) != nullptr) {
            ++atSigns;
            ++p;
        }
    }
    ::close(fd);
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) ::nftw(argv[i], CountFile, 64, FTW_PHYS);
    std::printf("%llu\n", atSigns);
    return 0;
}
