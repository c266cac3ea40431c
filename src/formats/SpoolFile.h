#pragma once

#include "core/FileSystem.h"

#include <string_view>

namespace vorlix::formats {

// A file's bytes, as they come, kept in an unnamed temporary file that only
// we (and the helpers we start) can reach: for readers that must read a file
// out of order. A file that cannot be made or written (a full disk) is lost
// whole, never kept in part.
class SpoolFile {
public:
    SpoolFile();
    void Append(std::string_view bytes);
    // The descriptor, at the file's start; -1 when the bytes were lost.
    int Rewound();

private:
    UniqueFd FFd;
};

} // namespace vorlix::formats
