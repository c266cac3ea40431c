#include "formats/PdfReader.h"

#include "core/Errors.h"
#include "core/FileSystem.h"
#include "core/TextFilter.h"
#include "formats/SpoolFile.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string_view>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace vorlix::formats {

namespace {
constexpr int kPollMs = 100;
constexpr std::size_t kChunk = 64 * 1024;
// Where a helper finds the PDF: its own descriptor 3, the temporary file.
constexpr int kPdfDescriptor = 3;
// The address space a helper may take.
constexpr rlim_t kHelperMemory = rlim_t{2} << 30;

// A helper's program, found in PATH as an absolute path, or empty. Folders
// named relatively in PATH (an empty element is the working folder) are not
// searched: a file in the folder being harvested must never run.
std::string FoundInPath(const std::string& program)
{
    if (program.find('/') != std::string::npos) return program.front() == '/' ? program : std::string();
    const char* path = std::getenv("PATH");
    std::string_view folders = path != nullptr ? path : "/usr/bin:/bin";
    while (!folders.empty()) {
        const std::size_t colon = folders.find(':');
        const std::string_view folder = folders.substr(0, colon);
        folders.remove_prefix(colon == std::string_view::npos ? folders.size() : colon + 1);
        if (!folder.starts_with('/')) continue;
        std::string candidate = std::string(folder) + "/" + program;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return {};
}

// A helper process and the pipe its output comes through; ended on every path out.
class Helper {
public:
    Helper(const std::vector<std::string>& arguments, int pdf)
    {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0) return;
        FOutput = UniqueFd(ends[0]);
        UniqueFd input(ends[1]);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pdf, kPdfDescriptor);
        posix_spawn_file_actions_adddup2(&actions, input.Get(), STDOUT_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        std::vector<char*> argv;
        for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        // The helper starts as a program started afresh: no signal blocked or
        // ignored (ours are, for our own threads), in a process group of its
        // own that is ended whole.
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t none;
        sigset_t all;
        sigemptyset(&none);
        sigfillset(&all);
        posix_spawnattr_setsigmask(&attributes, &none);
        posix_spawnattr_setsigdefault(&attributes, &all);
        posix_spawnattr_setpgroup(&attributes, 0);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
        if (argv[0][0] != '/' || ::posix_spawn(&FPid, argv[0], &actions, &attributes, argv.data(), environ) != 0) {
            FPid = -1;
        }
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
        if (FPid > 0) LimitMemory();
    }

    ~Helper()
    {
        if (FPid <= 0) return;
        ::kill(-FPid, SIGKILL);
        ::kill(FPid, SIGKILL);
        Wait();
    }
    Helper(const Helper&) = delete;
    Helper& operator=(const Helper&) = delete;

    bool Started() const { return FPid > 0 && FOutput.Valid(); }
    int Output() const { return FOutput.Get(); }

    // True when it ended by itself, with status 0.
    bool EndedWell()
    {
        const int status = Wait();
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

private:
    // A PDF built to make its reader grow without end costs that reader its
    // life, not the machine its memory.
    void LimitMemory() const
    {
        const rlimit limit{kHelperMemory, kHelperMemory};
        ::prlimit(FPid, RLIMIT_AS, &limit, nullptr);
    }

    int Wait()
    {
        int status = 0;
        while (FPid > 0 && ::waitpid(FPid, &status, 0) < 0 && errno == EINTR) {
        }
        FPid = -1;
        return status;
    }

    pid_t FPid = -1;
    UniqueFd FOutput;
};

class PdfReader final : public Decoder {
public:
    PdfReader(std::string name, TextSink& sink, PdfHelpers helpers)
        : FName(std::move(name))
        , FSink(sink)
        , FHelpers(std::move(helpers))
    {
    }

    // The copy counts against the file's budget, and stops there.
    Flow Push(std::string_view bytes) override
    {
        const Flow flow = FSink.Spend(bytes.size());
        if (flow == Flow::Continue) FFile.Append(bytes);
        return flow;
    }

    Flow Finish() override
    {
        FPdf = FFile.Rewound();
        if (FPdf < 0) {
            FSink.Skipped(SkipReason::Damaged);
            return Flow::Continue;
        }
        const std::string pdf = "/dev/fd/" + std::to_string(kPdfDescriptor);
        const Outcome text = Run({FHelpers.text, "-q", "-enc", "UTF-8", pdf, "-"});
        if (text == Outcome::Read) {
            Run({FHelpers.links, "-url", pdf});
        } else if (text == Outcome::FailedSilent) {
            ReadAsPlainText();
        }
        return FFlow;
    }

private:
    enum class Outcome { Read, Failed, FailedSilent, Stopped };

    // One helper's output as one text; a failure is counted, and told apart
    // when the helper gave no text at all.
    Outcome Run(const std::vector<std::string>& arguments)
    {
        if (FFlow != Flow::Continue) return Outcome::Stopped;
        Helper helper(arguments, FPdf);
        if (!helper.Started()) {
            FSink.Skipped(SkipReason::Damaged);
            return Outcome::Failed;
        }
        FSink.BeginText(FName);
        std::uint64_t given = 0;
        const bool whole = ReadAll(helper, given);
        FSink.EndText();
        if (FFlow != Flow::Continue) return Outcome::Stopped; // the helper is ended as it goes
        if (whole && helper.EndedWell()) return Outcome::Read;
        FSink.Skipped(SkipReason::Damaged);
        return given == 0 ? Outcome::FailedSilent : Outcome::Failed;
    }

    // What no PDF reader could read is read as the bytes it is, so that deep
    // read never finds less than a plain reading of the same file (a text
    // that merely mentions "%PDF-" near its start, say).
    void ReadAsPlainText()
    {
        if (::lseek(FPdf, 0, SEEK_SET) != 0) return;
        std::string chunk(kChunk, '\0');
        TextFilter lines; // read as a text file is read anywhere
        FSink.BeginText(FName);
        while (!lines.Ended() && FFlow == Flow::Continue) {
            const ssize_t got = ::read(FPdf, chunk.data(), chunk.size());
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;
            lines.Push(std::string_view(chunk.data(), static_cast<std::size_t>(got)), [this](std::string_view piece) {
                if (FFlow == Flow::Continue) FFlow = FSink.Text(piece);
            });
        }
        FSink.EndText();
    }

    // False when the helper ran out of time (it is ended then), or the
    // reading is to end. `given` counts the bytes of text it gave.
    bool ReadAll(Helper& helper, std::uint64_t& given)
    {
        std::string chunk(kChunk, '\0');
        const auto deadline = std::chrono::steady_clock::now() + FHelpers.budget;
        pollfd output{helper.Output(), POLLIN, 0};
        for (;;) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            const int ready = ::poll(&output, 1, kPollMs);
            if (ready <= 0) {
                FFlow = FSink.Idle();
                if (FFlow != Flow::Continue) return false;
                continue;
            }
            const ssize_t got = ::read(helper.Output(), chunk.data(), chunk.size());
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) return true;
            given += static_cast<std::uint64_t>(got);
            FFlow = FSink.Text(std::string_view(chunk.data(), static_cast<std::size_t>(got)));
            if (FFlow != Flow::Continue) return false;
        }
    }

    const std::string FName;
    TextSink& FSink;
    const PdfHelpers FHelpers;
    SpoolFile FFile;
    int FPdf = -1;
    Flow FFlow = Flow::Continue;
};
} // namespace

Bid PdfBid(std::string_view head)
{
    if (head.starts_with("%PDF-")) return Bid::Sure;
    // The header may follow a little junk, within the first kilobyte; a text
    // that mentions it is read as plain text should no PDF reader take it.
    return head.substr(0, 1024).find("%PDF-") != std::string_view::npos ? Bid::Weak : Bid::None;
}

std::unique_ptr<Decoder> MakePdfReader(std::string name, TextSink& sink, PdfHelpers helpers)
{
    helpers.text = FoundInPath(helpers.text);
    helpers.links = FoundInPath(helpers.links);
    return std::make_unique<PdfReader>(std::move(name), sink, std::move(helpers));
}

} // namespace vorlix::formats
