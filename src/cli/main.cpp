#include "cli/CliOptions.h"
#include "cli/DeepReadModule.h"
#include "cli/Printable.h"
#include "cli/ProgressMonitor.h"
#include "core/Harvest.h"
#include "core/AtomicFile.h"
#include "core/Errors.h"
#include "core/ExclusionList.h"
#include "core/Export.h"
#include "core/ImportRun.h"
#include "core/ListFormats.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <variant>

using namespace vorlix;

namespace {
constexpr int kWriteFailed = 1;
constexpr int kImportFailed = 3;
constexpr int kInterrupted = 130;
constexpr int kPipeSize = 1024 * 1024;

// The do-not-mail lists given, as one; a file that cannot be read is a
// failure of the import (thrown with its file-error text and name).
std::shared_ptr<const ExclusionList> ExclusionsOf(const cli::CliOptions& options)
{
    if (options.exclude.empty()) return nullptr;
    auto exclusions = std::make_shared<ExclusionList>();
    for (const std::string& path : options.exclude) {
        try {
            exclusions->AddFile(path);
        } catch (const Error& failure) {
            throw Error(cli::Printable(path) + ": " + failure.what());
        }
    }
    return exclusions;
}

ImportRequest RequestFor(const cli::CliOptions& options)
{
    ImportRequest request;
    request.FSource = ImportSource::isFiles;
    request.FFiles = options.paths;
    request.FDeepRead = options.deep;
    request.FIgnoreCase = options.ignoreCase;
    request.FThreads = options.jobs;
    request.FExclusions = ExclusionsOf(options);
    if (request.FFiles.empty()) request.FFiles.emplace_back(kStandardInput);
    return request;
}

void ReportExcluded(const cli::CliOptions& options, const ImportReport& report)
{
    if (options.exclude.empty()) return;
    std::fprintf(stderr, "vorlix-cli: left out %lld addresses on the do-not-mail list\n",
                 static_cast<long long>(report.excluded));
}

// What a deep read passed over, on standard error: "passed over 3 files inside others: 2 too large, 1 encrypted".
void ReportSkipped(const ImportReport& report)
{
    static constexpr std::pair<SkipReason, const char*> kReasons[] = {
        {SkipReason::TooDeep, "too deep"}, {SkipReason::TooLarge, "too large"},
        {SkipReason::Encrypted, "encrypted"}, {SkipReason::Damaged, "damaged"}, {SkipReason::TooSlow, "too slow"}};
    std::int64_t total = 0;
    std::string reasons;
    for (const auto& [reason, text] : kReasons) {
        const std::int64_t count = report.Skipped(reason);
        if (count == 0) continue;
        total += count;
        reasons += (reasons.empty() ? "" : ", ") + std::to_string(count) + " " + text;
    }
    if (total > 0) std::fprintf(stderr, "vorlix-cli: passed over %lld inside files: %s\n", static_cast<long long>(total), reasons.c_str());
}

// What the run could not read, on standard error: "not read: 1 not found (a.txt), 2 no access (b, c)".
void ReportUnread(const ImportReport& report)
{
    static constexpr std::pair<UnreadReason, const char*> kReasons[] = {
        {UnreadReason::NotFound, "not found"},    {UnreadReason::Vanished, "vanished"},
        {UnreadReason::NoAccess, "no access"},    {UnreadReason::OpenFailed, "could not be opened"},
        {UnreadReason::ReadFailed, "read failed"}, {UnreadReason::SystemFolder, "system folders passed over"}};
    std::string reasons;
    for (const auto& [reason, text] : kReasons) {
        const std::int64_t count = report.Unread(reason);
        if (count == 0) continue;
        std::string paths;
        for (const std::string& path : report.UnreadPaths(reason)) {
            paths += (paths.empty() ? "" : ", ") + cli::Printable(path);
        }
        if (count > static_cast<std::int64_t>(UnreadSources::kPathsKept)) paths += ", ...";
        reasons += (reasons.empty() ? "" : ", ") + std::to_string(count) + " " + text + " (" + paths + ")";
    }
    if (!reasons.empty()) std::fprintf(stderr, "vorlix-cli: not read: %s\n", reasons.c_str());
}

void Report(const char* what, const std::exception& failure)
{
    std::fprintf(stderr, "vorlix-cli: %s%s\n", what, ErrorReportText(failure.what()).c_str());
}

// The run's outcome, or nothing when the run itself failed (reported).
std::optional<RunOutcome> Import(const cli::CliOptions& options, Harvest& harvest)
{
    try {
        const ImportRequest request = RequestFor(options);
        const std::unique_ptr<ImportRun> run = harvest.NewImport(options.deep ? &cli::LoadDeepReadKinds() : nullptr);
        cli::ProgressMonitor monitor(*run, !options.quiet && ::isatty(STDERR_FILENO));
        const RunOutcome outcome = run->Run(request);
        monitor.Stop(outcome == RunOutcome::Stopped);
        harvest.ImportEnded(*run, outcome);
        if (!options.quiet) {
            ReportUnread(harvest.LastImport());
            ReportSkipped(harvest.LastImport());
            ReportExcluded(options, harvest.LastImport());
        }
        return outcome;
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "vorlix-cli: the import failed: out of memory.\n");
    } catch (const std::exception& failure) {
        Report("the import failed: ", failure);
    }
    return std::nullopt;
}

// A program started with standard input, output or error closed would hand
// those numbers to the first files it opens, and read or write them in their
// stead (its own wake-up pipe as its input, say). They are opened on
// /dev/null first: a closed input is an empty one.
void OpenStandardDescriptors()
{
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF) ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    }
}

// A pipe holds 64 KiB unless asked for more; a list of millions then goes
// through it in thousands of turns of writer and reader. Widened to 1 MiB
// where the system allows it; where not, it stays as it is.
void WidenPipe(int fd)
{
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode)) ::fcntl(fd, F_SETPIPE_SZ, kPipeSize);
}

// The reader of standard output has gone (`vorlix-cli | head -1`): the
// program ends quietly, as other filters do, by the signal a write to a
// closed pipe raises.
[[noreturn]] void EndLikeAFilter()
{
    std::signal(SIGPIPE, SIG_DFL);
    ::raise(SIGPIPE);
    std::_Exit(128 + SIGPIPE);
}

// One address per line, joined like the export file when a separator is
// given, or one record per address in the format asked for. False when the
// list could not be written (reported).
bool PrintList(const cli::CliOptions& options, const AddressList& list)
{
    const std::string_view separator = options.separator ? std::string_view(*options.separator) : "\n";
    const std::string_view terminator = options.separator ? "" : "\n";
    const std::optional<RecordFormat> format = RecordFormatNamed(options.format);
    try {
        WithFileErrorText([&] {
            try {
                if (options.output.empty()) WidenPipe(STDOUT_FILENO);
                OutputFile out =
                    options.output.empty() ? OutputFile::StandardOutput() : OutputFile::Replace(options.output);
                if (format) {
                    WriteRecords(out, list, *format, "clipboard");
                } else {
                    WriteAddresses(out, list, separator, terminator);
                }
                out.Commit();
            } catch (const std::system_error& failure) {
                if (options.output.empty() && failure.code().value() == EPIPE) EndLikeAFilter();
                throw;
            }
        });
    } catch (const std::exception& failure) {
        Report("", failure);
        return false;
    }
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    OpenStandardDescriptors();
    const auto parsed = cli::ParseCommandLine(argc, argv);
    if (const int* exitCode = std::get_if<int>(&parsed)) return *exitCode;
    const auto& options = std::get<cli::CliOptions>(parsed);
    std::signal(SIGPIPE, SIG_IGN);
    cli::ProgressMonitor::BlockWatchedSignals();

    Harvest harvest;
    const std::optional<RunOutcome> outcome = Import(options, harvest);
    if (!outcome) return kImportFailed;
    // Printing to a reader that takes its time ends at Ctrl-C, as other
    // filters do; a file is written whole (or not at all) all the same.
    if (options.output.empty()) cli::ProgressMonitor::UnblockWatchedSignals();
    if (!PrintList(options, harvest.List(options.bad ? ListKind::Bad : ListKind::Good))) return kWriteFailed;
    return *outcome == RunOutcome::Stopped ? kInterrupted : 0;
}
