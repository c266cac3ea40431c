#include "cli/CliOptions.h"
#include "cli/ProgressMonitor.h"
#include "core/AtomicFile.h"
#include "core/Errors.h"
#include "core/Export.h"
#include "core/ImportRun.h"

#include <csignal>
#include <cstdio>
#include <unistd.h>
#include <variant>

using namespace vorlix;

namespace {
constexpr int kWriteFailed = 1;
constexpr int kInterrupted = 130;

ImportRequest RequestFor(const cli::CliOptions& options)
{
    ImportRequest request;
    request.FSource = ImportSource::isFiles;
    for (const std::string& path : options.paths) request.FFiles.push_back(path == "-" ? "/dev/stdin" : path);
    if (request.FFiles.empty()) request.FFiles.push_back("/dev/stdin");
    return request;
}

// One address per line, or joined like the export file when a separator is given.
void PrintList(const cli::CliOptions& options, const AddressList& list)
{
    const std::string_view separator = options.separator ? std::string_view(*options.separator) : "\n";
    const std::string_view terminator = options.separator ? "" : "\n";
    WithFileErrorText([&] {
        OutputFile out = options.output.empty() ? OutputFile::StandardOutput() : OutputFile::Replace(options.output);
        WriteAddresses(out, list, separator, terminator);
        out.Commit();
    });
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
    ImportRun run(good, bad);
    bool interrupted = false;
    try {
        cli::ProgressMonitor monitor(run, !options.quiet && ::isatty(STDERR_FILENO));
        run.Run(RequestFor(options));
        monitor.Stop();
        interrupted = monitor.Interrupted();
        PrintList(options, options.bad ? bad : good);
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "vorlix-cli: %s\n", ErrorReportText(failure.what()).c_str());
        return kWriteFailed;
    }
    return interrupted ? kInterrupted : 0;
}
