#include "core/ImportRun.h"

#include "core/AddressList.h"
#include "core/BatchFiler.h"
#include "core/BytePump.h"
#include "core/CandidateStream.h"
#include "core/DeepRead.h"
#include "core/Errors.h"
#include "core/FileSystem.h"
#include "core/FolderWalk.h"
#include "core/RunControl.h"
#include "core/TextFilter.h"
#include "core/TextScanner.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <mutex>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace vorlix {

namespace {
constexpr std::size_t kReadSize = 256 * 1024;
// A read is not started with less room than this left in the batch.
constexpr std::size_t kMinimumRead = 64 * 1024;
// A long text in memory is handed for filing in parts of this many candidates.
constexpr std::size_t kCandidatesPerBatch = 16 * 1024;
} // namespace

// The run's pipeline: sources walked, files pumped, kinds sniffed, texts
// decoded and scanned, candidates filed; and the counters the front ends show.
class ImportRun::Pipeline final : private WalkVisitor {
public:
    Pipeline(AddressList& good, AddressList& bad, const FileKinds& deepKinds)
        : FDeepKinds(deepKinds)
        , FFiler(good, bad, FGoodCount, FBadCount)
    {
    }

    RunOutcome Run(const ImportRequest& request);

    RunControl FControl;
    std::atomic<std::int64_t> FGoodCount{0};
    std::atomic<std::int64_t> FBadCount{0};
    std::atomic<std::int64_t> FFileCount{0};
    std::atomic<std::int64_t> FBytesRead{0};
    std::atomic<std::int64_t> FNewCount{0};
    std::atomic<std::int64_t> FFileSize{0}; // of the file being read, 0 when unknown
    std::atomic<std::int64_t> FFileRead{0}; // bytes of it read so far
    std::atomic<std::int64_t> FSkipped[kSkipReasons] = {};
    UnreadSources FUnread;

    std::string SourceName() const
    {
        std::lock_guard lock(FSourceMutex);
        return FSourceName;
    }
    std::int64_t ExcludedCount() const { return FFiler.ExcludedCount(); }

private:
    // Each step answers whether the run goes on: EndRun once the user
    // cancelled.
    Flow Import(const ImportRequest& request);
    Flow ImportFiles(const std::vector<std::string>& files);
    Flow ImportFolder(const std::string& folder);
    Flow ImportClipboard(std::string_view text);
    // Reads one file (or walks a folder); a file that cannot be read is
    // skipped and not counted.
    Flow ProcessFile(const std::string& name);
    Flow ProcessStandardInput();
    // Finds the candidates of one whole text and hands them for filing.
    void ProcessText(std::string_view text);
    // The walk's files, and what it could not read.
    Flow ReadFile(int fd, const struct stat& st, const std::string& folder, const std::string& name) override;
    Flow PassOver(UnreadReason reason, const std::string& path) override;
    Flow ReadOpenFile(int fd, const struct stat& st, const std::string& name, off_t offset = 0);
    // Reads the rest of a file through a deep-read decoder, starting with the
    // `first` block already read.
    Flow ReadDecoded(BytePump& pump, std::string_view first, std::unique_ptr<Decoder> decoder);
    // The file being read, as the user can find it: the path named, or the
    // walked folder's path and the name in it.
    std::string CurrentPath() const;
    void SetSourceName(std::string name);
    // Honours Cancel and Pause.
    Flow CheckPoint() override;

    const FileKinds& FDeepKinds;
    bool FDeepRead = false;
    std::shared_ptr<const ExclusionList> FExclusions; // held while the filer uses it
    CandidateStream FStream;
    mutable std::mutex FSourceMutex;
    std::string FSourceName;
    // Files into the lists while the next text is read.
    BatchFiler FFiler;
    TextScanner FTexts{FStream, FFiler, [this] { return CheckPoint(); },
                       [this](std::string name) { SetSourceName(std::move(name)); },
                       [this](SkipReason reason) { FSkipped[static_cast<std::size_t>(reason)].fetch_add(1); }};
    std::unique_ptr<char[]> FRawBlock; // a deep read's undecoded bytes
    std::string FFolderPath;           // of the folder being walked, else empty
    std::string FFileName;             // the file being read: its name in FFolderPath, or its path
    bool FRan = false;
};

RunOutcome ImportRun::Pipeline::Run(const ImportRequest& request)
{
    // The counters, the cancel flag and the filer's state belong to one import.
    if (std::exchange(FRan, true)) throw std::logic_error("an import run is used once");
    RunOutcome outcome = RunOutcome::Finished;
    std::exception_ptr failure;
    FDeepRead = request.FDeepRead;
    FExclusions = request.FExclusions;
    FFiler.Exclude(FExclusions.get());
    FFiler.SetFoldCase(request.FIgnoreCase);
    try {
        if (Import(request) == Flow::EndRun) outcome = RunOutcome::Stopped;
    } catch (...) {
        failure = std::current_exception();
    }
    // However the run ended, what it found is filed and counted; the first failure is reported.
    try {
        FFiler.Flush();
    } catch (...) {
        if (!failure) failure = std::current_exception();
    }
    FNewCount = FGoodCount + FBadCount;
    if (failure) std::rethrow_exception(failure);
    return outcome;
}

Flow ImportRun::Pipeline::Import(const ImportRequest& request)
{
    switch (request.FSource) {
    case ImportSource::isFiles:
        return ImportFiles(request.FFiles);
    case ImportSource::isFolder:
        return ImportFolder(request.FFolder);
    case ImportSource::isClipboard:
        return ImportClipboard(request.FClipboardText);
    }
    return Flow::Continue;
}

// The text stays the caller's, so everything found in it is filed before it goes.
void ImportRun::Pipeline::ProcessText(std::string_view text)
{
    FStream.Reset();
    for (std::size_t offset = 0; offset < text.size(); offset += kReadSize) {
        FStream.Feed(text.substr(offset, kReadSize), FFiler.Current().found);
        if (FFiler.Current().found.items.size() >= kCandidatesPerBatch) FFiler.Submit();
    }
    FStream.Finish(FFiler.Current().found);
    FFiler.Flush();
}

Flow ImportRun::Pipeline::ImportClipboard(std::string_view text)
{
    SetSourceName(kClipboardSourceName);
    FFiler.SetSource(std::string(kClipboardSource));
    ProcessText(text);
    return Flow::Continue;
}

Flow ImportRun::Pipeline::ImportFiles(const std::vector<std::string>& files)
{
    for (const std::string& name : files) {
        if (FControl.Cancelled()) return Flow::EndRun; // a list of empty files gives no read to stop at
        const Flow flow = name == kStandardInput ? ProcessStandardInput() : ProcessFile(name);
        if (flow == Flow::EndRun) return flow;
    }
    return Flow::Continue;
}

Flow ImportRun::Pipeline::ImportFolder(const std::string& folder)
{
    UniqueFd fd = OpenPath(folder, O_RDONLY | O_DIRECTORY);
    if (!fd.Valid()) return PassOver(ReasonOfOpenFailure(errno, false), folder);
    return FolderWalk(*this).Walk(std::move(fd), folder);
}

// A path the user named is read whatever it is; a folder is walked. It is
// opened without blocking, so that a pipe nobody writes to cannot hold the
// open; the reading then waits for it in a way Cancel can end.
Flow ImportRun::Pipeline::ProcessFile(const std::string& name)
{
    const std::string shown = BaseName(name);
    SetSourceName(shown);
    FFolderPath.clear();
    FFileName = name;
    UniqueFd fd = OpenPath(name, O_RDONLY | O_NONBLOCK);
    struct stat st {};
    if (!fd.Valid() || ::fstat(fd.Get(), &st) != 0) return PassOver(ReasonOfOpenFailure(errno, false), name);
    if (S_ISDIR(st.st_mode)) return FolderWalk(*this).Walk(std::move(fd), name);
    return ReadOpenFile(fd.Get(), st, shown);
}

// The descriptor the program was given, from where it stands, like cat: the
// caller may have read part of it already, and it may be a socket or belong
// to another user, so it is neither reopened nor closed.
Flow ImportRun::Pipeline::ProcessStandardInput()
{
    SetSourceName(kStandardInputSourceName);
    FFolderPath.clear();
    FFileName = kStandardInput;
    struct stat st {};
    if (::fstat(STDIN_FILENO, &st) != 0) return PassOver(UnreadReason::ReadFailed, FFileName);
    return ReadOpenFile(STDIN_FILENO, st, kStandardInputSourceName, ::lseek(STDIN_FILENO, 0, SEEK_CUR));
}

// A path that gave nothing (or not all) is counted, unless the user's stop is
// what ended it (an interrupted open or read).
Flow ImportRun::Pipeline::PassOver(UnreadReason reason, const std::string& path)
{
    FStream.Reset();
    if (FControl.Cancelled()) return Flow::EndRun;
    FUnread.Add(reason, path);
    return Flow::Continue;
}

std::string ImportRun::Pipeline::CurrentPath() const
{
    return FFolderPath.empty() ? FFileName : FFolderPath + "/" + FFileName;
}

Flow ImportRun::Pipeline::ReadFile(int fd, const struct stat& st, const std::string& folder, const std::string& name)
{
    SetSourceName(name);
    FFolderPath = folder;
    FFileName = name;
    return ReadOpenFile(fd, st, name);
}

// Reads a file to its end and counts it. A read failure abandons the file
// uncounted; what it gave so far stays filed. With deep read on, the file's
// head tells whether a decoder takes it.
Flow ImportRun::Pipeline::ReadOpenFile(int fd, const struct stat& st, const std::string& name, off_t offset)
{
    BytePump pump(fd, st, offset, FControl, [this] { return CheckPoint(); });
    FFileRead.store(0, std::memory_order_relaxed);
    FFileSize.store(pump.Left() == BytePump::kUnknown ? 0 : static_cast<std::int64_t>(pump.Left()),
                    std::memory_order_relaxed);
    TextFilter filter;
    FStream.Reset();
    FFiler.SetSource(CurrentPath());
    bool first = FDeepRead;
    while (!pump.Done() && !filter.Ended()) {
        TextBatch& batch = FFiler.WithRoom(kMinimumRead);
        const std::size_t wanted = std::min(kReadSize, batch.Room());
        const ssize_t got = first ? pump.ReadHead(batch.Free(), wanted, FileKinds::kHeadSize)
                                  : pump.Read(batch.Free(), wanted);
        if (got == BytePump::kStopped) return Flow::EndRun;
        if (got < 0) return PassOver(UnreadReason::ReadFailed, CurrentPath());
        if (got == 0) break;
        const std::string_view block(batch.Free(), static_cast<std::size_t>(got));
        if (std::exchange(first, false)) {
            FTexts.StartFile(name, CurrentPath(), S_ISREG(st.st_mode) && offset == 0 ? fd : -1);
            auto decoder = FDeepKinds.Open(block.substr(0, FileKinds::kHeadSize), "", FTexts, 0);
            if (decoder) return ReadDecoded(pump, block, std::move(decoder));
        }
        batch.used += block.size();
        filter.Push(block, [&](std::string_view piece) { FStream.Feed(piece, batch.found); });
        FBytesRead.fetch_add(got, std::memory_order_relaxed);
        FFileRead.fetch_add(got, std::memory_order_relaxed);
        if (CheckPoint() == Flow::EndRun) return Flow::EndRun;
    }
    FStream.Finish(FFiler.Current().found);
    FFileCount.fetch_add(1, std::memory_order_relaxed);
    return Flow::Continue;
}

// A file that decodes to more text than its budget (a compression bomb)
// stops early (the scanner counts it); what it gave so far stays filed.
Flow ImportRun::Pipeline::ReadDecoded(BytePump& pump, std::string_view first, std::unique_ptr<Decoder> decoder)
{
    if (!FRawBlock) FRawBlock = std::make_unique_for_overwrite<char[]>(kReadSize);
    FBytesRead.fetch_add(static_cast<std::int64_t>(first.size()), std::memory_order_relaxed);
    FFileRead.fetch_add(static_cast<std::int64_t>(first.size()), std::memory_order_relaxed);
    FTexts.FileBytesRead(first.size());
    // The first block lies where the decoded text is about to go.
    std::memcpy(FRawBlock.get(), first.data(), first.size());
    Flow flow = decoder->Push(std::string_view(FRawBlock.get(), first.size()));
    while (flow == Flow::Continue && !pump.Done()) {
        if (CheckPoint() == Flow::EndRun) return Flow::EndRun;
        const ssize_t got = pump.Read(FRawBlock.get(), kReadSize);
        if (got == BytePump::kStopped) return Flow::EndRun;
        if (got < 0) return PassOver(UnreadReason::ReadFailed, CurrentPath());
        if (got == 0) break;
        FTexts.FileBytesRead(static_cast<std::uint64_t>(got));
        FBytesRead.fetch_add(got, std::memory_order_relaxed);
        FFileRead.fetch_add(got, std::memory_order_relaxed);
        flow = decoder->Push(std::string_view(FRawBlock.get(), static_cast<std::size_t>(got)));
    }
    if (flow == Flow::Continue) flow = decoder->Finish();
    if (flow == Flow::EndRun) return flow;
    if (flow == Flow::EndFile) {
        decoder.reset(); // ends any work of its own before the text is closed
        FStream.Finish(FFiler.Current().found);
    }
    FFileCount.fetch_add(1, std::memory_order_relaxed);
    return Flow::Continue;
}

Flow ImportRun::Pipeline::CheckPoint()
{
    // The counters show all that was found before the pause.
    return FControl.CheckPoint([this] { FFiler.Flush(); });
}

void ImportRun::Pipeline::SetSourceName(std::string name)
{
    std::lock_guard lock(FSourceMutex);
    FSourceName = std::move(name);
}

ImportRun::ImportRun(AddressList& good, AddressList& bad, const FileKinds* deepKinds)
    : FPipeline(std::make_unique<Pipeline>(good, bad, deepKinds ? *deepKinds : CoreFileKinds()))
{
}

ImportRun::~ImportRun() = default;

RunOutcome ImportRun::Run(const ImportRequest& request)
{
    return FPipeline->Run(request);
}

void ImportRun::SetPaused(bool paused)
{
    FPipeline->FControl.SetPaused(paused);
}

void ImportRun::Cancel()
{
    FPipeline->FControl.Cancel();
}

bool ImportRun::Paused() const
{
    return FPipeline->FControl.Paused();
}

std::int64_t ImportRun::GoodCount() const
{
    return FPipeline->FGoodCount.load(std::memory_order_relaxed);
}

std::int64_t ImportRun::BadCount() const
{
    return FPipeline->FBadCount.load(std::memory_order_relaxed);
}

std::int64_t ImportRun::FileCount() const
{
    return FPipeline->FFileCount.load(std::memory_order_relaxed);
}

std::int64_t ImportRun::BytesRead() const
{
    return FPipeline->FBytesRead.load(std::memory_order_relaxed);
}

std::int64_t ImportRun::CurrentFileSize() const
{
    return FPipeline->FFileSize.load(std::memory_order_relaxed);
}

std::int64_t ImportRun::CurrentFileRead() const
{
    return FPipeline->FFileRead.load(std::memory_order_relaxed);
}

std::int64_t ImportRun::NewCount() const
{
    return FPipeline->FNewCount.load();
}

std::int64_t ImportRun::ExcludedCount() const
{
    return FPipeline->ExcludedCount();
}

std::int64_t ImportRun::SkippedCount(SkipReason reason) const
{
    return FPipeline->FSkipped[static_cast<std::size_t>(reason)].load(std::memory_order_relaxed);
}

const UnreadSources& ImportRun::Unread() const
{
    return FPipeline->FUnread;
}

std::string ImportRun::SourceName() const
{
    return FPipeline->SourceName();
}

} // namespace vorlix
