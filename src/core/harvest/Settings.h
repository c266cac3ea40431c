#pragma once

#include <string>
#include <string_view>

namespace vorlix {

// The export separator is one character, held as its UTF-8 bytes.
inline constexpr std::string_view kDefaultSeparator = ";";
inline constexpr std::string_view kSettingsFileName = "Vorlix.ini";
// A line break as the separator: one address per line. It is stored as the
// two characters "\n", a value whose first character a reader that knows
// only one-character separators still takes.
inline constexpr std::string_view kLineBreakSeparator = "\n";
inline constexpr std::string_view kStoredLineBreak = "\\n";

// The separator stored in the settings file, or ';' when the file, its
// [Export] section or its Separator key is missing or the value is empty.
// Section and key match whatever their case; blanks around the value and one
// pair of enclosing quotes are dropped; the first character is taken, but
// the stored form of a line break gives a line break.
// Reading never fails: an unreadable file reads as missing.
std::string LoadSettings(const std::string& iniPath);

// Stores the separator, creating the file, the section or the key where
// missing, and keeping every other line of the file as it was. Throws
// FileError::Unwritable when the file cannot be written.
void SaveSettings(const std::string& iniPath, std::string_view separator);

// Whether deep read is on: `DeepRead=1` in the [Import] section. Anything
// else, a missing file, section or key included, means off.
bool LoadDeepRead(const std::string& iniPath);
// Stores DeepRead=1 or DeepRead=0 in [Import], as carefully as the separator.
void SaveDeepRead(const std::string& iniPath, bool on);
// Whether addresses that differ only in letter case are one: `IgnoreCase=1`
// in [Import]; anything else means no.
bool LoadIgnoreCase(const std::string& iniPath);
void SaveIgnoreCase(const std::string& iniPath, bool on);
// How many files an import reads at once: `Threads=N` in [Import]. 0, the
// default, means as many as the cores allow (see ImportRun); so does anything but a number from 0 to 1024.
unsigned LoadThreads(const std::string& iniPath);

// The first character of a UTF-8 text (its first byte, when that byte starts
// no valid sequence); empty for an empty text.
std::string FirstCharacter(std::string_view text);

} // namespace vorlix
