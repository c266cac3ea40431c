#include "core/run/ReaderShare.h"

#include "core/base/FileSystem.h"
#include "core/walk/FolderWalk.h"

#include <algorithm>
#include <sched.h>
#include <thread>

namespace vorlix {

namespace {
// Files met and waiting for a free reader, at most.
constexpr std::size_t kFilesWaiting = 64;
// A group of files for one reader: at most this many.
constexpr std::size_t kMostInGroup = 16;
// The files all readers' groups and the files waiting hold open at most.
constexpr std::size_t kOpenInGroups = 512;
// Descriptors a run keeps free beside its files: the walk's open folders and
// a listing, and a deep reader's own: its spooled copies, and what a PDF
// helper takes as it starts (a socket pair, a pipe, two of /dev/null; with
// four, helpers under `ulimit -n 64` and eight readers failed to start).
constexpr std::size_t kWalkDescriptors = FolderWalk::kFoldersKeptOpen + 2;
constexpr std::size_t kDeepReaderDescriptors = 8;

// Readers by default: one per core the run may use, less the filing
// thread's, and no more than four for a plain reading, eight for a deep one.
// Measured on the benchmark trees: where filing sets the pace, a reader
// sharing the filer's core makes a run slower than one reader alone (1.14 x
// on the dense mail tree, two readers on two cores); a plain reading is
// filed by one thread, and past four readers the dense mail tree got slower
// (0.217 s with four, 0.238 s with fourteen); a deep read decodes on every
// reader, and 3,300 office documents and PDFs took 0.293 s with four, 0.181 s
// with eight, while the mail trees got no faster past eight. A deep read
// decodes more than it files, so on two cores it takes both (mail read
// deeply: 0.540 s with one reader, 0.451 s with two), while on three two
// readers still beat three (0.314 s against 0.333 s). A plain reading on two
// cores has two readers too, the second held back until the filing thread
// waits for text: where it does not (the dense mail tree), one reader beside
// it is the fastest; where it does, two readers beat one (50,000 small files
// 0.405 s against 0.275 s, the sparse tree 0.090 s against 0.071 s).
constexpr unsigned kMostPlainReadersByDefault = 4;
constexpr unsigned kMostDeepReadersByDefault = 8;

// The cores this process may run on (a taskset or a container may leave it fewer than the machine has).
unsigned UsableCores()
{
    cpu_set_t cores;
    CPU_ZERO(&cores);
    if (::sched_getaffinity(0, sizeof cores, &cores) == 0) return static_cast<unsigned>(CPU_COUNT(&cores));
    return std::thread::hardware_concurrency();
}
} // namespace

std::size_t ReadersFor(unsigned threads, bool deepRead)
{
    if (threads != 0) return threads;
    const unsigned cores = UsableCores();
    const unsigned beside = cores > 1 ? cores - 1 : 1U; // the filing thread's core left to it
    const unsigned readers = std::max(beside, std::min(cores, 2U));
    return std::min(readers, deepRead ? kMostDeepReadersByDefault : kMostPlainReadersByDefault);
}

std::size_t ReadersHeldBack(unsigned threads, std::size_t readers, bool deepRead)
{
    if (threads != 0 || deepRead || readers < 2) return 0;
    const std::size_t cores = UsableCores();
    return readers + 1 > cores ? std::min(readers - 1, readers + 1 - cores) : 0;
}

ReaderShare ShareOpenFiles(std::size_t readers, bool deepRead)
{
    const std::size_t free = FreeDescriptors();
    // The files all of them may hold open, beside what the walk and the deep readers keep.
    const auto openWith = [&](std::size_t count) {
        const std::size_t kept = kWalkDescriptors + (deepRead ? count * kDeepReaderDescriptors : 0);
        return std::min(free > kept ? free - kept : 0, kOpenInGroups);
    };
    while (readers > 1 && openWith(readers) < readers + 2) --readers;
    ReaderShare share{readers};
    if (readers == 1) return share; // the walking thread reads each file as it opens it
    const std::size_t open = openWith(readers);
    const std::size_t holders = readers + 1;
    share.group = std::clamp<std::size_t>(open / (2 * holders), 1, kMostInGroup);
    share.waiting = std::min(kFilesWaiting, open - holders * share.group);
    return share;
}

} // namespace vorlix
