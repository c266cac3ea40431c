#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vorlix {

enum class ImportSource : std::uint8_t { isFiles = 0, isFolder = 1, isClipboard = 2 };

// The name in FFiles that stands for the already open standard input.
inline constexpr std::string_view kStandardInput = "-";

// What one import reads.
struct ImportRequest {
    ImportSource FSource = ImportSource::isFiles;
    std::vector<std::string> FFiles; // isFiles: read in this order; a folder among them is walked
    std::string FFolder;             // isFolder
    std::string FClipboardText;      // isClipboard
    // Decodes files of the kinds deep read knows (mail, UTF-16, and what the
    // run was given) before scanning them; off, every file is read as plain text.
    bool FDeepRead = false;
};

// How a run ended: it read its whole source, or the user stopped it.
enum class RunOutcome { Finished, Stopped };

} // namespace vorlix
