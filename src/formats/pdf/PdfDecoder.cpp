#include "formats/pdf/PdfDecoder.h"

#include "core/base/Errors.h"
#include "core/base/FileSystem.h"
#include "formats/pdf/HelperProcess.h"
#include "formats/pdf/PdfHelperSession.h"
#include "formats/base/SpoolFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <optional>
#include <poll.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace vorlix::formats {

namespace {
constexpr int kPollMs = 100;
constexpr std::size_t kChunk = 64 * 1024;
// A file's helpers have this long between them, and this much more for every
// MiB of the file, up to the helpers' own budget.
// Where the deep-read module and our own helpers lie, from the program's folder.
constexpr std::string_view kHelpersFolder = "/../lib/vorlix/";

// A helper's program, found in PATH as an absolute path, or empty. Folders
// named relatively in PATH (an empty element is the working folder) are not
// searched: a file in the folder being harvested must never run.
std::string FoundInPath(const std::string& program)
{
    if (program.empty()) return {};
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

// The folder our own helpers lie in, found once: the running program does
// not move.
const std::string& HelpersFolder()
{
    static const std::string folder = [] {
        std::string self(4096, '\0');
        const ssize_t length = ::readlink("/proc/self/exe", self.data(), self.size());
        if (length <= 0 || static_cast<std::size_t>(length) >= self.size()) return std::string();
        self.resize(static_cast<std::size_t>(length));
        return self.substr(0, self.rfind('/')) + std::string(kHelpersFolder);
    }();
    return folder;
}

// Our own helper, beside the deep-read module, as an absolute path; empty
// when it is not there.
std::string FoundBesideProgram(const std::string& program)
{
    if (program.empty() || HelpersFolder().empty()) return {};
    if (program.find('/') != std::string::npos) return FoundInPath(program);
    std::string candidate = HelpersFolder() + program;
    return ::access(candidate.c_str(), X_OK) == 0 ? candidate : std::string();
}

class PdfDecoder final : public Decoder {
public:
    PdfDecoder(std::string name, TextSink& sink, PdfHelpers helpers, int original)
        : FName(std::move(name))
        , FSink(sink)
        , FHelpers(std::move(helpers))
        , FFile(original)
    {
    }

    Flow Push(std::string_view bytes) override { return FFile.Keep(bytes, FSink); }
    bool ReadsTheFileItself() const override { return FFile.Original(); }

    Flow Finish() override
    {
        FPdf = FFile.Rewound();
        if (FPdf < 0) {
            FSink.Skipped(FFile.WhyLost(), LossOf::Itself);
            return Flow::Continue;
        }
        // The file on disk's time is for all the PDFs inside it together.
        const std::chrono::milliseconds given = std::min(TimeFor(FPdf), FSink.HelperTimeLeft());
        if (given <= std::chrono::milliseconds::zero()) {
            FSink.Skipped(SkipReason::TooSlow, LossOf::Itself);
            return Flow::Continue;
        }
        FClock.emplace(given);
        ReadByHelpers();
        FSink.HelperTimeUsed(FClock->Used());
        return FFlow;
    }

private:
    enum class Outcome { Read, Failed, TooSlow, Stopped };

    // A file no helper could read at all is damaged, and, having given no
    // text, is read as plain text by whoever opened this reader.
    void ReadByHelpers()
    {
        const std::string pdf = "/dev/fd/" + std::to_string(HelperProcess::kFileDescriptor);
        if (!FHelpers.reader.empty()) {
            Serve();
            return;
        }
        // The layout keeps a hyphen at a line's end and table cells apart.
        const Outcome text = Run({FHelpers.text, "-q", "-layout", "-enc", "UTF-8", pdf, "-"});
        if (text == Outcome::Read) Run({FHelpers.links, "-url", pdf});
    }

    // The time the file's helpers have between them.
    std::chrono::milliseconds TimeFor(int pdf) const
    {
        struct stat st {};
        const std::uint64_t size = ::fstat(pdf, &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
        return std::min<std::chrono::milliseconds>(FHelpers.budget, HelperTimeFor(size));
    }

    // One helper's output as one text; a failure is counted.
    Outcome Run(const std::vector<std::string>& arguments)
    {
        if (FFlow != Flow::Continue) return Outcome::Stopped;
        HelperProcess helper(arguments, FPdf);
        if (!helper.Started()) {
            // A helper missing from the system is not to be had; one that
            // was there but could not start was kept out by a limit.
            FSink.Skipped(arguments[0].empty() ? SkipReason::Damaged : SkipReason::NoHelper, LossOf::Itself);
            return Outcome::Failed;
        }
        FClock->Follow(helper.Pid());
        FSink.BeginText(FName);
        const bool whole = ReadAll(helper);
        FSink.EndText();
        if (FFlow != Flow::Continue) return Outcome::Stopped; // the helper is ended as it goes
        const HelperProcess::Ending ending =
            whole ? helper.WaitUntil(*FClock, [this] { return Idle(); }) : HelperProcess::Ending::TooLate;
        if (ending == HelperProcess::Ending::Stopped) return Outcome::Stopped;
        if (ending == HelperProcess::Ending::Well) return Outcome::Read;
        return Unsuccessful(ending == HelperProcess::Ending::TooLate);
    }

    // A helper that ran out of time, or failed, is counted.
    Outcome Unsuccessful(bool tooSlow)
    {
        if (tooSlow) {
            FSink.Skipped(SkipReason::TooSlow, LossOf::Itself);
            return Outcome::TooSlow;
        }
        FSink.Skipped(SkipReason::Damaged, LossOf::Itself);
        return Outcome::Failed;
    }

    // The file read by this thread's own helper, kept running across files.
    Outcome Serve()
    {
        FSink.BeginText(FName);
        const PdfHelperSession::Result result = PdfHelperSession::For(FHelpers.reader).Read(
            FPdf, *FClock, [this](std::string_view text) { return TakeText(text); }, [this] { return Idle(); });
        FSink.EndText();
        if (result == PdfHelperSession::Result::Read) return Outcome::Read;
        if (result == PdfHelperSession::Result::Stopped) return Outcome::Stopped;
        if (result == PdfHelperSession::Result::NotStarted || result == PdfHelperSession::Result::Encrypted) {
            const bool encrypted = result == PdfHelperSession::Result::Encrypted;
            FSink.Skipped(encrypted ? SkipReason::Encrypted : SkipReason::NoHelper, LossOf::Itself);
            return Outcome::Failed;
        }
        return Unsuccessful(result == PdfHelperSession::Result::TooSlow);
    }

    // Pause and Cancel are honoured; the time spent paused is not the helpers'.
    bool Idle()
    {
        const auto start = HelperClock::Clock::now();
        FFlow = FSink.Idle();
        FClock->Ours(start);
        return FFlow == Flow::Continue;
    }

    // Nor is the time the text takes us, however long the filing keeps us.
    bool TakeText(std::string_view text)
    {
        const auto start = HelperClock::Clock::now();
        FFlow = FSink.Text(text);
        FClock->Ours(start);
        return FFlow == Flow::Continue;
    }

    // False when the helper ran out of time (it is ended then), or the
    // reading is to end.
    bool ReadAll(HelperProcess& helper)
    {
        std::string chunk(kChunk, '\0');
        pollfd output{helper.Output(), POLLIN, 0};
        for (;;) {
            if (FClock->TimeIsUp()) return false;
            const int ready = ::poll(&output, 1, kPollMs);
            if (ready <= 0) {
                if (!Idle()) return false;
                continue;
            }
            const ssize_t got = ::read(helper.Output(), chunk.data(), chunk.size());
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) return true;
            if (!TakeText(std::string_view(chunk.data(), static_cast<std::size_t>(got)))) return false;
        }
    }

    const std::string FName;
    TextSink& FSink;
    const PdfHelpers FHelpers;
    SpoolFile FFile;
    int FPdf = -1;
    std::optional<HelperClock> FClock; // of the file's helpers together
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

std::unique_ptr<Decoder> MakePdfDecoder(std::string name, TextSink& sink, PdfHelpers helpers, int original)
{
    helpers.reader = FoundBesideProgram(helpers.reader);
    helpers.text = FoundInPath(helpers.text);
    helpers.links = FoundInPath(helpers.links);
    return std::make_unique<PdfDecoder>(std::move(name), sink, std::move(helpers), original);
}

} // namespace vorlix::formats
