/*
 * Shows how a run is getting on and passes ending signals to it. The SignalWatch member owns the
 * thread: its stop callback cancels the run, its tick redraws the progress line from the run's
 * counters. Stop ends that thread before the summary is drawn, so the two never write at the same
 * time.
 */
#include "cli/ProgressMonitor.h"

#include "cli/Printable.h"

#include "core/base/FileSystem.h"
#include "core/base/SourceNames.h"
#include "core/run/ImportRun.h"

#include <cstdio>
#include <ctime>
#include <string>
#include <utility>

namespace vorlix::cli {

namespace {
// How the progress line names what has no name of its own.
constexpr SourceWords kShownWords{"clipboard", "standard input", "message", "attachment"};

// Keeps the end of the text, where a path has its file name. With 50 bytes and a width of 40, the
// last 37 follow the three dots. The width must be at least 3, and it counts bytes.
std::string Shortened(std::string text, std::size_t width)
{
    if (text.size() <= width) return text;
    return "..." + text.substr(text.size() - (width - 3));
}
} // namespace

// The watch thread starts while FWatch is being built and may tick at once, so the members it uses
// have to be initialised before it.
ProgressMonitor::ProgressMonitor(ImportRun& run, bool showProgress)
    : FRun(run)
    , FShowProgress(showProgress)
    , FWatch([&run] { run.Cancel(); }, [this] {
        if (FShowProgress) TryDrawProgress();
    })
{
}

ProgressMonitor::~ProgressMonitor()
{
    // Ends the watch when the run throws before Stop is reached; after an earlier Stop this does
    // nothing.
    Stop(false);
}

// The line needs memory for the source's name; without it, this refresh
// draws nothing, and the watch (and Ctrl-C) goes on.
void ProgressMonitor::TryDrawProgress() noexcept
{
    try {
        DrawProgress();
    } catch (...) {
    }
}

// Runs on the watch's thread. The carriage return and the erase sequence redraw the same line, and
// the flush shows it although no line end is written.
void ProgressMonitor::DrawProgress()
{
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - FStart).count();
    const double megabytesPerSecond = seconds > 0 ? static_cast<double>(FRun.BytesRead()) / 1e6 / seconds : 0.0;
    std::fprintf(stderr, "\r\033[K%lld files  good %lld  bad %lld  %.1f MB/s  %s",
                 static_cast<long long>(FRun.FileCount()), static_cast<long long>(FRun.GoodCount()),
                 static_cast<long long>(FRun.BadCount()), megabytesPerSecond,
                 Shortened(Printable(WordedSource(FRun.SourceName(), kShownWords)), 40).c_str());
    std::fflush(stderr);
}

void ProgressMonitor::DrawSummary(bool stopped)
{
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - FStart).count();
    std::fprintf(stderr, "\r\033[K%lld files, %lld good, %lld bad, %.2f s%s\n",
                 static_cast<long long>(FRun.FileCount()), static_cast<long long>(FRun.GoodCount()),
                 static_cast<long long>(FRun.BadCount()), seconds, stopped ? " (interrupted)" : "");
}

void ProgressMonitor::Stop(bool stopped)
{
    // The exchange lets the first call through and turns later ones back, so the summary is drawn
    // once.
    if (std::exchange(FStopped, true)) return;
    FWatch.End();
    if (FShowProgress) DrawSummary(stopped);
}

} // namespace vorlix::cli
