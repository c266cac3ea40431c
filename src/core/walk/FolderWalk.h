#pragma once

#include "core/base/FileSystem.h"
#include "core/base/Flow.h"
#include "core/walk/UnreadSources.h"

#include <string>
#include <sys/stat.h>
#include <vector>

namespace vorlix {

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
// However deep the tree, at most kFoldersKeptOpen folders stay open: below
// that depth each folder is opened again by its path when needed.
class FolderWalk {
public:
    static constexpr int kFoldersKeptOpen = 16;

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
    std::vector<Entry> ListSorted(int folder, Flow& flow);
    Flow WalkFolder(UniqueFd folder, dev_t device, int depth);
    // `reopened`: the folder's descriptor when it was opened again for this
    // entry alone, closed before a subfolder is walked; otherwise empty.
    Flow WalkEntry(int folder, const Entry& entry, dev_t device, int depth, UniqueFd& reopened);
    Flow WalkSubfolder(int parent, const std::string& name, dev_t device, int depth, UniqueFd& reopened);
    Flow ReadFile(int folder, const std::string& name, bool listedRegular);
    std::string PathOf(const std::string& name) const { return FPath + "/" + name; }

    WalkVisitor& FVisitor;
    std::string FPath; // of the folder being walked
};

} // namespace vorlix
