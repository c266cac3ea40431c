#include "formats/pdf/HelperProcess.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace vorlix::formats {

namespace {
// The address space a helper may take.
constexpr rlim_t kHelperMemory = rlim_t{2} << 30;
constexpr std::size_t kStartStack = 64 * 1024;
constexpr int kLookEveryMs = 100;

// What the new process needs, made ready before it starts: it shares our
// memory until it runs the program, so it may only make system calls.
struct StartSetup {
    const char* program;
    char* const* argv;
    int file;
    int output;
    int nullInput;
    int nullOutput;
    pid_t parent;
};

int StartInChild(void* argument) noexcept
{
    const auto& setup = *static_cast<const StartSetup*>(argument);
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    for (int signal = 1; signal < NSIG; ++signal) ::sigaction(signal, &byDefault, nullptr);
    ::setpgid(0, 0);
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != setup.parent) ::_exit(127); // we are gone already
    const rlimit memory{kHelperMemory, kHelperMemory};
    ::setrlimit(RLIMIT_AS, &memory);
    if (::dup2(setup.output, STDOUT_FILENO) < 0 || ::dup2(setup.nullInput, STDIN_FILENO) < 0 ||
        ::dup2(setup.nullOutput, STDERR_FILENO) < 0) {
        ::_exit(127);
    }
    const bool placed = setup.file == HelperProcess::kFileDescriptor
                            ? ::fcntl(setup.file, F_SETFD, 0) == 0
                            : ::dup2(setup.file, HelperProcess::kFileDescriptor) >= 0;
    if (!placed) ::_exit(127);
    // Whatever else is open without close-on-exec (another library's, a
    // caller's) is none of the helper's business.
    ::close_range(HelperProcess::kFileDescriptor + 1, ~0U, 0);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execve(setup.program, setup.argv, environ);
    ::_exit(127);
}
} // namespace

HelperProcess::HelperProcess(const std::vector<std::string>& arguments, int file)
{
    if (arguments.empty() || !arguments[0].starts_with('/') || file <= STDERR_FILENO) return;
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return;
    FOutput = UniqueFd(ends[0]);
    const UniqueFd output(ends[1]);
    Start(arguments, file, output.Get());
}

// Started the way the C library's posix_spawn starts a process (sharing our
// memory until the program runs, so a large list costs nothing to copy),
// with what posix_spawn cannot do: dying with us, and the memory limit in
// place before the program's first instruction.
void HelperProcess::Start(const std::vector<std::string>& arguments, int file, int output)
{
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const UniqueFd nullInput(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    const UniqueFd nullOutput(::open("/dev/null", O_WRONLY | O_CLOEXEC));
    if (!nullInput.Valid() || !nullOutput.Valid()) return;
    const StartSetup setup{argv[0], argv.data(), file, output, nullInput.Get(), nullOutput.Get(), ::getpid()};
    // No handler of ours may run in the new process before it has reset them.
    sigset_t all;
    sigset_t before;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &before);
    const int savedErrno = errno;
#if defined(__SANITIZE_THREAD__)
    // ThreadSanitizer cannot follow a process that shares our memory: under
    // it, the helper starts from a copy.
    const pid_t pid = ::fork();
    if (pid == 0) StartInChild(const_cast<StartSetup*>(&setup));
#else
    std::vector<char> stack(kStartStack);
    const pid_t pid = ::clone(StartInChild, stack.data() + stack.size(), CLONE_VM | CLONE_VFORK | SIGCHLD,
                              const_cast<StartSetup*>(&setup));
#endif
    errno = savedErrno;
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    FPid = pid > 0 ? pid : -1;
}

HelperProcess::~HelperProcess()
{
    if (FPid <= 0) return;
    ::kill(-FPid, SIGKILL);
    ::kill(FPid, SIGKILL);
    Collect();
}

void HelperProcess::Collect()
{
    int status = 0;
    while (::waitpid(FPid, &status, 0) < 0 && errno == EINTR) {
    }
    FPid = -1;
}

HelperProcess::Ending HelperProcess::WaitUntil(HelperClock& clock, const std::function<bool()>& idle)
{
    for (int waitMs = 1;; waitMs = std::min(waitMs * 4, kLookEveryMs)) {
        int status = 0;
        const pid_t ended = ::waitpid(FPid, &status, WNOHANG);
        if (ended == FPid) {
            FPid = -1;
            return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? Ending::Well : Ending::Badly;
        }
        if (ended < 0 && errno != EINTR) return Ending::Badly;
        if (clock.TimeIsUp()) return Ending::TooLate;
        ::poll(nullptr, 0, waitMs);
        if (!idle()) return Ending::Stopped;
    }
}

} // namespace vorlix::formats
