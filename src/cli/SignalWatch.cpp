/*
 * Catches ending signals without signal handlers: they are blocked, and one thread collects them
 * with sigtimedwait, so the callbacks run as ordinary code that may lock and allocate. The
 * blocking has to come before that thread and other threads start, because a new thread inherits
 * the mask of its maker. The mutex guards the ending flag and the first signal caught. After the
 * watch ends the signals stay blocked, so a late one waits until TakePending finds it or
 * ReleaseSignals lets it act.
 */
#include "cli/SignalWatch.h"

#include <csignal>
#include <cstdlib>
#include <pthread.h>
#include <utility>

namespace vorlix::cli {

namespace {
constexpr long kTickNanoseconds = 100'000'000;
// Sent to the watch's own thread to end its wait at once.
constexpr int kEndWatchSignal = SIGUSR2;

constexpr std::pair<int, const char*> kEnding[] = {{SIGINT, "SIGINT"},   {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"},
                                                   {SIGQUIT, "SIGQUIT"}, {SIGUSR1, "SIGUSR1"}, {SIGALRM, "SIGALRM"}};

// The ending signals not ignored when the program started; worked out once,
// before any is held.
const sigset_t& EndingSignals()
{
    static const sigset_t set = [] {
        sigset_t signals;
        sigemptyset(&signals);
        for (const auto& [number, name] : kEnding) {
            struct sigaction action {};
            // A program started under nohup has SIGHUP ignored; left out of the set, it is neither
            // blocked nor waited for.
            if (::sigaction(number, nullptr, &action) == 0 && action.sa_handler == SIG_IGN) continue;
            sigaddset(&signals, number);
        }
        return signals;
    }();
    return set;
}

sigset_t WatchedSignals()
{
    sigset_t set = EndingSignals();
    sigaddset(&set, kEndWatchSignal);
    return set;
}
} // namespace

void SignalWatch::HoldSignals()
{
    const sigset_t watched = WatchedSignals();
    ::pthread_sigmask(SIG_BLOCK, &watched, nullptr);
}

void SignalWatch::ReleaseSignals()
{
    ::pthread_sigmask(SIG_UNBLOCK, &EndingSignals(), nullptr);
}

int SignalWatch::TakePending()
{
    const sigset_t& ending = EndingSignals();
    sigset_t pending;
    if (::sigpending(&pending) != 0) return 0;
    for (const auto& [number, name] : kEnding) {
        // The table's order decides when several are pending, as the pending set does not tell
        // which came first.
        if (sigismember(&ending, number) == 1 && sigismember(&pending, number) == 1) return number;
    }
    return 0;
}

void SignalWatch::EndBy(int signal)
{
    // The default action has to be back and the signal unblocked before it is raised, or it would
    // be ignored or stay pending. Should the program survive it, the status is the one shells use:
    // 128 + 2 = 130 for SIGINT.
    std::signal(signal, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(signal);
    std::_Exit(128 + signal);
}

const char* SignalWatch::NameOf(int signal)
{
    for (const auto& [number, name] : kEnding) {
        if (number == signal) return name;
    }
    return "a signal";
}

SignalWatch::SignalWatch(std::function<void()> stop, std::function<void()> tick)
    : FStop(std::move(stop))
    , FTick(std::move(tick))
{
    // Done before the thread is made, so that it starts with the signals blocked, as sigtimedwait
    // requires.
    HoldSignals();
    FThread = std::thread([this] { Watch(); });
}

SignalWatch::~SignalWatch()
{
    End();
}

void SignalWatch::Watch() noexcept
{
    const sigset_t watched = WatchedSignals();
    const timespec tick{0, kTickNanoseconds};
    for (;;) {
        const int signal = ::sigtimedwait(&watched, nullptr, &tick);
        // Held while the callbacks run: once End has set the flag, no further callback starts. A
        // callback must not call End or Caught, which take the same mutex.
        std::lock_guard lock(FMutex);
        if (FEnding) return;
        if (signal > 0 && signal != kEndWatchSignal) {
            if (FCaught == 0) FCaught = signal;
            FStop(); // every signal asks again; the run wakes from any wait to honour it
        }
        // Reached after a timeout as well as after a signal, so ticks can come sooner than the
        // interval.
        if (FTick) FTick();
    }
}

void SignalWatch::End()
{
    {
        // The lock is released before the join, since the thread needs it to see the flag. The
        // flag is set before the wake-up signal, so the woken thread finds it and returns.
        std::lock_guard lock(FMutex);
        if (FEnding) return;
        FEnding = true;
    }
    ::pthread_kill(FThread.native_handle(), kEndWatchSignal);
    FThread.join();
}

int SignalWatch::Caught() const
{
    std::lock_guard lock(FMutex);
    return FCaught;
}

} // namespace vorlix::cli
