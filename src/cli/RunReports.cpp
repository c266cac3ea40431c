/*
 * Writes the notes that follow a run to standard error, so they never mix with a list printed on
 * standard output. The skipped and unread reports walk a table of reasons, leave out those with a
 * count of zero and join the rest into one line; with nothing to tell, no line is printed. Paths
 * and failure texts pass through the shared helpers for printable names and wording.
 */
#include "cli/RunReports.h"

#include "cli/FailureTexts.h"
#include "cli/Printable.h"
#include "core/base/Errors.h"

#include <cstdio>
#include <string>
#include <utility>

namespace vorlix::cli {

void ReportExcluded(std::int64_t excluded)
{
    // The cast matches %lld, since std::int64_t may be long rather than long long.
    std::fprintf(stderr, "vorlix-cli: left out %lld addresses on the do-not-mail list\n",
                 static_cast<long long>(excluded));
}

namespace {
// The reasons of what a deep read passed over in `of`, with the total.
std::pair<std::int64_t, std::string> SkipReasons(const ImportReport& report, LossOf of)
{
    // The order here is the order in the message, and a reason without a row is neither counted
    // nor named, so a new SkipReason needs one.
    static constexpr std::pair<SkipReason, const char*> kReasons[] = {
        {SkipReason::TooDeep, "too deep"}, {SkipReason::TooLarge, "too large"},
        {SkipReason::Encrypted, "encrypted"}, {SkipReason::Damaged, "damaged"}, {SkipReason::TooSlow, "too slow"},
        {SkipReason::NoTempSpace, "no temporary space"}, {SkipReason::NoHelper, "helper could not start"},
        {SkipReason::Changed, "changed while read"}};
    std::int64_t total = 0;
    std::string reasons;
    for (const auto& [reason, text] : kReasons) {
        const std::int64_t count = report.Skipped(reason, of);
        if (count == 0) continue;
        total += count;
        // With 1 too deep and 2 damaged, the total is 3 and the text "1 too deep, 2 damaged"; the
        // comma goes in only when something stands before it.
        reasons += (reasons.empty() ? "" : ", ") + std::to_string(count) + " " + text;
    }
    return {total, reasons};
}
} // namespace

void ReportSkipped(const ImportReport& report)
{
    // The two losses are asked for separately, so a run can print both lines, one or none.
    if (const auto [total, reasons] = SkipReasons(report, LossOf::Itself); total > 0) {
        std::fprintf(stderr, "vorlix-cli: %lld %s read only in part: %s\n", static_cast<long long>(total),
                     total == 1 ? "file" : "files", reasons.c_str());
    }
    if (const auto [total, reasons] = SkipReasons(report, LossOf::FileInside); total > 0) {
        std::fprintf(stderr, "vorlix-cli: passed over %lld inside %s: %s\n", static_cast<long long>(total),
                     total == 1 ? "file" : "files", reasons.c_str());
    }
}

void ReportUnread(const ImportReport& report)
{
    // As with the skipped reasons, a row is needed here for a reason to be shown, and the rows set
    // the order.
    static constexpr std::pair<UnreadReason, const char*> kReasons[] = {
        {UnreadReason::NotFound, "not found"},    {UnreadReason::Vanished, "vanished"},
        {UnreadReason::NoAccess, "no access"},    {UnreadReason::OpenFailed, "could not be opened"},
        {UnreadReason::ReadFailed, "read failed"}, {UnreadReason::SystemFolder, "system folders passed over"}};
    std::string reasons;
    for (const auto& [reason, text] : kReasons) {
        const std::int64_t count = report.Unread(reason);
        if (count == 0) continue;
        std::string paths;
        for (const std::string& path : report.UnreadPaths(reason)) {
            paths += (paths.empty() ? "" : ", ") + Printable(path);
        }
        // The report keeps a limited number of paths for a reason but counts them all, so the dots
        // tell that the names shown are fewer than the count.
        if (count > static_cast<std::int64_t>(UnreadSources::kPathsKept)) paths += ", ...";
        reasons += (reasons.empty() ? "" : ", ") + std::to_string(count) + " " + text + " (" + paths + ")";
    }
    if (!reasons.empty()) std::fprintf(stderr, "vorlix-cli: not read: %s\n", reasons.c_str());
}

void Report(const char* what, const std::exception& failure)
{
    // The failure's text is passed as an argument and not as the format, so a percent sign in a
    // file name is printed as it is.
    std::fprintf(stderr, "vorlix-cli: %s%s\n", what, ErrorReportText(FailureText(failure)).c_str());
}

} // namespace vorlix::cli
