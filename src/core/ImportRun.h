#pragma once

#include "core/AddressList.h"
#include "core/BatchFiler.h"
#include "core/CandidateStream.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <vector>

namespace vorlix {

enum class ImportSource : std::uint8_t { isFiles = 0, isFolder = 1, isClipboard = 2 };

// What one import reads.
struct ImportRequest {
    ImportSource FSource = ImportSource::isFiles;
    std::vector<std::string> FFiles; // isFiles: read in this order; a folder among them is walked
    std::string FFolder;             // isFolder
    std::string FClipboardText;      // isClipboard
};

enum class RunOutcome { Finished, Stopped };

// One import: reads its source, finds the candidates of every '@' and files
// each into the good or the bad list unless that list holds it already.
//
// Run() may execute on a worker thread while other threads read the counters
// and the source name, and call SetPaused() and Cancel().
class ImportRun {
public:
    inline static const std::string kClipboardSourceName = "Буфера обмена";

    ImportRun(AddressList& good, AddressList& bad);

    // Performs the whole import. When it returns, every candidate found is
    // filed and the new-address count is stored, however the run ended; a
    // failure other than a file's escapes as an exception.
    RunOutcome Run(const ImportRequest& request);

    void SetPaused(bool paused);
    void Cancel();
    bool Paused() const { return FPaused.load(); }
    bool Cancelled() const { return FCancel.load(); }

    std::int64_t GoodCount() const { return FGoodCount.load(std::memory_order_relaxed); }
    std::int64_t BadCount() const { return FBadCount.load(std::memory_order_relaxed); }
    std::int64_t FileCount() const { return FFileCount.load(std::memory_order_relaxed); }
    std::int64_t BytesRead() const { return FBytesRead.load(std::memory_order_relaxed); }
    std::int64_t NewCount() const { return FNewCount.load(); }
    std::string SourceName() const;

private:
    void ImportFiles(const std::vector<std::string>& files);
    void ImportFolder(const std::string& folder);
    void ImportClipboard(std::string_view text);
    // Reads one file (or walks a folder); a file that cannot be read is
    // skipped and not counted.
    void ProcessFile(const std::string& name);
    // Finds the candidates of one whole text and hands them for filing.
    void ProcessText(std::string_view text);
    void ScanFolder(int folderFd);
    void ReadWalkedFile(int folderFd, const char* name);
    void ReadOpenFile(int fd, const struct stat& st);
    void AbandonFile();
    void SetSourceName(std::string name);
    // Honours Cancel and Pause between blocks of lines.
    void CheckPoint();

    CandidateStream FStream;

    std::atomic<std::int64_t> FGoodCount{0};
    std::atomic<std::int64_t> FBadCount{0};
    std::atomic<std::int64_t> FFileCount{0};
    std::atomic<std::int64_t> FBytesRead{0};
    std::atomic<std::int64_t> FNewCount{0};
    std::atomic<bool> FPaused{false};
    std::atomic<bool> FCancel{false};
    std::mutex FPauseMutex;
    std::condition_variable FPauseChanged;

    mutable std::mutex FSourceMutex;
    std::string FSourceName;

    // Files into the lists while the next text is read.
    BatchFiler FFiler;
};

} // namespace vorlix
