#pragma once

#include "core/walk/FolderWalk.h"
#include "core/walk/UnreadSources.h"

#include <functional>
#include <string>
#include <vector>

namespace vorlix {

// The files an import of some paths would read, in the order it would read
// them, found by the same walk but not read: so that the input can be cut
// into consecutive parts exactly as a run meets it. Each file is named as
// the run names its source: the path given, or the walked folder's path and
// the name in it; "-" stands for standard input.
class FileListing : private WalkVisitor {
public:
    using Found = std::function<void(const std::string& path)>;

    FileListing(Found found, UnreadSources& unread)
        : FFound(std::move(found))
        , FUnread(unread)
    {
    }

    void List(const std::vector<std::string>& paths);

private:
    void ListPath(const std::string& path);
    Flow CheckPoint() override { return Flow::Continue; }
    Flow ReadFile(UniqueFd& fd, const struct stat& st, const std::string& folder, const std::string& name) override;
    Flow PassOver(UnreadReason reason, const std::string& path) override;

    Found FFound;
    UnreadSources& FUnread;
};

} // namespace vorlix
