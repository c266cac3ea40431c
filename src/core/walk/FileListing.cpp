#include "core/walk/FileListing.h"

#include "core/base/FileSystem.h"
#include "core/base/SourceNames.h"

#include <cerrno>
#include <sys/stat.h>

namespace vorlix {

void FileListing::List(const std::vector<std::string>& paths)
{
    for (const std::string& path : paths) ListPath(path);
}

// As an import takes a path it is given: a folder walked, anything else read
// whatever it is.
void FileListing::ListPath(const std::string& path)
{
    if (path == kStandardInput) {
        FFound(path);
        return;
    }
    struct stat st {};
    UniqueFd fd = OpenNamedPath(path, st);
    if (!fd.Valid()) {
        FUnread.Add(ReasonOfOpenFailure(errno, false), path);
        return;
    }
    if (S_ISDIR(st.st_mode)) {
        FolderWalk(*this).Walk(std::move(fd), path);
        return;
    }
    FFound(path);
}

Flow FileListing::ReadFile(UniqueFd& /*fd*/, const struct stat& /*st*/, const std::string& folder,
                           const std::string& name)
{
    FFound(folder + "/" + name);
    return Flow::Continue;
}

Flow FileListing::PassOver(UnreadReason reason, const std::string& path)
{
    FUnread.Add(reason, path);
    return Flow::Continue;
}

} // namespace vorlix
