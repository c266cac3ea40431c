#pragma once

#include "cli/SignalWatch.h"

#include <chrono>

namespace vorlix {
class ImportRun;
}

namespace vorlix::cli {

// Watches a run: turns the signals that end a program (SignalWatch) into a
// clean stop of the run, and, when asked, draws a live progress line on
// standard error about ten times a second.
//
// Construct it before the run starts.
class ProgressMonitor {
public:
    ProgressMonitor(ImportRun& run, bool showProgress);
    ~ProgressMonitor();
    ProgressMonitor(const ProgressMonitor&) = delete;
    ProgressMonitor& operator=(const ProgressMonitor&) = delete;

    // Ends the watch; draws the closing summary when progress is shown,
    // marked when the run was `stopped`.
    void Stop(bool stopped);
    // The signal that stopped the run, or 0.
    int Signal() const { return FWatch.Caught(); }
    bool ShowsProgress() const { return FShowProgress; }

private:
    void TryDrawProgress() noexcept;
    void DrawProgress();
    void DrawSummary(bool stopped);

    ImportRun& FRun;
    const bool FShowProgress;
    const std::chrono::steady_clock::time_point FStart = std::chrono::steady_clock::now();
    bool FStopped = false;
    SignalWatch FWatch; // last: its thread uses the members above
};

} // namespace vorlix::cli
