#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vorlix {

// Owns a file descriptor and closes it.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : FFd(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : FFd(other.Release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd();

    int Get() const { return FFd; }
    bool Valid() const { return FFd >= 0; }
    int Release();
    // Closes now and tells whether the close succeeded (it reports late write errors).
    bool Close();

private:
    int FFd = -1;
};

// open(2) that also reaches paths longer than the system's path limit, by
// opening them one folder at a time. Returns an invalid descriptor and leaves
// errno set on failure.
UniqueFd OpenPath(const std::string& path, int flags, int mode = 0);

// An unnamed temporary file (mode 0600) in $TMPDIR or /tmp, gone once closed;
// an invalid descriptor when none can be made.
UniqueFd MakeTemporaryFile();

// Writes all of `bytes`, going on after interruptions; false on failure.
bool WriteAll(int fd, std::string_view bytes);

// How many more descriptors the process may open now: its soft limit on
// open files less those open.
std::size_t FreeDescriptors();

// The part of a path after its last '/'.
std::string BaseName(const std::string& path);

// A whole file's text, or why it could not be read.
struct FileText {
    std::string text;
    int error = 0; // the errno of the failed open or read; 0 when read
};
// At most `most` bytes (EFBIG when it holds more).
FileText ReadWholeFile(const std::string& path, std::size_t most = SIZE_MAX);
// The rest of the open file `fd`, at most `most` bytes: EFBIG when it holds
// more.
FileText ReadAll(int fd, std::size_t most = SIZE_MAX);
// The rest of the standard input, from where it stands, the same way.
FileText ReadStandardInput(std::size_t most = SIZE_MAX);

// Whether `fd` has something to read now (its end included), without waiting.
bool ReadableNow(int fd);

} // namespace vorlix
