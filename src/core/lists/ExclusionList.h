#pragma once

#include "core/lists/AddressList.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace vorlix {

// A do-not-mail list: addresses, compared with the case of ASCII letters
// aside, and "@domain" entries that keep out that domain and every domain
// below it. Its file must be a regular file of at most kMostBytes: a
// folder, a pipe or a device, or a larger file, is a FileError of its own.
class ExclusionList {
public:
    static constexpr std::uint64_t kMostBytes = std::uint64_t{256} << 20;

    ExclusionList();

    // One entry per line; blanks around an entry and empty lines are passed over.
    void AddLines(std::string_view text);
    // Adds the lines of the file at `path`; a file that cannot be read
    // throws FileError.
    void AddFile(const std::string& path);

    bool Empty() const { return FAddresses.Count() == 0 && FDomains.Count() == 0; }
    bool Excludes(std::string_view address) const;

private:
    void AddEntry(std::string_view entry);

    // Both fold letter case; looked up without a copy of what is looked up.
    AddressList FAddresses;
    AddressList FDomains; // without the '@'
};

// The good addresses a do-not-mail list kept out, each counted once (letter
// case aside): what an import and a merge of lists tell of it.
class KeptOutAddresses {
public:
    KeptOutAddresses() { FKept.SetFoldCase(true); }
    // The list to keep out by; none (or an empty one) keeps nothing out.
    void Use(const ExclusionList* exclusions) { FExclusions = exclusions && !exclusions->Empty() ? exclusions : nullptr; }
    // True, and counted, when the list keeps `address` out.
    bool KeepsOut(std::string_view address);
    std::int64_t Count() const { return static_cast<std::int64_t>(FKept.Count()); }

private:
    const ExclusionList* FExclusions = nullptr;
    AddressList FKept;
};

// The text of the do-not-mail list kept at `path`: empty when there is no
// such file; one that cannot be read throws FileError (an import must not go
// on without the list the user keeps).
std::string LoadExclusionText(const std::string& path);
// Replaces the list at `path` whole or not at all, like the settings file;
// throws FileError::Unwritable.
void SaveExclusionText(const std::string& path, std::string_view text);

} // namespace vorlix
