#include "cli/CliOptions.h"
#include "cli/ProgressMonitor.h"
#include "core/AddressList.h"
#include "core/AtomicFile.h"
#include "core/Errors.h"
#include "core/Export.h"
#include "core/ImportRun.h"

#include <csignal>
#include <cstdio>
#include <new>
#include <optional>
#include <unistd.h>
#include <variant>

using namespace vorlix;

namespace {
constexpr int kWriteFailed = 1;
constexpr int kImportFailed = 3;
constexpr int kInterrupted = 130;

ImportRequest RequestFor(const cli::CliOptions& options)
{
    ImportRequest request;
    request.FSource = ImportSource::isFiles;
    request.FFiles = options.paths;
    request.FDeepRead = options.deep;
    if (request.FFiles.empty()) request.FFiles.emplace_back(kStandardInput);
    return request;
}

void Report(const char* what, const std::exception& failure)
{
    std::fprintf(stderr, "vorlix-cli: %s%s\n", what, ErrorReportText(failure.what()).c_str());
}

// The run's outcome, or nothing when the run itself failed (reported).
std::optional<RunOutcome> Harvest(const cli::CliOptions& options, AddressList& good, AddressList& bad)
{
    try {
        ImportRun run(good, bad);
        cli::ProgressMonitor monitor(run, !options.quiet && ::isatty(STDERR_FILENO));
        const RunOutcome outcome = run.Run(RequestFor(options));
        monitor.Stop(outcome == RunOutcome::Stopped);
        return outcome;
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "vorlix-cli: the import failed: out of memory.\n");
    } catch (const std::exception& failure) {
        Report("the import failed: ", failure);
    }
    return std::nullopt;
}

// One address per line, or joined like the export file when a separator is
// given. False when the list could not be written (reported).
bool PrintList(const cli::CliOptions& options, const AddressList& list)
{
    const std::string_view separator = options.separator ? std::string_view(*options.separator) : "\n";
    const std::string_view terminator = options.separator ? "" : "\n";
    try {
        WithFileErrorText([&] {
            OutputFile out = options.output.empty() ? OutputFile::StandardOutput() : OutputFile::Replace(options.output);
            WriteAddresses(out, list, separator, terminator);
            out.Commit();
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
    const auto parsed = cli::ParseCommandLine(argc, argv);
    if (const int* exitCode = std::get_if<int>(&parsed)) return *exitCode;
    const auto& options = std::get<cli::CliOptions>(parsed);
    std::signal(SIGPIPE, SIG_IGN);
    cli::ProgressMonitor::BlockWatchedSignals();

    AddressList good;
    AddressList bad;
    const std::optional<RunOutcome> outcome = Harvest(options, good, bad);
    if (!outcome) return kImportFailed;
    if (!PrintList(options, options.bad ? bad : good)) return kWriteFailed;
    return *outcome == RunOutcome::Stopped ? kInterrupted : 0;
}
