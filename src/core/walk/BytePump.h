#pragma once

#include "core/base/Flow.h"

#include <cstdint>
#include <functional>
#include <sys/stat.h>
#include <sys/types.h>

namespace vorlix {

class RunControl;

// Reads one open file in blocks. A regular file is read as far as it reached
// when opened (so one that keeps growing cannot hold the run), from where it
// stands; one whose size says nothing (those under /proc report 0) up to
// kMostOfASizelessFile, where it is cut (/proc/PID/pagemap would give
// hundreds of GB); anything else (a pipe, a device) to its end. Anything but
// a regular file is waited for
// before each read in a way Cancel ends, so a silent pipe cannot hold the
// run; an interrupted or not-yet-ready read passes the run's check point and
// is tried again.
class BytePump {
public:
    BytePump(int fd, const struct stat& st, off_t offset, RunControl& control, std::function<Flow()> checkPoint);
    // The `length` bytes from `from` on of a regular file, read at their
    // place: several pumps may read pieces of one file through one
    // descriptor at once.
    BytePump(int fd, std::uint64_t from, std::uint64_t length, RunControl& control, std::function<Flow()> checkPoint);

    // The open `fd` from where it stands now (the standard input a caller
    // read part of), whatever it is.
    static BytePump FromWhereItStands(int fd, RunControl& control);

    // The bytes still to read as the file stood; Unknown when it told none.
    static constexpr std::uint64_t kUnknown = UINT64_MAX;
    std::uint64_t Left() const { return FLeft; }
    bool Done() const { return FLeft == 0; }
    static constexpr std::uint64_t kMostOfASizelessFile = 64 << 20;
    // A file that told no size went on past kMostOfASizelessFile.
    bool Cut() const { return FCut; }
    // A regular file ended before the size it had when opened, and is
    // smaller now: it was cut while it was read.
    bool Shrank() const { return FShrank; }

    // What Read() returns when the run was cancelled while it waited.
    static constexpr ssize_t kStopped = -2;

    // At most `size` bytes: 0 at the end, -1 on a failure (errno set),
    // kStopped when the run ends.
    ssize_t Read(char* into, std::size_t size);
    // At least `head` bytes of at most `size`, unless the file ends first:
    // what a file's kind is told from, however a pipe's writer splits it.
    // `came` is told each part as it comes. A stop after the first bytes
    // gives those, and Stopped() is then true: every later read is kStopped.
    ssize_t ReadHead(char* into, std::size_t size, std::size_t head,
                     const std::function<void(std::size_t)>& came = {});
    bool Stopped() const { return FStopped; }
    // A pipe or a device that has nothing to give now: the next read waits.
    bool WouldWait() const;

private:
    ssize_t ReadOnce(char* into, std::size_t size);
    ssize_t EndSizeless(char* into, std::size_t size);
    // The read gave nothing with bytes still due: were they cut off?
    void EndedEarly();

    const int FFd;
    const bool FMayBlock;
    std::uint64_t FLeft;
    std::uint64_t FSizelessLeft; // before the bound; kUnknown for a file with a size, a pipe or a device
    static constexpr std::uint64_t kNoPlace = UINT64_MAX;
    std::uint64_t FPlace = kNoPlace; // of the next read of a piece
    bool FCut = false;
    bool FStopped = false;
    bool FShrank = false;
    std::uint64_t FEnd = 0; // of what is to be read in the file, when it has a size
    RunControl& FControl;
    std::function<Flow()> FCheckPoint;
};

} // namespace vorlix
