#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <pthread.h>
#include <thread>

namespace vorlix {
class ImportRun;
}

namespace vorlix::cli {

// Watches a run from a thread of its own: turns Ctrl-C (and SIGTERM) into a
// clean stop of the run, and, when asked, draws a live progress line on
// standard error about ten times a second.
//
// Construct it before the run starts.
class ProgressMonitor {
public:
    // Keeps Ctrl-C, SIGTERM and the monitor's own signal for the monitor:
    // call it before any other thread starts, so that every thread inherits
    // the blocked signals.
    static void BlockWatchedSignals();
    // Gives Ctrl-C and SIGTERM back their usual effect (the run is over, the
    // monitor gone): they end the program.
    static void UnblockWatchedSignals();

    ProgressMonitor(ImportRun& run, bool showProgress);
    ~ProgressMonitor();
    ProgressMonitor(const ProgressMonitor&) = delete;
    ProgressMonitor& operator=(const ProgressMonitor&) = delete;

    // Ends the watch; draws the closing summary when progress is shown,
    // marked when the run was `stopped`.
    void Stop(bool stopped);

private:
    void Watch() noexcept;
    void TryDrawProgress() noexcept;
    void DrawProgress();
    void DrawSummary(bool stopped);

    ImportRun& FRun;
    const bool FShowProgress;
    const std::chrono::steady_clock::time_point FStart = std::chrono::steady_clock::now();
    bool FStopping = false;
    std::mutex FMutex;
    std::thread FThread;
};

} // namespace vorlix::cli
