#include "cli/InputPaths.h"

#include "cli/FailureTexts.h"
#include "cli/Printable.h"
#include "core/base/Errors.h"
#include "core/base/FileSystem.h"
#include "core/run/ImportRequest.h"

#include <string_view>

namespace vorlix::cli {

namespace {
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
} // namespace

std::vector<std::string> InputPaths(const CliOptions& options)
{
    std::vector<std::string> paths = options.paths;
    for (const std::string& list : options.filesFrom) {
        const FileText file = ReadWholeFile(list == kStandardInput ? "/dev/stdin" : list);
        if (file.error != 0) throw Error(Printable(list) + ": " + FileFaultText(file.error));
        AddNames(file.text, options.null ? '\0' : '\n', paths);
    }
    if (paths.empty() && options.filesFrom.empty()) paths.emplace_back(kStandardInput);
    return paths;
}

} // namespace vorlix::cli
