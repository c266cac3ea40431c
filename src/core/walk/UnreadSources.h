#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace vorlix {

// Why an import read nothing of a path it was given or met in a folder.
enum class UnreadReason {
    NotFound,     // a path the user named does not exist
    Vanished,     // gone between the folder's listing and its opening
    NoAccess,     // a file or folder the user may not read
    OpenFailed,   // could not be opened for another reason
    ReadFailed,   // a read failed part way; what it gave is kept
    SystemFolder, // a folder of the system's pseudo file systems, met in a walk
};
inline constexpr std::size_t kUnreadReasons = 6;

// The reason for a failed open(2), by its errno; `walked` when the path came
// from a folder's listing rather than from the user.
UnreadReason ReasonOfOpenFailure(int errorNumber, bool walked);

// What an import passed over: a count for each reason, with the first few
// paths of each. Added to by the reading thread, read by any.
class UnreadSources {
public:
    static constexpr std::size_t kPathsKept = 3;
    static constexpr std::uint64_t kAsAdded = UINT64_MAX;

    // `order`: where the path stands among what the run met, when paths are
    // added out of that order (several readers); by default, as added.
    void Add(UnreadReason reason, const std::string& path, std::uint64_t order = kAsAdded);
    std::int64_t Count(UnreadReason reason) const;
    std::int64_t Total() const;
    // The first kPathsKept paths passed over for `reason`, in the order met.
    std::vector<std::string> FirstPaths(UnreadReason reason) const;

private:
    mutable std::mutex FMutex;
    std::array<std::int64_t, kUnreadReasons> FCounts{};
    struct Kept {
        std::uint64_t order;
        std::string path;
    };
    std::array<std::vector<Kept>, kUnreadReasons> FPaths; // by order, ties as added
};

} // namespace vorlix
