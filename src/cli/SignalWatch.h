#pragma once

#include <functional>
#include <mutex>
#include <thread>

namespace vorlix::cli {

// The one place the signals that end a program are caught: Ctrl-C, SIGTERM,
// a closed terminal (SIGHUP), SIGQUIT, SIGUSR1 and SIGALRM. While a watch
// lives, the first of them that comes calls its `stop`, so that what was
// found so far can be written; the program then ends by that same signal
// (EndBy), as a calling shell expects. A signal the program was started
// with ignored stays ignored.
class SignalWatch {
public:
    // Holds the signals for the watch: call it before any other thread
    // starts, so that every thread inherits them held.
    static void HoldSignals();
    // Gives them back their usual effect: they end the program (a list
    // printed to a reader that takes its time ends at Ctrl-C).
    static void ReleaseSignals();
    // One that came while none was watching (during the writing of a file),
    // or 0.
    static int TakePending();
    // Ends the program by `signal`, with its usual effect.
    [[noreturn]] static void EndBy(int signal);
    // The signal's name, such as "SIGTERM".
    static const char* NameOf(int signal);

    // `stop` runs on the watch's thread at the first signal; `tick`, when
    // given, about ten times a second.
    explicit SignalWatch(std::function<void()> stop, std::function<void()> tick = {});
    ~SignalWatch();
    SignalWatch(const SignalWatch&) = delete;
    SignalWatch& operator=(const SignalWatch&) = delete;

    // Ends the watch; returns once its thread has.
    void End();
    // The first signal that came, or 0.
    int Caught() const;

private:
    void Watch() noexcept;

    const std::function<void()> FStop;
    const std::function<void()> FTick;
    mutable std::mutex FMutex;
    bool FEnding = false;
    int FCaught = 0;
    std::thread FThread;
};

} // namespace vorlix::cli
