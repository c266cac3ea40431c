#include "core/lists/ExclusionList.h"

#include "core/base/AsciiText.h"
#include "core/base/AtomicFile.h"
#include "core/base/Errors.h"
#include "core/base/FileSystem.h"
#include "core/walk/FolderWalk.h"

#include <cerrno>
#include <sys/stat.h>
#include <system_error>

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
    // Told by its size, unread; one that grows past it is told when read.
    if (static_cast<std::uint64_t>(st.st_size) > ExclusionList::kMostBytes) throw FileError(FileFault::TooLarge);
    FileText file = ReadAll(fd.Get(), ExclusionList::kMostBytes);
    if (file.error == EFBIG) throw FileError(FileFault::TooLarge);
    if (file.error != 0) throw FileError(file.error);
    return std::move(file.text);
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
        // Without a last LF `end` is npos, and npos + 1 would wrap to 0, so the loop would never
        // finish.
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
