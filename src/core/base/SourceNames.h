#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vorlix {

// The name in a list of paths that stands for the already open standard
// input; also the source name of what was read from it.
inline constexpr std::string_view kStandardInput = "-";

// What has no name of its own is named by a code: a NUL, a letter for what
// it stands for and, for a place inside a file, its number. No path and no
// name inside an archive holds a NUL, so no file can be taken for a code.
// The core only codes; each front end puts the codes in its own words.
//
// The clipboard's text, as a source of addresses.
inline constexpr std::string_view kClipboardSource{"\0c", 2};
// Standard input, as the name shown while it is read.
inline constexpr std::string_view kStandardInputShown{"\0s", 2};

// Places inside a file: a message of a mailbox, an attachment with no file name.
enum class Place : char { Message = 'm', Attachment = 'a' };
std::string PlaceName(Place place, std::uint64_t number);

// The words a front end puts for the codes.
struct SourceWords {
    std::string_view clipboard;
    std::string_view standardInput;
    std::string_view message;    // followed by a space and the number
    std::string_view attachment; // followed by a space and the number
};
// The words of the lists' files (tsv, csv, jsonl), whichever program writes
// them: "box.mbox › message 2 › attachment 1".
inline constexpr SourceWords kRecordWords{"clipboard", "-", "message", "attachment"};

// `source` with every code put in `words`; a NUL that starts no code is dropped.
std::string WordedSource(std::string_view source, const SourceWords& words);

} // namespace vorlix
