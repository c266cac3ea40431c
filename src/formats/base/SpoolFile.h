#pragma once

#include "core/decode/DeepRead.h"
#include "core/decode/KeptBytes.h"
#include "core/base/FileSystem.h"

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
    // Keeps `bytes`. The copy counts against the file's budget through
    // `sink` and stops at its answer; a file read again from disk is not
    // copied, and costs nothing here.
    Flow Keep(std::string_view bytes, TextSink& sink);
    // The descriptor, at the file's start; -1 when the bytes were lost.
    int Rewound();
    // True when it is the file itself, opened again: no bytes need keeping.
    bool Original() const { return FOriginal; }
    // Why Rewound() gave no file: the copy found no temporary space, or the
    // file itself could not be read again.
    SkipReason WhyLost() const { return FOriginal ? SkipReason::Damaged : SkipReason::NoTempSpace; }

private:
    UniqueFd FOriginalFd; // the file itself, opened again
    bool FOriginal = false;
    KeptBytes FCopy{0};   // otherwise the copy, all of it in a temporary file
};

} // namespace vorlix::formats
