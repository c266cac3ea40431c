#include "cli/CliOptions.h"
#include "cli/DeepReadModule.h"
#include "cli/FailureTexts.h"
#include "cli/InputPaths.h"
#include "cli/Printable.h"
#include "cli/ProgressMonitor.h"
#include "cli/RunReports.h"
#include "cli/SignalWatch.h"
#include "core/base/AtomicFile.h"
#include "core/base/Errors.h"
#include "core/base/FileSystem.h"
#include "core/base/Process.h"
#include "core/lists/ExclusionList.h"
#include "core/lists/Export.h"
#include "core/walk/FileListing.h"
#include "core/harvest/Harvest.h"
#include "core/run/ImportRun.h"
#include "core/lists/ListFormats.h"
#include "core/lists/ListMerge.h"
#include "core/walk/RunControl.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string_view>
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

// A failed allocation no guard can catch (a static object of a library made
// before main, a thread of a library's own) still ends the program with its
// message and status. No memory is asked for here.
[[noreturn]] void EndOnUncaughtFailure() noexcept
{
    static constexpr char kOutOfMemory[] = "vorlix-cli: out of memory.\n";
    static constexpr char kFailure[] = "vorlix-cli: an internal failure ended the program.\n";
    bool outOfMemory = false;
    if (const std::exception_ptr failure = std::current_exception()) {
        try {
            std::rethrow_exception(failure);
        } catch (const std::bad_alloc&) {
            outOfMemory = true;
        } catch (...) {
        }
    }
    const std::string_view text = outOfMemory ? std::string_view(kOutOfMemory, sizeof kOutOfMemory - 1)
                                              : std::string_view(kFailure, sizeof kFailure - 1);
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, text.data(), text.size());
    if (outOfMemory) std::_Exit(kImportFailed);
    std::abort();
}

struct TerminateHandler {
    TerminateHandler() { std::set_terminate(EndOnUncaughtFailure); }
};
// Made before any other static object of the program (CLI11's validators ask for memory).
__attribute__((init_priority(101))) const TerminateHandler gTerminateHandler;

constexpr int kNotAllRead = 4;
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
        } catch (const FileError& failure) {
            throw Error(cli::Printable(path) + ": " + cli::FailureText(failure));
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
    return request;
}

// The run's outcome, or nothing when the run itself failed (reported);
// `signal` gets the signal that stopped it.
std::optional<RunOutcome> Import(const cli::CliOptions& options, Harvest& harvest, int& signal)
{
    try {
        const ImportRequest request = RequestFor(options);
        const std::unique_ptr<ImportRun> run = harvest.NewImport(options.deep ? &cli::LoadDeepReadKinds() : nullptr);
        cli::ProgressMonitor monitor(*run, !options.quiet && ::isatty(STDERR_FILENO));
        const RunOutcome outcome = run->Run(request);
        monitor.Stop(outcome == RunOutcome::Stopped);
        signal = monitor.Signal();
        harvest.ImportEnded(*run, outcome);
        if (!options.quiet) {
            cli::ReportUnread(harvest.LastImport());
            cli::ReportSkipped(harvest.LastImport());
            if (!options.exclude.empty()) cli::ReportExcluded(harvest.LastImport().excluded);
        }
        return outcome;
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "vorlix-cli: the import failed: out of memory.\n");
    } catch (const std::exception& failure) {
        cli::Report("the import failed: ", failure);
    }
    return std::nullopt;
}

// Paths that could not be read, text that found no temporary space to be
// read in, a helper that the system's limits kept from starting, or a file
// cut while it was read: what the user can mend and run again.
bool NotAllRead(const ImportReport& report)
{
    return report.NotRead() > 0 || report.Skipped(SkipReason::NoTempSpace) > 0 ||
           report.Skipped(SkipReason::NoHelper) > 0 || report.Skipped(SkipReason::Changed) > 0;
}

const char* FaultText(RecordFault fault)
{
    switch (fault) {
    case RecordFault::FieldCount: return "not three fields parted by tabs";
    case RecordFault::Escape: return "a backslash that escapes nothing a tsv list escapes";
    case RecordFault::NoAddress: return "no address in its first field";
    case RecordFault::Count: return "its count is no whole number from 1 up";
    case RecordFault::LineEnd: return "the last line has no line end, so the list was cut short";
    case RecordFault::TooLong: return "a line longer than 256 MiB, which no record is";
    }
    return "";
}

// Adds the records of the tsv list at `path` ("-": standard input, from
// where it stands); false when it could not be read whole (reported). The
// control's Cancel stops the reading after the last whole record.
bool MergeList(const std::string& path, ListMerge& merge, RunControl& control)
{
    const bool standardInput = path == kStandardInput;
    UniqueFd opened = standardInput ? UniqueFd() : OpenPath(path, O_RDONLY);
    const int fd = standardInput ? STDIN_FILENO : opened.Get();
    if (fd < 0) {
        std::fprintf(stderr, "vorlix-cli: %s: %s\n", cli::Printable(path).c_str(), ErrorReportText(cli::FileFaultText(errno)).c_str());
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        std::fprintf(stderr, "vorlix-cli: %s: %s.\n", cli::Printable(path).c_str(),
                     cli::FileFaultText(FileFault::Folder, EISDIR).c_str());
        return false;
    }
    std::optional<RecordFaultAt> fault;
    int readError = 0;
    try {
        fault = merge.AddAll(fd, control);
    } catch (const std::system_error& failure) {
        readError = failure.code().value();
    }
    if (readError != 0) {
        std::fprintf(stderr, "vorlix-cli: %s: %s\n", cli::Printable(path).c_str(), ErrorReportText(cli::FileFaultText(readError)).c_str());
    } else if (fault) {
        std::fprintf(stderr, "vorlix-cli: %s:%llu: no line of a --format tsv list: %s\n", cli::Printable(path).c_str(),
                     static_cast<unsigned long long>(fault->line), FaultText(fault->fault));
    }
    return readError == 0 && !fault;
}

// The lists of runs over consecutive parts of one input, put together into
// the harvest's lists; false when one of them could not be (reported). A
// signal stops it after the last whole record, as it stops an import:
// `signal` gets it.
bool Merge(const cli::CliOptions& options, Harvest& harvest, int& signal)
{
    try {
        const std::shared_ptr<const ExclusionList> exclusions = ExclusionsOf(options);
        harvest.List(ListKind::Good).SetFoldCase(options.ignoreCase);
        harvest.List(ListKind::Bad).SetFoldCase(options.ignoreCase);
        ListMerge merge(harvest.List(ListKind::Good), harvest.List(ListKind::Bad), exclusions.get());
        RunControl control;
        cli::SignalWatch watch([&control] { control.Cancel(); });
        for (const std::string& path : options.paths) {
            if (!MergeList(path, merge, control)) return false;
            if (merge.Stopped()) break;
        }
        watch.End();
        signal = watch.Caught();
        if (!options.quiet && exclusions) cli::ReportExcluded(merge.Excluded());
        return true;
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "vorlix-cli: the merge failed: out of memory.\n");
    } catch (const std::exception& failure) {
        cli::Report("the merge failed: ", failure);
    }
    return false;
}

// A program started with standard input, output or error closed would hand
// those numbers to the first files it opens, and read or write them in their
// stead (its own wake-up pipe as its input, say). They are opened on
// /dev/null first: a closed input is an empty one.
// Whether standard output was closed at the start: a list meant for it then
// has nowhere to go.
bool gOutputClosed = false;

void OpenStandardDescriptors()
{
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
            if (fd == STDOUT_FILENO) gOutputClosed = true;
            ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        }
    }
}

// The reader of standard output left before the list was through: the
// other outputs are still written, then the program ends as a filter does.
bool gReaderGone = false;

// A pipe holds 64 KiB unless asked for more; a list of millions then goes
// through it in thousands of turns of writer and reader. Widened to 1 MiB
// where the system allows it; where not, it stays as it is.
void WidenPipe(int fd)
{
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode)) ::fcntl(fd, F_SETPIPE_SZ, kPipeSize);
}


// Writes `path` whole or not at all (standard output when empty) by
// `write`; false when it could not be written (reported after `what`).
template <typename Write>
bool WriteOutput(const std::string& path, const std::string& what, Write write)
{
    if (path.empty() && gOutputClosed) {
        std::fprintf(stderr, "vorlix-cli: %sthe list could not be written: standard output is closed\n", what.c_str());
        return false;
    }
    try {
        AsFileError([&] {
            try {
                if (path.empty()) WidenPipe(STDOUT_FILENO);
                OutputFile out = path.empty() ? OutputFile::StandardOutput() : OutputFile::Replace(path);
                write(out);
                out.Commit();
            } catch (const std::system_error& failure) {
                if (path.empty() && failure.code().value() == EPIPE) {
                    gReaderGone = true;
                    return;
                }
                throw;
            }
        });
    } catch (const std::exception& failure) {
        cli::Report(what.c_str(), failure);
        return false;
    }
    return true;
}

// One address per line, joined like the export file when a separator is
// given, or one record per address in the format asked for, into `path`.
bool PrintList(const cli::CliOptions& options, const AddressList& list, const std::string& path,
               const std::string& what = {})
{
    const std::string_view separator = options.separator ? std::string_view(*options.separator) : "\n";
    const std::string_view terminator = options.separator ? "" : "\n";
    const std::optional<RecordFormat> format = RecordFormatNamed(options.format);
    return WriteOutput(path, what, [&](OutputFile& out) {
        if (format) {
            WriteRecords(out, list, *format, "clipboard");
        } else {
            WriteAddresses(out, list, separator, terminator);
        }
    });
}

// The list asked for, and the bad list beside it when asked; false when one
// could not be written.
bool PrintLists(const cli::CliOptions& options, const Harvest& harvest)
{
    if (!PrintList(options, harvest.List(options.bad ? ListKind::Bad : ListKind::Good), options.output)) return false;
    return options.badOutput.empty() || PrintList(options, harvest.List(ListKind::Bad), options.badOutput,
                                                   cli::Printable(options.badOutput) + ": ");
}

// Prints the files a run over the paths would read, in its order, without
// reading them; the status as a run's would be, but for a stop.
int ListFiles(const cli::CliOptions& options)
{
    std::vector<std::string> files;
    UnreadSources unread;
    FileListing([&](const std::string& path) { files.push_back(path); }, unread).List(options.paths);
    ImportReport report;
    report.TakeUnread(unread);
    if (!options.quiet) cli::ReportUnread(report);
    const char end = options.null ? '\0' : '\n';
    for (const std::string& file : files) {
        if (!options.null && file.find('\n') != std::string::npos) {
            std::fprintf(stderr, "vorlix-cli: a name holds a line break, which a list of lines cannot hold; give -0: %s\n",
                         cli::Printable(file).c_str());
            return kWriteFailed;
        }
    }
    const bool written = WriteOutput(options.output, {}, [&](OutputFile& out) {
        for (const std::string& file : files) {
            out.Write(file);
            out.Write(std::string_view(&end, 1));
        }
    });
    if (!written) return kWriteFailed;
    return report.NotRead() > 0 ? kNotAllRead : 0;
}

// The lists written, a run stopped by `signal` ends by it: told first, since
// the progress line's summary, when it was drawn, says only "interrupted".
// One that came while a file was written ends the program as well.
int EndedBy(int signal, int status)
{
    if (signal == 0) signal = cli::SignalWatch::TakePending();
    if (signal == 0) return status;
    std::fprintf(stderr, "vorlix-cli: stopped by %s; the list holds what was found before it\n",
                 cli::SignalWatch::NameOf(signal));
    std::fflush(stderr);
    cli::SignalWatch::EndBy(signal);
}

// The whole program but for its start and end.
int RunCommand(const cli::CliOptions& options)
{
    if (options.listFiles) return ListFiles(options);
    // Before any other thread starts, so that each inherits them held.
    cli::SignalWatch::HoldSignals();
    Harvest harvest;
    int signal = 0;
    if (options.merge) {
        if (!Merge(options, harvest, signal)) return kImportFailed;
        if (options.output.empty()) cli::SignalWatch::ReleaseSignals();
        return EndedBy(signal, PrintLists(options, harvest) ? 0 : kWriteFailed);
    }
    const std::optional<RunOutcome> outcome = Import(options, harvest, signal);
    if (!outcome) return kImportFailed;
    // Printing to a reader that takes its time ends at Ctrl-C, as other
    // filters do; a file is written whole (or not at all) all the same.
    if (options.output.empty()) cli::SignalWatch::ReleaseSignals();
    if (!PrintLists(options, harvest)) return EndedBy(signal, kWriteFailed);
    return EndedBy(signal, NotAllRead(harvest.LastImport()) ? kNotAllRead : 0);
}

// The program itself, within main's guard.
int Main(int argc, char** argv)
{
    OpenStandardDescriptors();
    FewerHeapsUnderAnAddressLimit();
    const auto parsed = cli::ParseCommandLine(argc, argv);
    if (const int* exitCode = std::get_if<int>(&parsed)) return *exitCode;
    cli::CliOptions options = std::get<cli::CliOptions>(parsed);
    try {
        options.paths = cli::InputPaths(options);
    } catch (const std::exception& failure) {
        cli::Report("", failure);
        return kImportFailed;
    }
    std::signal(SIGPIPE, SIG_IGN);
    const int status = RunCommand(options);
    // The reader of standard output has gone (`vorlix-cli | head -1`): the
    // program ends quietly, as other filters do, by the signal a write to a
    // closed pipe raises.
    if (gReaderGone) cli::SignalWatch::EndBy(SIGPIPE);
    return status;
}

} // namespace

// A failed allocation anywhere outside the import's own guard (the command
// line, the lists' writing) ends the program with its message and status,
// never by std::terminate.
int main(int argc, char** argv)
{
    try {
        return Main(argc, argv);
    } catch (const std::bad_alloc&) {
        std::fputs("vorlix-cli: out of memory.\n", stderr);
    } catch (const std::exception& failure) {
        cli::Report("", failure);
    }
    return kImportFailed;
}
