#pragma once

#include "core/base/SourceNames.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vorlix {

class ExclusionList;

enum class ImportSource : std::uint8_t { isFiles = 0, isFolder = 1, isClipboard = 2 };

// What one import reads.
struct ImportRequest {
    ImportSource FSource = ImportSource::isFiles;
    std::vector<std::string> FFiles; // isFiles: read in this order; a folder among them is walked
    std::string FFolder;             // isFolder
    std::string FClipboardText;      // isClipboard
    // Decodes files of the kinds deep read knows (mail, UTF-16, and what the
    // run was given) before scanning them; off, every file is read as plain text.
    bool FDeepRead = false;
    // Addresses that differ only in the case of ASCII letters are one (in
    // both lists, from this import on; the first spelling met stays).
    bool FIgnoreCase = false;
    // How many files are read at once, each by a thread of its own; 0: one
    // per core the run may use but one (the filing thread's), at least 2 on
    // two cores, at most 4; with deep read at most 8. By default a reader of
    // a plain reading that would share the filing thread's core starts only
    // once the filing thread waits for text.
    // The lists come out the same whatever the number.
    unsigned FThreads = 1;
    // With deep read, a file on disk of at least twice this many bytes whose
    // kind can be cut (a mailbox, at its messages) is read in pieces of
    // about this size, each by whichever reader is free. The lists come out
    // the same whatever the size and the number of readers; each piece has
    // the text budget and helpers' time of a file of its size.
    std::uint64_t FPieceBytes = kDefaultPieceBytes;
    static constexpr std::uint64_t kDefaultPieceBytes = std::uint64_t{4} << 20;
    // Good addresses on this list are kept out of the good list; none when null.
    std::shared_ptr<const ExclusionList> FExclusions;
};

// How a run ended: it read its whole source, or the user stopped it.
enum class RunOutcome { Finished, Stopped };

} // namespace vorlix
