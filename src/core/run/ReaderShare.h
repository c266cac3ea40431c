#pragma once

#include <cstddef>

namespace vorlix {

// How many readers a run reads with when it is not told (`threads` 0): by
// the cores the process may use and whether it reads deeply. A number it is
// told stands.
std::size_t ReadersFor(unsigned threads, bool deepRead);
// Of `readers` chosen by default (`threads` 0) for a plain reading, how
// many wait until the filing thread is seen to wait for text: those that
// would share a core with it.
std::size_t ReadersHeldBack(unsigned threads, std::size_t readers, bool deepRead);

// How the files a run holds open at once are shared out, within the
// process's limit on open files: each reader's group, the group being
// gathered, and those waiting for a reader. Fewer readers than asked for
// when the limit leaves too few for each to hold one file.
struct ReaderShare {
    std::size_t readers;
    std::size_t group = 1;   // most files in a group
    std::size_t waiting = 1; // most files waiting for a reader
};
ReaderShare ShareOpenFiles(std::size_t readers, bool deepRead);

} // namespace vorlix
