#include "core/walk/FolderWalk.h"

#include "core/walk/SystemFolders.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <unistd.h>
#include <vector>

namespace vorlix {

namespace {
struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

unsigned char TypeOf(const struct stat& st)
{
    if (S_ISDIR(st.st_mode)) return DT_DIR;
    if (S_ISLNK(st.st_mode)) return DT_LNK;
    if (S_ISREG(st.st_mode)) return DT_REG;
    return DT_UNKNOWN;
}
} // namespace

UniqueFd OpenNamedPath(const std::string& path, struct stat& st)
{
    UniqueFd fd = OpenPath(path, O_RDONLY | O_NONBLOCK);
    if (fd.Valid() && ::fstat(fd.Get(), &st) != 0) {
        const int error = errno;
        fd.Close();
        errno = error;
    }
    return fd;
}

Flow FolderWalk::Walk(UniqueFd folder, const std::string& path)
{
    struct stat st {};
    if (::fstat(folder.Get(), &st) != 0) return FVisitor.PassOver(UnreadReason::ReadFailed, path);
    FPath = path;
    FLevels.clear();
    FLevels.push_back({std::move(folder)});
    FOpen = 1;
    return WalkFolder(st.st_dev);
}

// The listing is read whole and closed before any entry is walked, so that
// walking never holds a listing open.
std::vector<FolderWalk::Entry> FolderWalk::ListSorted(int folder, Flow& flow)
{
    std::vector<Entry> entries;
    std::unique_ptr<DIR, DirCloser> dir(::fdopendir(::dup(folder)));
    if (!dir) {
        flow = FVisitor.PassOver(UnreadReason::ReadFailed, FPath);
        return entries;
    }
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir.get());
        if (entry == nullptr) break;
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") entries.push_back({std::string(name), entry->d_type});
    }
    if (errno != 0) flow = FVisitor.PassOver(UnreadReason::ReadFailed, FPath);
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
    return entries;
}

int FolderWalk::CurrentFolder()
{
    Level& level = FLevels.back();
    if (!level.fd.Valid()) {
        MakeRoom();
        level.fd = OpenPath(FPath, O_RDONLY | O_DIRECTORY);
        if (!level.fd.Valid()) return -1;
        ++FOpen;
    }
    return level.fd.Get();
}

void FolderWalk::MakeRoom()
{
    for (Level& level : FLevels) {
        if (FOpen < kFoldersKeptOpen) return;
        if (level.fd.Valid()) {
            level.fd.Close();
            --FOpen;
        }
    }
}

// The folder at the bottom of FLevels, found at FPath.
Flow FolderWalk::WalkFolder(dev_t device)
{
    Flow flow = Flow::Continue;
    const std::vector<Entry> entries = ListSorted(FLevels.back().fd.Get(), flow);
    for (const Entry& entry : entries) {
        if (flow == Flow::EndRun || FVisitor.CheckPoint() == Flow::EndRun) return Flow::EndRun;
        const int folder = CurrentFolder();
        if (folder < 0) return FVisitor.PassOver(ReasonOfOpenFailure(errno, true), FPath);
        flow = WalkEntry(folder, entry, device);
    }
    return flow == Flow::EndRun ? flow : Flow::Continue;
}

Flow FolderWalk::WalkEntry(int folder, const Entry& entry, dev_t device)
{
    unsigned char type = entry.type;
    if (type == DT_UNKNOWN) {
        struct stat st {};
        if (::fstatat(folder, entry.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            return FVisitor.PassOver(ReasonOfOpenFailure(errno, true), PathOf(entry.name));
        }
        type = TypeOf(st);
    }
    if (type == DT_DIR) return WalkSubfolder(folder, entry.name, device);
    if (type == DT_REG || type == DT_LNK) return ReadFile(folder, entry.name, type == DT_REG);
    return Flow::Continue;
}

// A subfolder on another file system is walked too, unless that is one of
// the system's pseudo file systems: a walk of "/" must not wander into /proc.
// Room is made first, so the parent, the newest open folder, stays open.
Flow FolderWalk::WalkSubfolder(int parent, const std::string& name, dev_t device)
{
    const std::size_t parentLength = FPath.size();
    FPath.append("/").append(name);
    MakeRoom();
    UniqueFd sub(::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    Flow flow;
    if (!sub.Valid() || ::fstat(sub.Get(), &st) != 0) {
        flow = FVisitor.PassOver(ReasonOfOpenFailure(errno, true), FPath);
    } else if (st.st_dev != device && OnPseudoFileSystem(sub.Get())) {
        flow = FVisitor.PassOver(UnreadReason::SystemFolder, FPath);
    } else {
        FLevels.push_back({std::move(sub)});
        ++FOpen;
        flow = WalkFolder(st.st_dev);
        if (FLevels.back().fd.Valid()) --FOpen;
        FLevels.pop_back();
    }
    FPath.resize(parentLength);
    return flow;
}

// A link is looked through before it is opened; an entry listed as a regular
// file is opened straight away. Either is opened without blocking and
// checked once open, in case it was replaced by a pipe in the meantime.
Flow FolderWalk::ReadFile(int folder, const std::string& name, bool listedRegular)
{
    struct stat st {};
    // A link that leads nowhere, or to anything but a file, is no file to read.
    if (!listedRegular && (::fstatat(folder, name.c_str(), &st, 0) != 0 || !S_ISREG(st.st_mode))) {
        return Flow::Continue;
    }
    UniqueFd fd(::openat(folder, name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!fd.Valid() || ::fstat(fd.Get(), &st) != 0) {
        return FVisitor.PassOver(ReasonOfOpenFailure(errno, true), PathOf(name));
    }
    return S_ISREG(st.st_mode) ? FVisitor.ReadFile(fd, st, FPath, name) : Flow::Continue;
}

} // namespace vorlix
