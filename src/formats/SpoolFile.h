#pragma once

#include "core/FileSystem.h"

#include <string_view>

namespace vorlix::formats {

// A file's bytes, as they come, kept in an unnamed temporary file that only
// we (and the helpers we start) can reach: for readers that must read a file
// out of order. A file that cannot be made or written (a full disk) is lost
// whole, never kept in part.
//
// Given the file itself (`original`, the descriptor of a file that lies
// whole on disk), it opens that again instead, keeps no copy, and lets the
// bytes pass.
class SpoolFile {
public:
    explicit SpoolFile(int original = -1);
    // Whether the bytes given are kept (they are not when the file is read again from disk).
    bool Copies() const { return !FOriginal; }
    void Append(std::string_view bytes);
    // The descriptor, at the file's start; -1 when the bytes were lost.
    int Rewound();

private:
    UniqueFd FFd;
    bool FOriginal = false;
};

} // namespace vorlix::formats
