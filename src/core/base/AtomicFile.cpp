/*
 * Buffers output and writes it to a temporary file beside the target, which Commit() syncs, closes
 * and renames. A target that is no regular file, and standard output, are written directly; an
 * empty FTemporary is what tells Commit() and Discard() so. Whatever is still buffered when the
 * object goes without Commit() is dropped.
 */
#include "core/base/AtomicFile.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace vorlix {

namespace {
constexpr std::size_t kBufferSize = 256 * 1024;

[[noreturn]] void ThrowErrno()
{
    throw std::system_error(errno, std::generic_category());
}

// A symbolic link is kept: the file it points to is the one replaced.
std::string ResolveTarget(const std::string& path)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    char* resolved = ::realpath(path.c_str(), nullptr);
    // A link whose target is missing does not resolve, so the rename replaces the link itself.
    if (resolved == nullptr) return path;
    std::string result(resolved);
    std::free(resolved);
    return result;
}

std::string TemporaryName(const std::string& target)
{
    static thread_local std::mt19937_64 random(std::random_device{}());
    const std::size_t slash = target.find_last_of('/');
    const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    // Staying in the target's folder keeps the rename within one file system. The additions take
    // at most 15 bytes, so the file name stays within 215.
    return folder + "." + name.substr(0, 200) + "." + std::to_string(random() % 1000000000) + ".tmp";
}
} // namespace

OutputFile OutputFile::Replace(const std::string& path)
{
    OutputFile file;
    const std::string target = ResolveTarget(path);
    struct stat existing {};
    const bool exists = ::stat(target.c_str(), &existing) == 0;
    if (exists && !S_ISREG(existing.st_mode)) {
        file.FFd = OpenPath(target, O_WRONLY | O_TRUNC);
        if (!file.FFd.Valid()) ThrowErrno();
        return file;
    }
    for (int attempt = 0; !file.FFd.Valid(); ++attempt) {
        file.FTemporary = TemporaryName(target);
        file.FFd = OpenPath(file.FTemporary, O_WRONLY | O_CREAT | O_EXCL, 0666);
        if (!file.FFd.Valid() && (errno != EEXIST || attempt > 100)) {
            // The name may belong to another file, so it is forgotten before the destructor could
            // unlink it.
            file.FTemporary.clear();
            ThrowErrno();
        }
    }
    file.FTarget = target;
    if (exists) {
        // Keep the replaced file's permissions; an owner change needs rights we may not have.
        (void)::fchmod(file.FFd.Get(), existing.st_mode & 07777);
    }
    return file;
}

OutputFile OutputFile::StandardOutput()
{
    OutputFile file;
    file.FFd = UniqueFd(STDOUT_FILENO);
    file.FOwnsFd = false;
    return file;
}

OutputFile::OutputFile(OutputFile&& other) noexcept
    : FFd(std::move(other.FFd))
    , FOwnsFd(other.FOwnsFd)
    , FTarget(std::exchange(other.FTarget, {}))
    , FTemporary(std::exchange(other.FTemporary, {}))
    , FBuffer(std::exchange(other.FBuffer, {}))
{
}

OutputFile::~OutputFile()
{
    Discard();
    // Standard output stays open for the rest of the process.
    if (!FOwnsFd) FFd.Release();
}

void OutputFile::Discard() noexcept
{
    if (FTemporary.empty()) return;
    FFd.Close();
    ::unlink(FTemporary.c_str());
    FTemporary.clear();
}

// Bytes as large as the buffer go out from where they lie, not copied.
void OutputFile::Write(std::string_view bytes)
{
    // Older bytes leave first to keep the order: with 200 KiB held, 100 KiB more flushes the 200
    // and is then buffered.
    if (FBuffer.size() + bytes.size() > kBufferSize) Flush();
    if (bytes.size() >= kBufferSize) {
        WriteOut(bytes);
    } else {
        FBuffer.append(bytes);
    }
}

void OutputFile::Flush()
{
    WriteOut(FBuffer);
    FBuffer.clear();
}

void OutputFile::WriteOut(std::string_view bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        // write() may take only part of the bytes, so the loop goes on from `done`.
        const ssize_t written = ::write(FFd.Get(), bytes.data() + done, bytes.size() - done);
        if (written < 0 && errno == EINTR) continue;
        if (written < 0) ThrowErrno();
        done += static_cast<std::size_t>(written);
    }
}

void OutputFile::Commit()
{
    Flush();
    if (FTemporary.empty()) return;
    // The data must reach the disk before the name changes, or a crash could leave the target
    // without its content. A failure here or below keeps FTemporary set, so the destructor removes
    // the file.
    if (::fsync(FFd.Get()) != 0) ThrowErrno();
    if (!FFd.Close()) ThrowErrno();
    if (::rename(FTemporary.c_str(), FTarget.c_str()) != 0) ThrowErrno();
    FTemporary.clear();
}

} // namespace vorlix
