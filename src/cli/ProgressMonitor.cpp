/*
 * Runs a thread that waits for signals with a 100 ms timeout, so one loop serves both cancelling
 * the run and redrawing the progress line. The watched signals must be blocked before that thread
 * starts, because sigtimedwait() collects them while they are pending. Stop() sets FStopping under
 * FMutex, wakes the thread and joins it, and only then prints the summary, so the two never draw
 * at once.
 */
#include "cli/ProgressMonitor.h"

#include "cli/Printable.h"

#include "core/base/FileSystem.h"
#include "core/base/SourceNames.h"
#include "core/run/ImportRun.h"

#include <csignal>
#include <cstdio>
#include <ctime>
#include <string>

namespace vorlix::cli {

namespace {
constexpr long kRefreshNanoseconds = 100'000'000;
// Sent to the monitor's thread to end its wait at once when the run is over.
constexpr int kEndWatchSignal = SIGUSR2;
// How the progress line names what has no name of its own.
constexpr SourceWords kShownWords{"clipboard", "standard input", "message", "attachment"};

sigset_t WatchedSignals()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, kEndWatchSignal);
    return set;
}

std::string Shortened(std::string text, std::size_t width)
{
    if (text.size() <= width) return text;
    // Keeps the end of the text: 50 bytes at width 40 become "..." and the last 37. The width must
    // be at least 3.
    return "..." + text.substr(text.size() - (width - 3));
}
} // namespace

void ProgressMonitor::BlockWatchedSignals()
{
    const sigset_t watched = WatchedSignals();
    pthread_sigmask(SIG_BLOCK, &watched, nullptr);
}

void ProgressMonitor::UnblockWatchedSignals()
{
    sigset_t ending;
    sigemptyset(&ending);
    sigaddset(&ending, SIGINT);
    sigaddset(&ending, SIGTERM);
    // A Ctrl-C left pending while it was blocked takes effect as soon as it is unblocked.
    pthread_sigmask(SIG_UNBLOCK, &ending, nullptr);
}

ProgressMonitor::ProgressMonitor(ImportRun& run, bool showProgress)
    : FRun(run)
    , FShowProgress(showProgress)
{
    BlockWatchedSignals();
    FThread = std::thread([this] { Watch(); });
}

ProgressMonitor::~ProgressMonitor()
{
    Stop(false);
}

void ProgressMonitor::Watch() noexcept
{
    const sigset_t watched = WatchedSignals();
    const timespec refresh{0, kRefreshNanoseconds};
    for (;;) {
        // Gives -1 when the 100 ms pass without a signal, which leads straight to the redraw.
        const int signal = sigtimedwait(&watched, nullptr, &refresh);
        std::lock_guard lock(FMutex);
        if (FStopping) return;
        // Every Ctrl-C asks again; the run wakes from any wait to honour it.
        if (signal == SIGINT || signal == SIGTERM) FRun.Cancel();
        if (FShowProgress) TryDrawProgress();
    }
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

void ProgressMonitor::DrawProgress()
{
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - FStart).count();
    // Megabytes are decimal: 25,000,000 bytes in 2 seconds show as 12.5 MB/s.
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
    {
        std::lock_guard lock(FMutex);
        // The destructor calls Stop() again after an explicit call; this return keeps it from
        // joining twice.
        if (FStopping) return;
        FStopping = true;
    }
    // Being blocked in that thread, the signal stays pending if the thread is not waiting yet, so
    // the wake-up is not lost.
    pthread_kill(FThread.native_handle(), kEndWatchSignal);
    FThread.join();
    if (FShowProgress) DrawSummary(stopped);
}

} // namespace vorlix::cli
