#include "cli/ProgressMonitor.h"

#include "core/FileSystem.h"
#include "core/ImportRun.h"

#include <csignal>
#include <cstdio>
#include <ctime>
#include <string>

namespace vorlix::cli {

namespace {
constexpr long kRefreshNanoseconds = 100'000'000;
// Sent to the run's thread to break it out of a blocking read after a stop.
constexpr int kWakeSignal = SIGUSR1;
// Sent to the monitor's thread to end its wait at once when the run is over.
constexpr int kEndWatchSignal = SIGUSR2;

sigset_t WatchedSignals()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, kEndWatchSignal);
    return set;
}

void Ignore(int) {}

std::string Shortened(std::string text, std::size_t width)
{
    if (text.size() <= width) return text;
    return "..." + text.substr(text.size() - (width - 3));
}
} // namespace

void ProgressMonitor::BlockWatchedSignals()
{
    const sigset_t watched = WatchedSignals();
    pthread_sigmask(SIG_BLOCK, &watched, nullptr);
}

ProgressMonitor::ProgressMonitor(ImportRun& run, bool showProgress)
    : FRun(run)
    , FShowProgress(showProgress)
    , FRunThread(pthread_self())
{
    struct sigaction wake {};
    wake.sa_handler = Ignore; // no SA_RESTART: an interrupted read returns EINTR
    sigemptyset(&wake.sa_mask);
    sigaction(kWakeSignal, &wake, nullptr);
    BlockWatchedSignals();
    FThread = std::thread([this] { Watch(); });
}

ProgressMonitor::~ProgressMonitor()
{
    Stop();
}

void ProgressMonitor::Watch()
{
    const sigset_t watched = WatchedSignals();
    const timespec refresh{0, kRefreshNanoseconds};
    for (;;) {
        const int signal = sigtimedwait(&watched, nullptr, &refresh);
        std::lock_guard lock(FMutex);
        if (FStopping) return;
        if ((signal == SIGINT || signal == SIGTERM) && !FInterrupted) {
            FInterrupted = true;
            FRun.Cancel();
            pthread_kill(FRunThread, kWakeSignal);
        }
        if (FShowProgress) DrawProgress();
    }
}

void ProgressMonitor::DrawProgress()
{
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - FStart).count();
    const double megabytesPerSecond = seconds > 0 ? FRun.BytesRead() / 1e6 / seconds : 0.0;
    std::fprintf(stderr, "\r\033[K%lld files  good %lld  bad %lld  %.1f MB/s  %s",
                 static_cast<long long>(FRun.FileCount()), static_cast<long long>(FRun.GoodCount()),
                 static_cast<long long>(FRun.BadCount()), megabytesPerSecond,
                 Shortened(FRun.SourceName(), 40).c_str());
    std::fflush(stderr);
}

void ProgressMonitor::DrawSummary()
{
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - FStart).count();
    std::fprintf(stderr, "\r\033[K%lld files, %lld good, %lld bad, %.2f s%s\n",
                 static_cast<long long>(FRun.FileCount()), static_cast<long long>(FRun.GoodCount()),
                 static_cast<long long>(FRun.BadCount()), seconds, FInterrupted ? " (interrupted)" : "");
}

void ProgressMonitor::Stop()
{
    {
        std::lock_guard lock(FMutex);
        if (FStopping) return;
        FStopping = true;
    }
    pthread_kill(FThread.native_handle(), kEndWatchSignal);
    FThread.join();
    if (FShowProgress) DrawSummary();
}

} // namespace vorlix::cli
