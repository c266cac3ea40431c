#pragma once

#include "core/decode/DeepRead.h"
#include "core/run/ImportRequest.h"
#include "core/walk/UnreadSources.h"

#include <cstdint>
#include <memory>
#include <string>

namespace vorlix {

class AddressList;
class FileKinds;

// One import: reads its source, finds the candidates of every '@' and files
// each into the good or the bad list unless that list holds it already.
//
// Run() may execute on a worker thread while other threads read the counters
// and the source name, and call SetPaused() and Cancel().
class ImportRun {
public:
    // `deepKinds`: the kinds of file a deep read decodes; by default those the core knows.
    ImportRun(AddressList& good, AddressList& bad, const FileKinds* deepKinds = nullptr);
    ~ImportRun();
    ImportRun(const ImportRun&) = delete;
    ImportRun& operator=(const ImportRun&) = delete;

    // Performs the whole import. When it returns, every candidate found is
    // filed and the new-address count is stored, however the run ended; a
    // failure other than a file's escapes as an exception. A run imports
    // once: a second call throws std::logic_error.
    RunOutcome Run(const ImportRequest& request);

    // Pause holds the run at its next check point; Cancel stops it there, or
    // at once while it waits for a pipe or a device.
    void SetPaused(bool paused);
    void Cancel();
    bool Paused() const;
    // Whether the run holds at the pause now, with all it found before it
    // counted; WaitUntilHeld() waits until it does (after SetPaused(true)).
    bool Held() const;
    void WaitUntilHeld() const;

    std::int64_t GoodCount() const;
    std::int64_t BadCount() const;
    std::int64_t FileCount() const;
    std::int64_t BytesRead() const;
    std::int64_t NewCount() const;
    // How far the reading of the current file has come: its size as it was
    // opened (0 when it tells none, like a pipe) and the bytes read of it.
    std::int64_t CurrentFileSize() const;
    std::int64_t CurrentFileRead() const;
    // Distinct good addresses the request's exclusion list kept out.
    std::int64_t ExcludedCount() const;
    // What a deep read passed over for `reason`: of the files read
    // themselves, or of files inside them.
    std::int64_t SkippedCount(SkipReason reason, LossOf of) const;
    // Both together.
    std::int64_t SkippedCount(SkipReason reason) const;
    // Files and folders the run was given or met but could not read (whole).
    const UnreadSources& Unread() const;
    // The name of what is being read, shown while it is read: a file's name,
    // with the place inside it; the clipboard and standard input by their
    // codes (SourceNames.h).
    std::string SourceName() const;

private:
    class Pipeline;
    std::unique_ptr<Pipeline> FPipeline;
};

} // namespace vorlix
