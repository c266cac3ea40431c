#include "core/ImportRun.h"

#include "core/Errors.h"
#include "core/FileSystem.h"
#include "core/TextFilter.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <dirent.h>
#include <exception>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace vorlix {

namespace {
constexpr std::size_t kReadSize = 256 * 1024;
// A read is not started with less room than this left in the batch.
constexpr std::size_t kMinimumRead = 64 * 1024;
// A long text in memory is handed for filing in parts of this many candidates.
constexpr std::size_t kCandidatesPerBatch = 16 * 1024;

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};
} // namespace

ImportRun::ImportRun(AddressList& good, AddressList& bad)
    : FFiler(good, bad, FGoodCount, FBadCount)
{
}

RunOutcome ImportRun::Run(const ImportRequest& request)
{
    RunOutcome outcome = RunOutcome::Finished;
    std::exception_ptr failure;
    try {
        switch (request.FSource) {
        case ImportSource::isFiles:
            ImportFiles(request.FFiles);
            break;
        case ImportSource::isFolder:
            ImportFolder(request.FFolder);
            break;
        case ImportSource::isClipboard:
            ImportClipboard(request.FClipboardText);
            break;
        }
    } catch (const StopSignal&) {
        outcome = RunOutcome::Stopped;
    } catch (...) {
        failure = std::current_exception();
    }
    // However the run ended, what it found is filed and counted; the first failure is reported.
    try {
        FFiler.Flush();
    } catch (...) {
        if (!failure) failure = std::current_exception();
    }
    FNewCount = FGoodCount + FBadCount;
    if (failure) std::rethrow_exception(failure);
    return outcome;
}

// The text stays the caller's, so everything found in it is filed before it goes.
void ImportRun::ProcessText(std::string_view text)
{
    FStream.Reset();
    for (std::size_t offset = 0; offset < text.size(); offset += kReadSize) {
        FStream.Feed(text.substr(offset, kReadSize), FFiler.Current().found);
        if (FFiler.Current().found.items.size() >= kCandidatesPerBatch) FFiler.Submit();
    }
    FStream.Finish(FFiler.Current().found);
    FFiler.Flush();
}

void ImportRun::ImportClipboard(std::string_view text)
{
    SetSourceName(kClipboardSourceName);
    ProcessText(text);
}

void ImportRun::ImportFiles(const std::vector<std::string>& files)
{
    for (const std::string& name : files) ProcessFile(name);
}

void ImportRun::ImportFolder(const std::string& folder)
{
    UniqueFd fd = OpenPath(folder, O_RDONLY | O_DIRECTORY);
    if (fd.Valid()) ScanFolder(fd.Release());
}

// A path the user named is read whatever it is; a folder is walked.
void ImportRun::ProcessFile(const std::string& name)
{
    SetSourceName(BaseName(name));
    UniqueFd fd = OpenPath(name, O_RDONLY);
    struct stat st {};
    if (!fd.Valid() || ::fstat(fd.Get(), &st) != 0) return AbandonFile();
    if (S_ISDIR(st.st_mode)) return ScanFolder(fd.Release());
    ReadOpenFile(fd.Get(), st);
}

// A file that cannot be read is passed over, unless the user's stop is what
// ended it (an interrupted open or read).
void ImportRun::AbandonFile()
{
    FStream.Reset();
    if (FCancel) throw StopSignal();
}

// Walks one folder depth-first, in the order the file system lists it. Only
// regular files are read (also through links); links to folders are not
// followed, so a walk always ends. Takes ownership of `folderFd`.
void ImportRun::ScanFolder(int folderFd)
{
    std::unique_ptr<DIR, DirCloser> dir(::fdopendir(folderFd));
    if (!dir) {
        ::close(folderFd);
        return;
    }
    const int fd = ::dirfd(dir.get());
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        unsigned char type = entry->d_type;
        if (type == DT_UNKNOWN) {
            struct stat st {};
            if (::fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
            type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISLNK(st.st_mode) ? DT_LNK : S_ISREG(st.st_mode) ? DT_REG : DT_UNKNOWN;
        }
        if (type == DT_DIR) {
            const int sub = ::openat(fd, entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub >= 0) ScanFolder(sub);
        } else if (type == DT_REG || type == DT_LNK) {
            ReadWalkedFile(fd, entry->d_name);
        }
    }
}

// A walked entry is read only when it is a regular file. It is opened
// without blocking and checked again once open, in case it was replaced by a
// pipe in the meantime.
void ImportRun::ReadWalkedFile(int folderFd, const char* name)
{
    SetSourceName(name);
    struct stat st {};
    if (::fstatat(folderFd, name, &st, 0) != 0 || !S_ISREG(st.st_mode)) return;
    UniqueFd fd(::openat(folderFd, name, O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!fd.Valid() || ::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) return AbandonFile();
    ReadOpenFile(fd.Get(), st);
}

// Reads a file to its end and counts it. A read failure abandons the file
// uncounted; what it gave so far stays filed. A regular file is read as far
// as it reached when opened, so one that keeps growing cannot hold the run.
void ImportRun::ReadOpenFile(int fd, const struct stat& st)
{
    std::uint64_t left = S_ISREG(st.st_mode) ? static_cast<std::uint64_t>(st.st_size) : UINT64_MAX;
    TextFilter filter;
    FStream.Reset();
    while (left > 0 && !filter.Ended()) {
        TextBatch& batch = FFiler.WithRoom(kMinimumRead);
        const ssize_t got = ::read(fd, batch.Free(), std::min(kReadSize, batch.Room()));
        if (got < 0 && errno == EINTR) {
            CheckPoint();
            continue;
        }
        if (got < 0) return AbandonFile();
        if (got == 0) break;
        const std::string_view block(batch.Free(), static_cast<std::size_t>(got));
        batch.used += block.size();
        left -= std::min<std::uint64_t>(left, block.size());
        filter.Push(block, [&](std::string_view piece) { FStream.Feed(piece, batch.found); });
        FBytesRead.fetch_add(got, std::memory_order_relaxed);
        CheckPoint();
    }
    FStream.Finish(FFiler.Current().found);
    FFileCount.fetch_add(1, std::memory_order_relaxed);
}

void ImportRun::CheckPoint()
{
    if (FCancel) throw StopSignal();
    if (!FPaused) return;
    FFiler.Flush(); // the counters show all that was found before the pause
    std::unique_lock lock(FPauseMutex);
    FPauseChanged.wait(lock, [this] { return !FPaused || FCancel; });
    if (FCancel) throw StopSignal();
}

void ImportRun::SetPaused(bool paused)
{
    {
        std::lock_guard lock(FPauseMutex);
        FPaused = paused;
    }
    FPauseChanged.notify_all();
}

void ImportRun::Cancel()
{
    {
        std::lock_guard lock(FPauseMutex);
        FCancel = true;
    }
    FPauseChanged.notify_all();
}

void ImportRun::SetSourceName(std::string name)
{
    std::lock_guard lock(FSourceMutex);
    FSourceName = std::move(name);
}

std::string ImportRun::SourceName() const
{
    std::lock_guard lock(FSourceMutex);
    return FSourceName;
}

} // namespace vorlix
