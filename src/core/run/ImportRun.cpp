#include "core/run/ImportRun.h"

#include "core/lists/AddressList.h"
#include "core/run/BatchFiler.h"
#include "core/base/BoundedChannel.h"
#include "core/decode/DeepRead.h"
#include "core/base/Errors.h"
#include "core/base/FileSystem.h"
#include "core/walk/FolderWalk.h"
#include "core/run/ReaderShare.h"
#include "core/run/ReadingLane.h"
#include "core/run/RunState.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

namespace vorlix {

namespace {
// A group of files for one reader holds no more bytes than this (unless
// one file is larger), no more files than the share of open files allows,
// and no more than readers take this long to read, by the time files took
// them of late: files that cost much (PDFs read deeply) go one by one, so
// that every reader gets some.
constexpr std::uint64_t kGroupBytes = 1 << 20;
constexpr std::chrono::nanoseconds kGroupTime = std::chrono::milliseconds(2);
} // namespace

// The run's pipeline: sources walked, and each file handed to a reader in
// the order met; with several readers, each on a thread of its own, the
// filer files their finds in that order still.
class ImportRun::Pipeline final : private WalkVisitor {
public:
    Pipeline(AddressList& good, AddressList& bad, const FileKinds& deepKinds)
        : FDeepKinds(deepKinds)
        , FFiler(good, bad, FRun.FGoodCount, FRun.FBadCount, 1, [this] { return FRun.FControl.Cancelled(); })
    {
    }

    RunOutcome Run(const ImportRequest& request);

    RunState FRun;
    // The user's stop: every reader stops at its next check point, and the
    // filer waits no longer for files that will not come whole.
    void Stop()
    {
        FRun.FControl.Cancel();
        FFiler.Stop();
    }
    std::int64_t ExcludedCount() const { return FFiler.ExcludedCount(); }

private:
    // Each step answers whether the run goes on: EndRun once the user
    // cancelled.
    Flow Import(const ImportRequest& request);
    Flow ImportFiles(const std::vector<std::string>& files);
    Flow ImportFolder(const std::string& folder);
    // Reads one file (or walks a folder); a file that cannot be opened is
    // passed over and not counted.
    Flow ProcessFile(const std::string& name);
    Flow ProcessStandardInput();
    // The walk's files, and what it could not read.
    Flow ReadFile(UniqueFd& fd, const struct stat& st, const std::string& folder, const std::string& name) override;
    Flow PassOver(UnreadReason reason, const std::string& path) override;
    Flow CheckPoint() override;
    // Has the file read, whole or in pieces.
    Flow Dispatch(FileToRead file);
    // Numbers a file or a piece and has it read: here, or by the next free reader.
    Flow Send(FileToRead file);
    // A large file read deeply, by several readers: its kind cuts it into
    // pieces, handed to the readers as the cut finds them.
    struct Pieces {
        const FileKind* kind = nullptr;
        std::shared_ptr<const UniqueFd> shared; // the file's descriptor, closed once the last piece is read
        std::size_t sent = 0;
    };
    // The pieces the cut did not hand on; none when the file is read whole.
    std::vector<FilePiece> Cut(FileToRead& file, Pieces& pieces);
    Flow SendPiece(FileToRead& file, Pieces& pieces, const FilePiece& bytes, bool last);
    // Hands the files gathered so far to the next free reader.
    Flow SendGroup();
    // The files of a group, by what files cost the readers of late.
    std::size_t FilesInGroupNow() const;
    // Reads one file of a group, and notes the time it took.
    Flow ReadTimed(ReadingLane& reader, const FileToRead& file);
    void StartReaders(const ImportRequest& request);
    // The readers' threads, each reading the files handed to it; one `held`
    // back first waits until the filing thread asks for it.
    void ReadOn(ReadingLane& reader, bool held) noexcept;
    // Lets the readers finish what they were given; the first failure of one is thrown.
    void StopReaders();

    const FileKinds& FDeepKinds;
    std::shared_ptr<const ExclusionList> FExclusions; // held while the filer uses it
    // A reader that would share a core with the filing thread waits here
    // until the filing thread, waiting for text, asks for it. Outlives the filer.
    std::unique_ptr<BoundedChannel<bool>> FReadersWanted;
    BatchFiler FFiler;
    std::vector<std::unique_ptr<ReadingLane>> FReaders;
    std::vector<std::thread> FThreads;
    // Files go to the readers in small groups: one hand-over per file would
    // cost more than reading a small one. Made as the readers start.
    std::unique_ptr<BoundedChannel<std::vector<FileToRead>>> FFiles;
    std::vector<FileToRead> FGroup;
    std::size_t FGroupSize = 1;    // most files in a group
    // The time a file took a reader of late; 0 before the first.
    std::atomic<std::int64_t> FNanosPerFile{0};
    std::uint64_t FGroupBytes = 0; // the sizes of its files
    std::mutex FFailureMutex;
    std::exception_ptr FReaderFailure;
    std::atomic<bool> FReadersStopped{false}; // a reader ended on the user's stop
    std::uint64_t FNextOrder = 0; // of the next file met
    bool FDeepRead = false;
    std::uint64_t FPieceBytes = ImportRequest::kDefaultPieceBytes;
    bool FRan = false;
};

RunOutcome ImportRun::Pipeline::Run(const ImportRequest& request)
{
    // The counters, the cancel flag and the filer's state belong to one import.
    if (std::exchange(FRan, true)) throw std::logic_error("an import run is used once");
    RunOutcome outcome = RunOutcome::Finished;
    std::exception_ptr failure;
    FExclusions = request.FExclusions;
    FDeepRead = request.FDeepRead;
    FPieceBytes = std::max<std::uint64_t>(request.FPieceBytes, 1);
    FFiler.Exclude(FExclusions.get());
    FFiler.SetFoldCase(request.FIgnoreCase);
    try {
        StartReaders(request);
        if (Import(request) == Flow::EndRun || SendGroup() == Flow::EndRun) outcome = RunOutcome::Stopped;
    } catch (...) {
        failure = std::current_exception();
    }
    // However the run ended, what it found is filed and counted; the first failure is reported.
    try {
        StopReaders();
    } catch (...) {
        if (!failure) failure = std::current_exception();
    }
    try {
        FFiler.Finish();
    } catch (...) {
        if (!failure) failure = std::current_exception();
    }
    FRun.FNewCount = FRun.FGoodCount + FRun.FBadCount;
    if (failure) std::rethrow_exception(failure);
    if (FReadersStopped) outcome = RunOutcome::Stopped;
    return outcome;
}

void ImportRun::Pipeline::StartReaders(const ImportRequest& request)
{
    const bool alone = request.FSource == ImportSource::isClipboard;
    const std::size_t asked = alone ? 1 : ReadersFor(request.FThreads, request.FDeepRead);
    const ReaderShare share = ShareOpenFiles(asked, request.FDeepRead);
    const std::size_t readers = share.readers;
    FFiles = std::make_unique<BoundedChannel<std::vector<FileToRead>>>(share.waiting);
    FGroupSize = share.group;
    FFiler.SetLaneCount(readers);
    for (std::size_t i = 0; i < readers; ++i) {
        FReaders.push_back(
            std::make_unique<ReadingLane>(FRun, FFiler.LaneAt(i), FDeepKinds, request.FDeepRead, readers == 1));
    }
    if (readers == 1) return; // the walking thread reads
    const std::size_t heldBack = ReadersHeldBack(request.FThreads, readers, request.FDeepRead);
    if (heldBack > 0) {
        FReadersWanted = std::make_unique<BoundedChannel<bool>>(heldBack);
        FFiler.AskForReaders(FReadersWanted.get(), heldBack);
    }
    for (std::size_t i = 0; i < readers; ++i) {
        const bool held = i + heldBack >= readers;
        try {
            FThreads.emplace_back([this, held, &reader = *FReaders[i]] { ReadOn(reader, held); });
        } catch (const std::system_error&) {
            // The system gives no more threads (a limit on processes): the run
            // reads with those it has, or on this thread alone. A lane without
            // a reader hands nothing over.
            break;
        }
    }
}

void ImportRun::Pipeline::ReadOn(ReadingLane& reader, bool held) noexcept
{
    try {
        if (held && !FReadersWanted->Receive()) return; // the run ended without asking for it
        for (;;) {
            std::optional<std::vector<FileToRead>> group = FFiles->TryReceive();
            if (!group) {
                reader.HandOverIfAwaited(); // the filer need not wait for this reader's next files
                group = FFiles->Receive();
            }
            if (!group) break;
            for (const FileToRead& file : *group) {
                if (FRun.FControl.Cancelled() || ReadTimed(reader, file) == Flow::EndRun) {
                    FReadersStopped = true;
                    reader.HandOver();
                    return;
                }
            }
        }
        reader.HandOver();
    } catch (...) {
        {
            std::lock_guard lock(FFailureMutex);
            if (!FReaderFailure) FReaderFailure = std::current_exception();
        }
        // The others stop too, and nobody waits for this reader's files.
        Stop();
        FFiles->Cancel();
    }
}

void ImportRun::Pipeline::StopReaders()
{
    if (FFiles) FFiles->Close();
    if (FReadersWanted) FReadersWanted->Close(); // a reader held back until now is not wanted
    for (std::thread& thread : FThreads) thread.join();
    FThreads.clear();
    if (FReaderFailure) std::rethrow_exception(FReaderFailure);
}

Flow ImportRun::Pipeline::Dispatch(FileToRead file)
{
    Pieces pieces;
    const std::vector<FilePiece> rest = Cut(file, pieces);
    if (FRun.FControl.Cancelled()) return Flow::EndRun;
    if (pieces.sent == 0 && rest.size() < 2) return Send(std::move(file));
    for (std::size_t i = 0; i < rest.size(); ++i) {
        if (SendPiece(file, pieces, rest[i], i + 1 == rest.size()) == Flow::EndRun) return Flow::EndRun;
    }
    return Flow::Continue;
}

// One reader reads a file whole: the cut would only cost its time.
std::vector<FilePiece> ImportRun::Pipeline::Cut(FileToRead& file, Pieces& pieces)
{
    if (FThreads.empty() || !FDeepRead || !S_ISREG(file.st.st_mode) || file.offset != 0 || file.st.st_size <= 0) {
        return {};
    }
    const auto size = static_cast<std::uint64_t>(file.st.st_size);
    if (size / 2 < FPieceBytes) return {};
    std::string head(FileKinds::kHeadSize, '\0');
    const ssize_t got = ::pread(file.fd, head.data(), head.size(), 0);
    if (got <= 0) return {}; // the reader meets the failure again, and counts it
    head.resize(static_cast<std::size_t>(got));
    const FileKinds::Choice choice = FDeepKinds.Choose(head);
    if (choice.kind == nullptr || !choice.kind->cut || !choice.kind->openPiece) return {};
    pieces.kind = choice.kind;
    return choice.kind->cut(
        head, file.fd, size, FPieceBytes, [this] { return CheckPoint() != Flow::EndRun; },
        [&](const FilePiece& piece) { return SendPiece(file, pieces, piece, false) != Flow::EndRun; });
}

Flow ImportRun::Pipeline::SendPiece(FileToRead& file, Pieces& pieces, const FilePiece& bytes, bool last)
{
    if (!pieces.shared) pieces.shared = std::make_shared<const UniqueFd>(std::move(file.owned));
    FileToRead piece;
    piece.fd = file.fd;
    piece.shared = pieces.shared;
    piece.st = file.st;
    piece.folder = file.folder;
    piece.name = file.name;
    piece.shown = file.shown;
    piece.piece = FileToRead::Piece{bytes, pieces.kind, last};
    ++pieces.sent;
    return Send(std::move(piece));
}

Flow ImportRun::Pipeline::Send(FileToRead file)
{
    file.order = FNextOrder++;
    if (FThreads.empty()) return FReaders.front()->Read(file);
    const bool regular = S_ISREG(file.st.st_mode);
    const std::uint64_t bytes = file.piece ? file.piece->bytes.Size() : static_cast<std::uint64_t>(file.st.st_size);
    FGroupBytes += regular ? bytes : kGroupBytes;
    FGroup.push_back(std::move(file));
    return FGroup.size() >= FilesInGroupNow() || FGroupBytes >= kGroupBytes ? SendGroup() : Flow::Continue;
}

Flow ImportRun::Pipeline::ReadTimed(ReadingLane& reader, const FileToRead& file)
{
    const auto start = std::chrono::steady_clock::now();
    const Flow flow = reader.Read(file);
    const std::int64_t took = std::chrono::nanoseconds(std::chrono::steady_clock::now() - start).count();
    // Readers may overwrite each other's notes: the time stays one of late all the same.
    const std::int64_t before = FNanosPerFile.load(std::memory_order_relaxed);
    FNanosPerFile.store(before == 0 ? took : (7 * before + took) / 8, std::memory_order_relaxed);
    return flow;
}

std::size_t ImportRun::Pipeline::FilesInGroupNow() const
{
    const std::int64_t perFile = FNanosPerFile.load(std::memory_order_relaxed);
    if (perFile <= 0) return 1; // nothing known yet: one by one until it is
    return std::clamp<std::size_t>(static_cast<std::size_t>(kGroupTime.count() / perFile), 1, FGroupSize);
}

Flow ImportRun::Pipeline::SendGroup()
{
    if (FGroup.empty()) return Flow::Continue;
    const BoundedChannel<std::vector<FileToRead>>::Waiting waiting{[this] { return !FRun.FControl.Cancelled(); }};
    const std::size_t files = FGroup.size();
    const bool sent = FFiles->Send(std::exchange(FGroup, {}), files, &waiting);
    FGroupBytes = 0;
    return sent ? Flow::Continue : Flow::EndRun;
}

Flow ImportRun::Pipeline::Import(const ImportRequest& request)
{
    switch (request.FSource) {
    case ImportSource::isFiles:
        return ImportFiles(request.FFiles);
    case ImportSource::isFolder:
        return ImportFolder(request.FFolder);
    case ImportSource::isClipboard:
        FRun.SetSourceName(std::string(kClipboardSource));
        FReaders.front()->ReadText(request.FClipboardText, kClipboardSource);
        return Flow::Continue;
    }
    return Flow::Continue;
}

// Standard input is one stream, read where it is first named: named again,
// it would only be read by another reader at once, out of its place.
Flow ImportRun::Pipeline::ImportFiles(const std::vector<std::string>& files)
{
    bool standardInputRead = false;
    for (const std::string& name : files) {
        if (FRun.FControl.Cancelled()) return Flow::EndRun; // a list of empty files gives no read to stop at
        const bool standardInput = name == kStandardInput;
        if (standardInput && std::exchange(standardInputRead, true)) continue;
        const Flow flow = standardInput ? ProcessStandardInput() : ProcessFile(name);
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
    FileToRead file;
    file.owned = OpenNamedPath(name, file.st);
    if (!file.owned.Valid()) {
        return PassOver(ReasonOfOpenFailure(errno, false), name);
    }
    if (S_ISDIR(file.st.st_mode)) return FolderWalk(*this).Walk(std::move(file.owned), name);
    file.fd = file.owned.Get();
    file.name = name;
    file.shown = BaseName(name);
    return Dispatch(std::move(file));
}

// The descriptor the program was given, from where it stands, like cat: the
// caller may have read part of it already, and it may be a socket or belong
// to another user, so it is neither reopened nor closed.
Flow ImportRun::Pipeline::ProcessStandardInput()
{
    FileToRead file;
    file.fd = STDIN_FILENO;
    file.name = std::string(kStandardInput);
    file.shown = kStandardInputShown;
    if (::fstat(STDIN_FILENO, &file.st) != 0) return PassOver(UnreadReason::ReadFailed, file.name);
    file.offset = ::lseek(STDIN_FILENO, 0, SEEK_CUR);
    return Dispatch(std::move(file));
}

// A path that gave nothing is counted, unless the user's stop is what ended
// it (an interrupted open). It stands before the next file met.
Flow ImportRun::Pipeline::PassOver(UnreadReason reason, const std::string& path)
{
    if (FRun.FControl.Cancelled()) return Flow::EndRun;
    FRun.FUnread.Add(reason, path, UnreadBefore(FNextOrder));
    return Flow::Continue;
}

// The file takes the walk's descriptor over, for a reader on any thread.
Flow ImportRun::Pipeline::ReadFile(UniqueFd& fd, const struct stat& st, const std::string& folder,
                                   const std::string& name)
{
    FileToRead file;
    file.owned = std::move(fd);
    file.fd = file.owned.Get();
    file.st = st;
    file.folder = folder;
    file.name = name;
    file.shown = name;
    return Dispatch(std::move(file));
}

Flow ImportRun::Pipeline::CheckPoint()
{
    // Alone, the walking thread reads too, and its reader holds the pause.
    if (FThreads.empty()) return FReaders.front()->CheckPoint();
    return FRun.FControl.CheckPoint([] {});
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
    FPipeline->FRun.FControl.SetPaused(paused);
}

void ImportRun::Cancel()
{
    FPipeline->Stop();
}

bool ImportRun::Paused() const
{
    return FPipeline->FRun.FControl.Paused();
}

bool ImportRun::Held() const
{
    return FPipeline->FRun.FControl.Held();
}

void ImportRun::WaitUntilHeld() const
{
    FPipeline->FRun.FControl.WaitUntilHeld();
}

std::int64_t ImportRun::GoodCount() const
{
    return FPipeline->FRun.FGoodCount.load(std::memory_order_relaxed);
}

std::int64_t ImportRun::BadCount() const
{
    return FPipeline->FRun.FBadCount.load(std::memory_order_relaxed);
}

std::int64_t ImportRun::FileCount() const
{
    return FPipeline->FRun.FFileCount.load(std::memory_order_relaxed);
}

std::int64_t ImportRun::BytesRead() const
{
    return FPipeline->FRun.FBytesRead.load(std::memory_order_relaxed);
}

std::int64_t ImportRun::CurrentFileSize() const
{
    return FPipeline->FRun.FFileSize.load(std::memory_order_relaxed);
}

std::int64_t ImportRun::CurrentFileRead() const
{
    return FPipeline->FRun.FFileRead.load(std::memory_order_relaxed);
}

std::int64_t ImportRun::NewCount() const
{
    return FPipeline->FRun.FNewCount.load();
}

std::int64_t ImportRun::ExcludedCount() const
{
    return FPipeline->ExcludedCount();
}

std::int64_t ImportRun::SkippedCount(SkipReason reason, LossOf of) const
{
    const auto& counts = FPipeline->FRun.FSkipped[static_cast<std::size_t>(of)];
    return counts[static_cast<std::size_t>(reason)].load(std::memory_order_relaxed);
}

std::int64_t ImportRun::SkippedCount(SkipReason reason) const
{
    return SkippedCount(reason, LossOf::Itself) + SkippedCount(reason, LossOf::FileInside);
}

const UnreadSources& ImportRun::Unread() const
{
    return FPipeline->FRun.FUnread;
}

std::string ImportRun::SourceName() const
{
    return FPipeline->FRun.SourceName();
}

} // namespace vorlix
