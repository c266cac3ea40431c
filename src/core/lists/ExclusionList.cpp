#include "core/lists/ExclusionList.h"

#include "core/base/AsciiText.h"
#include "core/base/AtomicFile.h"
#include "core/base/Errors.h"
#include "core/base/FileSystem.h"

#include <cerrno>
#include <system_error>

namespace vorlix {

namespace {
constexpr std::string_view kBlanks = " \t\r\v\f";
} // namespace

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
    const FileText file = ReadWholeFile(path);
    if (file.error != 0) throw FileError(file.error);
    AddLines(file.text);
}

void ExclusionList::AddEntry(std::string_view entry)
{
    if (entry.empty()) return;
    if (entry.front() == '@') {
        if (entry.size() > 1) FDomains.insert(LowerAscii(entry.substr(1)));
        return;
    }
    FAddresses.insert(LowerAscii(entry));
}

bool ExclusionList::Excludes(std::string_view address) const
{
    const std::string lower = LowerAscii(address);
    if (FAddresses.contains(lower)) return true;
    if (FDomains.empty()) return false;
    const std::size_t at = lower.rfind('@');
    if (at == std::string::npos) return false;
    // The domain, then each domain above it: a.b.example, b.example, example.
    for (std::string_view domain = std::string_view(lower).substr(at + 1);;) {
        if (FDomains.contains(std::string(domain))) return true;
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
    FileText file = ReadWholeFile(path);
    // No such file, or no folder to hold one: there is no list.
    if (file.error == ENOENT || file.error == ENOTDIR) return {};
    if (file.error != 0) throw FileError(file.error);
    return std::move(file.text);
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
