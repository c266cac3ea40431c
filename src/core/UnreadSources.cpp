/*
 * Tallies sources that could not be read, by reason, with a sample of paths for each. One mutex
 * guards counts and paths, so threads may add while others query.
 */
#include "core/UnreadSources.h"

#include <cerrno>
#include <numeric>

namespace vorlix {

UnreadReason ReasonOfOpenFailure(int errorNumber, bool walked)
{
    switch (errorNumber) {
    case ENOENT:
    case ENOTDIR:
        // A walked entry was listed before it was opened, so its absence means it went away
        // meanwhile.
        return walked ? UnreadReason::Vanished : UnreadReason::NotFound;
    case EACCES:
    case EPERM:
        return UnreadReason::NoAccess;
    default:
        return UnreadReason::OpenFailed;
    }
}

void UnreadSources::Add(UnreadReason reason, const std::string& path)
{
    const auto index = static_cast<std::size_t>(reason);
    std::lock_guard lock(FMutex);
    ++FCounts[index];
    // The count goes on past kPathsKept; only the paths stop there.
    if (FPaths[index].size() < kPathsKept) FPaths[index].push_back(path);
}

std::int64_t UnreadSources::Count(UnreadReason reason) const
{
    std::lock_guard lock(FMutex);
    return FCounts[static_cast<std::size_t>(reason)];
}

std::int64_t UnreadSources::Total() const
{
    std::lock_guard lock(FMutex);
    return std::accumulate(FCounts.begin(), FCounts.end(), std::int64_t{0});
}

std::vector<std::string> UnreadSources::FirstPaths(UnreadReason reason) const
{
    std::lock_guard lock(FMutex);
    return FPaths[static_cast<std::size_t>(reason)];
}

} // namespace vorlix
