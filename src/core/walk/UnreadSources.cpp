/*
 * Keeps a count for each reason and, beside it, a short list of paths sorted by `order`. Add
 * raises the count even when the path is not kept, so totals stay exact while the lists stay
 * small. One mutex covers both, and FirstPaths returns copies.
 */
#include "core/walk/UnreadSources.h"

#include <algorithm>
#include <cerrno>
#include <numeric>

namespace vorlix {

UnreadReason ReasonOfOpenFailure(int errorNumber, bool walked)
{
    switch (errorNumber) {
    case ENOENT:
    case ENOTDIR:
        return walked ? UnreadReason::Vanished : UnreadReason::NotFound;
    case EACCES:
    case EPERM:
        return UnreadReason::NoAccess;
    default:
        return UnreadReason::OpenFailed;
    }
}

void UnreadSources::Add(UnreadReason reason, const std::string& path, std::uint64_t order)
{
    const auto index = static_cast<std::size_t>(reason);
    std::lock_guard lock(FMutex);
    ++FCounts[index];
    std::vector<Kept>& kept = FPaths[index];
    // The place after equal orders, so paths added with the default order stay as they arrived.
    // With 5, 9 and 12 kept, 7 goes in before 9 and 12 drops out; 20 would only be counted.
    const auto place = std::upper_bound(kept.begin(), kept.end(), order,
                                        [](std::uint64_t value, const Kept& item) { return value < item.order; });
    if (place == kept.end() && kept.size() >= kPathsKept) return;
    kept.insert(place, {order, path});
    if (kept.size() > kPathsKept) kept.pop_back();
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
    std::vector<std::string> paths;
    for (const Kept& kept : FPaths[static_cast<std::size_t>(reason)]) paths.push_back(kept.path);
    return paths;
}

} // namespace vorlix
