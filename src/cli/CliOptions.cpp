#include "cli/CliOptions.h"

#include "core/Settings.h"
#include "core/Version.h"

#include <CLI/CLI.hpp>

namespace vorlix::cli {

namespace {
constexpr int kUsageError = 2;

std::string OneCharacter(const std::string& value)
{
    if (value.empty() || FirstCharacter(value) != value) return "the separator must be exactly one character";
    return {};
}
} // namespace

std::variant<CliOptions, int> ParseCommandLine(int argc, char** argv)
{
    CliOptions options;
    CLI::App app{"Harvests e-mail addresses from files, folder trees and standard input.\n"
                 "Prints the good addresses found, one per line, in the order first met.",
                 "vorlix-cli"};
    app.set_version_flag("--version", std::string("vorlix-cli ") + kVersion);
    app.add_option("PATH", options.paths,
                   "Files and folders to read, in this order; folders are walked with all their "
                   "subfolders; - is standard input (the default when no path is given)");
    app.add_flag("--bad", options.bad, "Print the bad list (candidates that are no valid address)");
    app.add_option("--separator", options.separator,
                   "Join the addresses by this one character, with no line break at all")
        ->check(CLI::Validator(OneCharacter, "CHAR", "one character"));
    app.add_option("-o,--output", options.output, "Write the list to FILE instead of standard output")
        ->option_text("FILE");
    app.add_flag("-q,--quiet", options.quiet, "No progress line and no summary on standard error");
    app.add_flag("--deep", options.deep,
                 "Deep read: read inside saved mail, UTF-16 text, archives and compressed files, "
                 "office documents and PDF before scanning");
    app.add_option("--format", options.format,
                   "list: the addresses alone (the default); tsv, csv or jsonl: each address with the "
                   "times it was met and the source it was first met in")
        ->check(CLI::IsMember({"list", "tsv", "csv", "jsonl"}))
        ->option_text("FORMAT");
    app.add_option("--exclude", options.exclude,
                   "A do-not-mail list: one address (letter case aside) or @domain (with its subdomains) "
                   "a line; good addresses on it are left out. May be given more than once")
        ->option_text("FILE")
        ->allow_extra_args(false);
    app.add_flag("--ignore-case", options.ignoreCase,
                 "Addresses that differ only in letter case are one address (the first spelling met is kept)");
    app.add_option("-j,--jobs", options.jobs,
                   "Read N files at once, each on a core of its own (default: one per core, at most 16); "
                   "the lists are the same whatever N is")
        ->option_text("N")
        ->check(CLI::Range(1U, 1024U));
    try {
        app.parse(argc, argv);
        if (options.separator && options.format != "list") {
            throw CLI::ValidationError("--separator", "joins the addresses of --format list only");
        }
    } catch (const CLI::Success& done) {
        return app.exit(done);
    } catch (const CLI::ParseError& failure) {
        app.exit(failure);
        return kUsageError;
    }
    return options;
}

} // namespace vorlix::cli
