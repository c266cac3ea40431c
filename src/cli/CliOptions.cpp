/*
 * Turns the command line into a CliOptions, or into an exit code when nothing is left to run.
 * CLI11 writes the values straight into the fields of one options object as it parses, checking
 * single values on the way; RefuseConflicts then looks at the filled object for combinations that
 * cannot go together. Both steps report trouble by throwing CLI11 exceptions, so one pair of
 * handlers turns help, version and usage errors into the returned code.
 */
#include "cli/CliOptions.h"

#include "core/harvest/Settings.h"
#include "core/base/Version.h"

#include <CLI/CLI.hpp>

#include <algorithm>

namespace vorlix::cli {

namespace {
constexpr int kUsageError = 2;

// A CLI11 validator answers by its return value: an empty string accepts, other text is the error
// shown. A value passes when FirstCharacter gives it back whole; the empty value is refused before
// that call.
std::string OneCharacter(const std::string& value)
{
    if (value.empty() || FirstCharacter(value) != value) return "the separator must be exactly one character";
    return {};
}

bool Named(const std::vector<std::string>& names, const std::string& name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

// The combinations no run can carry out, as the option to blame and why.
void RefuseConflicts(const CliOptions& options)
{
    // The format is "list" unless --format changes it, so --separator alone passes and --separator
    // with --format csv is refused. The tests run in order and the first that fails throws, so one
    // conflict is reported at a time.
    if (options.separator && options.format != "list") {
        throw CLI::ValidationError("--separator", "joins the addresses of --format list only");
    }
    if (!options.badOutput.empty() && options.bad) {
        throw CLI::ValidationError("--bad-output", "writes the bad list beside the good one; leave out --bad");
    }
    if (options.null && options.filesFrom.empty() && !options.listFiles) {
        throw CLI::ValidationError("-0", "parts the names of --files-from or --list-files only");
    }
    // With "-" both as a path and as a list, one stream would have to give the names and the text
    // to scan.
    if (Named(options.filesFrom, "-") && (Named(options.paths, "-") || options.filesFrom.size() > 1)) {
        throw CLI::ValidationError("--files-from", "standard input can be read only once");
    }
    // --output and -0 are not refused here, because ListFiles in main.cpp obeys both.
    if (options.listFiles && (options.merge || options.bad || !options.badOutput.empty() || options.separator ||
                              options.format != "list")) {
        throw CLI::ValidationError("--list-files", "prints names only: no list options go with it");
    }
    if (options.merge && options.deep) {
        throw CLI::ValidationError("--merge", "reads lists written by vorlix-cli, which need no --deep");
    }
}
} // namespace

std::variant<CliOptions, int> ParseCommandLine(int argc, char** argv)
{
    // Declared before the app, which keeps references to these fields and fills them during parse;
    // the defaults set in the struct stand for options not given.
    CliOptions options;
    CLI::App app{"Harvests e-mail addresses from files, folder trees and standard input.\n"
                 "Prints the good addresses found, one per line, in the order first met.",
                 "vorlix-cli"};
    app.set_version_flag("--version", std::string("vorlix-cli ") + kVersion);
    app.add_option("PATH", options.paths,
                   "Files and folders to read, in this order; folders are walked with all their "
                   "subfolders; - is standard input (the default when no path is given)");
    app.add_flag("--bad", options.bad, "Print the bad list (candidates that are no valid address)");
    // The optional stays empty unless the option is given, which is how RefuseConflicts and
    // PrintList tell "not given" from a chosen character.
    app.add_option("--separator", options.separator,
                   "Join the addresses by this one character, with no line break at all")
        ->check(CLI::Validator(OneCharacter, "CHAR", "one character"));
    app.add_option("-o,--output", options.output, "Write the list to FILE instead of standard output")
        ->option_text("FILE");
    app.add_flag("-q,--quiet", options.quiet, "No progress line and no summary on standard error");
    app.add_flag("--deep", options.deep,
                 "Deep read: read inside saved mail, UTF-16 text, archives and compressed files, "
                 "office documents and PDF before scanning");
    // IsMember without a transform compares the spelling exactly, so "CSV" is refused and later
    // code can compare with the lower-case names.
    app.add_option("--format", options.format,
                   "list: the addresses alone (the default); tsv, csv or jsonl: each address with the "
                   "times it was met and the source it was first met in")
        ->check(CLI::IsMember({"list", "tsv", "csv", "jsonl"}))
        ->option_text("FORMAT");
    // A vector option would otherwise take several values in a row: in "--exclude no.txt folder"
    // the folder would become a second list instead of a path. Without extra arguments, each use
    // takes one value.
    app.add_option("--exclude", options.exclude,
                   "A do-not-mail list: one address (letter case aside) or @domain (with its subdomains) "
                   "a line; good addresses on it are left out. May be given more than once")
        ->option_text("FILE")
        ->allow_extra_args(false);
    app.add_flag("--ignore-case", options.ignoreCase,
                 "Addresses that differ only in letter case are one address (the first spelling met is kept)");
    // The range starts at 1, so a user cannot give 0, and 0 in the field keeps meaning that the
    // option was not used.
    app.add_option("-j,--jobs", options.jobs,
                   "Read N files at once, each on a core of its own (default: one per core but one for the filing, at least 2 on two cores, at most 4; with --deep at most 8; a reader that would share the filing's core starts only once the filing waits for text); "
                   "the lists are the same whatever N is")
        ->option_text("N")
        ->check(CLI::Range(1U, 1024U));
    app.add_option("--bad-output", options.badOutput,
                   "Write the bad list to FILE too, in the same format, from the same reading")
        ->option_text("FILE");
    app.add_option("--files-from", options.filesFrom,
                   "Read the paths named in FILE too (one a line, or parted by NUL with -0), after those "
                   "on the command line; - is standard input. May be given more than once")
        ->option_text("FILE")
        ->allow_extra_args(false);
    app.add_flag("-0,--null", options.null, "The names of --files-from and --list-files are parted by NUL");
    app.add_flag("--list-files", options.listFiles,
                 "Print the files a run would read, in the order it would read them, without reading them");
    app.add_flag("--merge", options.merge,
                 "The paths are --format tsv lists of runs over consecutive parts of one input: print the "
                 "list one run over the whole input gives (counts added, first sources kept)");
    try {
        app.parse(argc, argv);
        // Runs after the parse because options may come in any order, and inside the try because
        // its ValidationError is a ParseError too.
        RefuseConflicts(options);
    } catch (const CLI::Success& done) {
        // --help and --version arrive here as exceptions. Success derives from ParseError, so its
        // handler has to stand first, or both would end with the usage status.
        return app.exit(done);
    } catch (const CLI::ParseError& failure) {
        // Called for the message it prints; the code it returns differs by kind of error and is
        // dropped for the one fixed status.
        app.exit(failure);
        return kUsageError;
    }
    return options;
}

} // namespace vorlix::cli
