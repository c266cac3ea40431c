#pragma once

#include "core/harvest/Harvest.h"

#include <exception>

namespace vorlix::cli {

// What the run could not read, on standard error:
// "not read: 1 not found (a.txt), 2 no access (b, c)".
void ReportUnread(const ImportReport& report);
// What a deep read passed over: of the files read ("1 file read only in part:
// 1 damaged"), and of files inside them ("passed over 3 inside files: 2 too
// large, 1 encrypted").
void ReportSkipped(const ImportReport& report);
// How many good addresses the do-not-mail lists kept out.
void ReportExcluded(std::int64_t excluded);
// "vorlix-cli: <what><the failure's text>."
void Report(const char* what, const std::exception& failure);

} // namespace vorlix::cli
