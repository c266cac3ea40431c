#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace vorlix::cli {

struct CliOptions {
    std::vector<std::string> paths;       // "-" is standard input; none means standard input
    bool bad = false;                     // print the bad list instead of the good one
    std::optional<std::string> separator; // join like the export file instead of one per line
    std::string output;                   // empty: standard output
    bool quiet = false;
    bool deep = false;                    // read inside mail, Unicode text, archives, documents
    std::string format = "list";          // list, tsv, csv or jsonl
    std::vector<std::string> exclude;     // do-not-mail lists
    bool ignoreCase = false;              // addresses differing only in letter case are one
    unsigned jobs = 0;                    // files read at once; 0: as many as the cores allow
    std::vector<std::string> filesFrom;   // files naming more paths, read after `paths`; "-": standard input
    bool null = false;                    // path lists (in and out) part names by NUL, not by line
    bool listFiles = false;               // print the files a run would read instead of reading them
    bool merge = false;                   // the paths are tsv lists of runs over parts of one input
    std::string badOutput;                // also write the bad list, to this file
};

// The options, or the exit code when the program is done already (after
// --help or --version: 0; after a usage error, reported on stderr: 2).
std::variant<CliOptions, int> ParseCommandLine(int argc, char** argv);

} // namespace vorlix::cli
