#include "core/lists/ExclusionList.h"

#include "core/base/AsciiText.h"
#include "core/base/AtomicFile.h"
#include "core/base/Errors.h"
#include "core/base/FileSystem.h"
#include "core/walk/FolderWalk.h"

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace vorlix {

namespace {
constexpr std::string_view kBlanks = " \t\r\v\f";

// The text of a list the user keeps at `path`: a regular file, read whole
// up to ExclusionList::kMostBytes. Opened without blocking, so that a pipe
// nobody writes to is refused at once, never waited for.
std::string ReadListFile(const std::string& path)
{
    struct stat st {};
    const UniqueFd fd = OpenNamedPath(path, st);
    if (!fd.Valid()) throw FileError(errno);
    if (S_ISDIR(st.st_mode)) throw FileError(FileFault::Folder);
    if (!S_ISREG(st.st_mode)) throw FileError(FileFault::NotAFile);
    if (static_cast<std::uint64_t>(st.st_size) > ExclusionList::kMostBytes) throw FileError(FileFault::TooLarge);
    std::string text(static_cast<std::size_t>(st.st_size) + 1, '\0'); // one more tells a file that grew
    std::size_t have = 0;
    for (;;) {
        if (have == text.size()) text.resize(std::min<std::uint64_t>(2 * text.size(), ExclusionList::kMostBytes + 1));
        const ssize_t got = ::read(fd.Get(), text.data() + have, text.size() - have);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) throw FileError(errno);
        if (got == 0) break;
        have += static_cast<std::size_t>(got);
        if (have > ExclusionList::kMostBytes) throw FileError(FileFault::TooLarge);
    }
    text.resize(have);
    return text;
}
} // namespace

ExclusionList::ExclusionList()
{
    FAddresses.SetFoldCase(true);
    FDomains.SetFoldCase(true);
}

void ExclusionList::AddLines(std::string_view text)
{
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        AddEntry(Trim(text.substr(0, end), kBlanks));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    }
}

void ExclusionList::AddFile(const std::string& path)
{
    AddLines(ReadListFile(path));
}

void ExclusionList::AddEntry(std::string_view entry)
{
    if (entry.empty()) return;
    if (entry.front() == '@') {
        if (entry.size() > 1) FDomains.Add(entry.substr(1));
        return;
    }
    FAddresses.Add(entry);
}

bool ExclusionList::Excludes(std::string_view address) const
{
    if (FAddresses.IsInList(address)) return true;
    if (FDomains.Count() == 0) return false;
    const std::size_t at = address.rfind('@');
    if (at == std::string_view::npos) return false;
    // The domain, then each domain above it: a.b.example, b.example, example.
    for (std::string_view domain = address.substr(at + 1);;) {
        if (FDomains.IsInList(domain)) return true;
        const std::size_t dot = domain.find('.');
        if (dot == std::string_view::npos) return false;
        domain.remove_prefix(dot + 1);
    }
}

bool KeptOutAddresses::KeepsOut(std::string_view address)
{
    if (FExclusions == nullptr || !FExclusions->Excludes(address)) return false;
    FKept.Add(address);
    return true;
}

std::string LoadExclusionText(const std::string& path)
{
    try {
        return ReadListFile(path);
    } catch (const FileError& failure) {
        // No such file, or no folder to hold one: there is no list.
        if (failure.ErrorNumber() == ENOENT || failure.ErrorNumber() == ENOTDIR) return {};
        throw;
    }
}

void SaveExclusionText(const std::string& path, std::string_view text)
{
    try {
        OutputFile out = OutputFile::Replace(path);
        out.Write(text);
        out.Commit();
    } catch (const std::system_error&) {
        throw FileError::Unwritable(path);
    }
}

} // namespace vorlix
