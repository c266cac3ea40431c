/*
 * Builds the list of paths a run reads, from the command line and from the lists of names, keeping
 * their order and any duplicates.
 */
#include "cli/InputPaths.h"

#include "cli/FailureTexts.h"
#include "cli/Printable.h"
#include "core/base/Errors.h"
#include "core/base/FileSystem.h"
#include "core/run/ImportRequest.h"

#include <cerrno>
#include <string_view>

namespace vorlix::cli {

namespace {
// Appends the names found between separators: "a\n\nb" gives "a" and "b". The last name needs no
// separator after it, and spaces or a carriage return stay part of a name.
void AddNames(std::string_view text, char separator, std::vector<std::string>& paths)
{
    while (!text.empty()) {
        const std::size_t end = text.find(separator);
        const std::string_view name = text.substr(0, end);
        if (!name.empty()) paths.emplace_back(name);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
}

// The text of a list of names; standard input is read from where it stands,
// as a path named "-" is.
FileText ReadList(const std::string& list)
{
    return list == kStandardInput ? ReadStandardInput(kMostListBytes) : ReadWholeFile(list, kMostListBytes);
}
} // namespace

std::vector<std::string> InputPaths(const CliOptions& options)
{
    std::vector<std::string> paths = options.paths;
    for (const std::string& list : options.filesFrom) {
        const FileText file = ReadList(list);
        if (file.error == EFBIG) throw Error(Printable(list) + ": " + FileFaultText(FileFault::TooLarge, EFBIG));
        if (file.error != 0) throw Error(Printable(list) + ": " + FileFaultText(file.error));
        // Checked before the split, so that a NUL-parted list read as lines is refused instead of
        // giving one long false name.
        if (!options.null && file.text.find('\0') != std::string::npos) {
            throw Error(Printable(list) + ": a name holds a NUL byte, which no path can hold; give -0 if the names are parted by NUL");
        }
        AddNames(file.text, options.null ? '\0' : '\n', paths);
    }
    // A list that was given but holds no names leaves the result empty; it does not make the run
    // wait for standard input.
    if (paths.empty() && options.filesFrom.empty()) paths.emplace_back(kStandardInput);
    return paths;
}

} // namespace vorlix::cli
