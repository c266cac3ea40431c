#include "core/harvest/Harvest.h"

#include "core/base/AtomicFile.h"
#include "core/base/Errors.h"
#include "core/lists/Export.h"
#include "core/run/ImportRun.h"

namespace vorlix {

std::unique_ptr<ImportRun> Harvest::NewImport(const FileKinds* deepKinds)
{
    return std::make_unique<ImportRun>(FGood, FBad, deepKinds);
}

void Harvest::ImportEnded(const ImportRun& run, RunOutcome outcome)
{
    ImportReport report;
    report.outcome = outcome;
    report.newCount = run.NewCount();
    report.excluded = run.ExcludedCount();
    for (std::size_t place = 0; place < kLossPlaces; ++place) {
        for (std::size_t i = 0; i < kSkipReasons; ++i) {
            report.skipped[place][i] = run.SkippedCount(static_cast<SkipReason>(i), static_cast<LossOf>(place));
        }
    }
    report.TakeUnread(run.Unread());
    FLastImport = std::move(report);
}

void ImportReport::TakeUnread(const UnreadSources& sources)
{
    for (std::size_t i = 0; i < kUnreadReasons; ++i) {
        const auto reason = static_cast<UnreadReason>(i);
        unread[i] = sources.Count(reason);
        unreadPaths[i] = sources.FirstPaths(reason);
    }
}

std::int64_t ImportReport::NotRead() const
{
    std::int64_t total = 0;
    for (std::size_t i = 0; i < kUnreadReasons; ++i) {
        if (static_cast<UnreadReason>(i) != UnreadReason::SystemFolder) total += unread[i];
    }
    return total;
}

std::vector<std::pair<ListKind, std::size_t>> Harvest::Unexported() const
{
    std::vector<std::pair<ListKind, std::size_t>> lists;
    if (FGoodHistory.Unexported() > 0) lists.emplace_back(ListKind::Good, FGoodHistory.Unexported());
    // With 5 unexported addresses in each list and the bad one never exported, only the good list
    // is returned.
    if (FBadHistory.EverExported() && FBadHistory.Unexported() > 0) {
        lists.emplace_back(ListKind::Bad, FBadHistory.Unexported());
    }
    return lists;
}

bool Harvest::ExportToFile(ListKind kind, const ListView& shown, bool whole, const std::string& path,
                           std::string_view separator, const StopAsked& stopAsked)
{
    return Exported(kind, whole, WriteExportFile(path, shown, separator, stopAsked));
}

bool Harvest::ExportText(ListKind kind, const ListView& shown, bool whole, std::string_view separator,
                         const std::function<void(std::string_view piece)>& take, const StopAsked& stopAsked)
{
    return Exported(kind, whole, ClipboardExportText(shown, separator, take, stopAsked));
}

bool Harvest::ExportRecordsToFile(ListKind kind, const ListView& shown, bool whole, const std::string& path,
                                  RecordFormat format, std::string_view clipboardName, const StopAsked& stopAsked)
{
    const bool done = AsFileError([&] {
        OutputFile out = OutputFile::Replace(path);
        return CommitUnlessStopped(out, WriteRecords(out, shown, format, clipboardName, stopAsked), stopAsked);
    });
    return Exported(kind, whole, done);
}

bool Harvest::Exported(ListKind kind, bool whole, bool done)
{
    if (whole && done) History(kind).Exported();
    return done;
}

} // namespace vorlix
