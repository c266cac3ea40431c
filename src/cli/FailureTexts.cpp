/*
 * Puts failures into the words the command line prints. An errno is first sorted into a FileFault,
 * which a table turns into text; exceptions are told apart by their dynamic type and, when they
 * are file errors, end in the same table.
 */
#include "cli/FailureTexts.h"

#include "cli/Printable.h"
#include "core/base/Errors.h"

#include <new>
#include <utility>

namespace vorlix::cli {

std::string FileFaultText(int errorNumber)
{
    return FileFaultText(FaultOf(errorNumber), errorNumber);
}

std::string FileFaultText(FileFault fault, int errorNumber)
{
    static constexpr std::pair<FileFault, const char*> kTexts[] = {
        {FileFault::NotFound, "File not found"},
        {FileFault::InvalidName, "Invalid filename"},
        {FileFault::TooManyOpen, "Too many open files"},
        {FileFault::AccessDenied, "File access denied"},
        {FileFault::Folder, "is a folder, not a file"},
        {FileFault::NotAFile, "not a regular file (a pipe or a device)"},
        {FileFault::TooLarge, "larger than 256 MiB"}};
    for (const auto& [known, text] : kTexts) {
        if (known == fault) return text;
    }
    // A fault without a row in the table is told by its number, so errno 28 can still be looked
    // up.
    return "I/O error " + std::to_string(errorNumber);
}

std::string FailureText(const std::exception& failure)
{
    // Tested first because the what() of bad_alloc is worded by the library.
    if (dynamic_cast<const std::bad_alloc*>(&failure) != nullptr) return "out of memory";
    const auto* fileError = dynamic_cast<const FileError*>(&failure);
    if (fileError == nullptr) return failure.what();
    // A path that could not be written takes precedence over the fault and its number.
    if (!fileError->UnwritablePath().empty()) return "Unable to write to " + Printable(fileError->UnwritablePath());
    return FileFaultText(fileError->Fault(), fileError->ErrorNumber());
}

} // namespace vorlix::cli
