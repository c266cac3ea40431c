#pragma once

#include "core/base/FileSystem.h"
#include "core/base/Flow.h"
#include "core/walk/UnreadSources.h"

#include <cstddef>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace vorlix {

// A path the user named, opened as an import takes it: without blocking (a
// pipe nobody writes to cannot hold the open), its status read into `st`.
// Invalid, errno set, when it cannot be.
UniqueFd OpenNamedPath(const std::string& path, struct stat& st);

// What a folder walk meets, handed to whoever reads the files.
class WalkVisitor {
public:
    virtual ~WalkVisitor() = default;
    // Before each entry: Pause and Cancel are honoured here. Each call says
    // whether the walk goes on; EndRun ends it.
    virtual Flow CheckPoint() = 0;
    // A regular file of the walk, open without blocking, named `name` in the
    // folder at `folder`. The visitor may take the descriptor over.
    virtual Flow ReadFile(UniqueFd& fd, const struct stat& st, const std::string& folder, const std::string& name) = 0;
    // A file or folder that could not be opened or listed, or was passed over.
    virtual Flow PassOver(UnreadReason reason, const std::string& path) = 0;
};

// Walks a folder depth-first: each folder's entries in the byte order of
// their names (so that every copy of a tree is read in the same order), a
// subfolder whole before the entry after it. Only regular files are read,
// also through links; links to folders are not followed, so a walk always
// ends. A subfolder on one of the system's pseudo file systems (/proc, /sys)
// is passed over; the folder the walk starts in is walked whatever it is.
//
// However deep the tree, at most kFoldersKeptOpen folders stay open: past
// that, the walk closes the open folder nearest the top (its listing is read
// already) and opens it again by its path only when it comes back to it.
class FolderWalk {
public:
    static constexpr std::size_t kFoldersKeptOpen = 16;

    explicit FolderWalk(WalkVisitor& visitor)
        : FVisitor(visitor)
    {
    }

    // Walks the open folder `folder`, found at `path`; EndRun when the
    // visitor ended the walk.
    Flow Walk(UniqueFd folder, const std::string& path);

private:
    struct Entry {
        std::string name;
        unsigned char type; // as readdir(3) gives it
    };
    // A folder on the way down to the one being walked; closed while other
    // folders need the room.
    struct Level {
        UniqueFd fd;
    };
    std::vector<Entry> ListSorted(int folder, Flow& flow);
    Flow WalkFolder(dev_t device);
    Flow WalkEntry(int folder, const Entry& entry, dev_t device);
    Flow WalkSubfolder(int parent, const std::string& name, dev_t device);
    Flow ReadFile(int folder, const std::string& name, bool listedRegular);
    // The descriptor of the folder being walked, opened again when it was
    // closed for room; -1 (errno set) when it cannot be.
    int CurrentFolder();
    // Closes the open folder nearest the top while kFoldersKeptOpen are open.
    void MakeRoom();
    std::string PathOf(const std::string& name) const { return FPath + "/" + name; }

    WalkVisitor& FVisitor;
    std::string FPath; // of the folder being walked
    std::vector<Level> FLevels;
    std::size_t FOpen = 0; // levels whose folder is open
};

} // namespace vorlix
