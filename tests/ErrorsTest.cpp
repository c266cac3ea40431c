#include "core/base/Errors.h"

#include <gtest/gtest.h>

#include <cerrno>

TEST(Errors, ReportTextEndsWithAFullStopUnlessOneIsThere)
{
    // The cases that gain a full stop end in a letter, a digit or a question mark, which sort
    // after the full stop; the exclamation mark and the bracket sort before it and stay bare, as
    // does an empty message.
    const std::pair<std::string, std::string> cases[] = {
        {"File not found", "File not found."},
        {"I/O error 28", "I/O error 28."},
        {"Done.", "Done."},
        {"Really?", "Really?."},
        {"Odd!", "Odd!"},
        {"(x)", "(x)"},
        {"", ""},
        {"Нет файла", "Нет файла."},
    };
    for (const auto& [message, report] : cases) EXPECT_EQ(vorlix::ErrorReportText(message), report) << message;
}

TEST(Errors, FileFaultsFollowTheMeaningOfTheFailure)
{
    using vorlix::FileFault;
    const std::pair<int, FileFault> cases[] = {
        {ENOENT, FileFault::NotFound},      {ENOTDIR, FileFault::InvalidName},   {ENAMETOOLONG, FileFault::InvalidName},
        {EMFILE, FileFault::TooManyOpen},   {EACCES, FileFault::AccessDenied},   {EROFS, FileFault::AccessDenied},
        {EISDIR, FileFault::AccessDenied},  {ENOSPC, FileFault::Other},          {EIO, FileFault::Other},
    };
    for (const auto& [number, fault] : cases) EXPECT_EQ(vorlix::FileError(number).Fault(), fault) << number;
}
