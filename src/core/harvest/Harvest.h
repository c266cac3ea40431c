#pragma once

#include "core/lists/AddressList.h"
#include "core/decode/DeepRead.h"
#include "core/run/ImportRequest.h"
#include "core/lists/Export.h"
#include "core/lists/ListFormats.h"
#include "core/lists/ListHistory.h"
#include "core/lists/ListView.h"
#include "core/walk/UnreadSources.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vorlix {

class ImportRun;

enum class ListKind { Good, Bad };

// What an import left to tell once it ended: how, how many new addresses it
// found, and what it passed over (of the files read and of files inside
// them, by SkipReason; paths it could not read, by UnreadReason, with the
// first few of each).
struct ImportReport {
    RunOutcome outcome = RunOutcome::Finished;
    std::int64_t newCount = 0;
    std::int64_t excluded = 0; // distinct good addresses the exclusion list kept out
    std::array<std::array<std::int64_t, kSkipReasons>, kLossPlaces> skipped{}; // by LossOf, then SkipReason
    std::array<std::int64_t, kUnreadReasons> unread{};
    std::array<std::vector<std::string>, kUnreadReasons> unreadPaths;

    std::int64_t Skipped(SkipReason reason, LossOf of) const
    {
        return skipped[static_cast<std::size_t>(of)][static_cast<std::size_t>(reason)];
    }
    // Of the files read and of files inside them together.
    std::int64_t Skipped(SkipReason reason) const
    {
        return Skipped(reason, LossOf::Itself) + Skipped(reason, LossOf::FileInside);
    }
    std::int64_t Unread(UnreadReason reason) const { return unread[static_cast<std::size_t>(reason)]; }
    const std::vector<std::string>& UnreadPaths(UnreadReason reason) const
    {
        return unreadPaths[static_cast<std::size_t>(reason)];
    }
    // Paths given or walked that could not be read: all unread ones but the
    // system folders, which a walk passes over by design.
    std::int64_t NotRead() const;
    void TakeUnread(const UnreadSources& unread);
};

// One harvest: the good and the bad list, what the user did to them (undoable
// deletions, exports), and what the last import found and passed over. The
// desktop program and vorlix-cli both keep theirs here.
class Harvest {
public:
    AddressList& List(ListKind kind) { return kind == ListKind::Good ? FGood : FBad; }
    const AddressList& List(ListKind kind) const { return kind == ListKind::Good ? FGood : FBad; }
    ListHistory& History(ListKind kind) { return kind == ListKind::Good ? FGoodHistory : FBadHistory; }

    // A run that imports into these lists; `deepKinds`: what a deep read
    // decodes (by default the core's kinds).
    std::unique_ptr<ImportRun> NewImport(const FileKinds* deepKinds = nullptr);
    // Takes the report of a run of this harvest once it has ended, however.
    void ImportEnded(const ImportRun& run, RunOutcome outcome);
    const ImportReport& LastImport() const { return FLastImport; }

    // The lists whose addresses closing would lose, with how many: the good
    // list's addresses added since its last whole export, and the bad
    // list's once that list has been exported at all.
    std::vector<std::pair<ListKind, std::size_t>> Unexported() const;

    // Exports `shown` (the list `kind` whole, or part of it) to a file or as
    // the clipboard's text, joined by `separator` (in pieces, handed to
    // `take` as they are made); a whole list exported counts as saved.
    // Whether it was exported: a stop asked for leaves the file as it was
    // and the list unsaved.
    bool ExportToFile(ListKind kind, const ListView& shown, bool whole, const std::string& path,
                      std::string_view separator, const StopAsked& stopAsked = {});
    bool ExportText(ListKind kind, const ListView& shown, bool whole, std::string_view separator,
                    const std::function<void(std::string_view piece)>& take, const StopAsked& stopAsked = {});
    // Exports `shown` as a table in `format`, the clipboard's source named `clipboardName`.
    bool ExportRecordsToFile(ListKind kind, const ListView& shown, bool whole, const std::string& path,
                             RecordFormat format, std::string_view clipboardName, const StopAsked& stopAsked = {});

private:
    // Whether `done`: only a whole list whose export is done counts as saved.
    bool Exported(ListKind kind, bool whole, bool done);

    AddressList FGood;
    AddressList FBad;
    ListHistory FGoodHistory{FGood};
    ListHistory FBadHistory{FBad};
    ImportReport FLastImport;
};

} // namespace vorlix
