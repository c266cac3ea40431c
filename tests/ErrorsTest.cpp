/*
 * Feeds messages and system error numbers to the two functions that word failures and compares the
 * exact text.
 */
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

TEST(Errors, FileErrorTextsFollowTheMeaningOfTheFailure)
{
    // Failures without a wording of their own show their number, as EIO gives 5.
    const std::pair<int, std::string> cases[] = {
        {ENOENT, "File not found"},      {ENOTDIR, "Invalid filename"},   {ENAMETOOLONG, "Invalid filename"},
        {EMFILE, "Too many open files"}, {EACCES, "File access denied"}, {EROFS, "File access denied"},
        {ENOSPC, "I/O error 28"},        {EIO, "I/O error 5"},
    };
    for (const auto& [number, text] : cases) EXPECT_EQ(vorlix::IoErrorText(number), text) << number;
}
