#pragma once

#include "core/base/FileSystem.h"
#include "formats/pdf/HelperClock.h"

#include <chrono>
#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace vorlix::formats {

// A program that reads a file for us in a process of its own, its standard
// output a pipe to us. It starts as a program started afresh (no signal
// blocked or ignored), in a process group of its own that is ended whole,
// dies with the thread that started it, and has at most 2 GiB of address
// space. It gets `file` as its descriptor 3, and nothing else of ours.
class HelperProcess {
public:
    static constexpr int kFileDescriptor = 3;

    // `arguments[0]` is the program's absolute path.
    HelperProcess(const std::vector<std::string>& arguments, int file);
    // Ends the whole group, if still running, and collects it.
    ~HelperProcess();
    HelperProcess(const HelperProcess&) = delete;
    HelperProcess& operator=(const HelperProcess&) = delete;

    bool Started() const { return FPid > 0 && FOutput.Valid(); }
    int Output() const { return FOutput.Get(); }
    pid_t Pid() const { return FPid; }

    enum class Ending { Well, Badly, TooLate, Stopped };
    // Waits for it to end before its time is up, calling `idle` between
    // looks (false ends the wait: Stopped). Well is an exit with status 0.
    Ending WaitUntil(HelperClock& clock, const std::function<bool()>& idle);

private:
    void Start(const std::vector<std::string>& arguments, int file, int output);
    void Collect();

    pid_t FPid = -1;
    UniqueFd FOutput;
};

} // namespace vorlix::formats
