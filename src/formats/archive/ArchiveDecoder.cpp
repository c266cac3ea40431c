#include "formats/archive/ArchiveDecoder.h"

#include "core/base/AsciiText.h"
#include "core/base/BoundedChannel.h"

#include "formats/archive/FileRangeInput.h"
#include "formats/archive/TarPieces.h"
#include "formats/base/SpoolFile.h"
#include "formats/office/XmlTextDecoder.h"

#include <archive.h>
#include <archive_entry.h>

#include <cerrno>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <pthread.h>
#include <sys/stat.h>
#include <thread>
#include <utility>

namespace vorlix::formats {

namespace {
// The archive formats read here, by name: "all" would take plain text for an
// mtree listing.
void SupportArchiveFormats(archive* reader)
{
    for (const auto support : {archive_read_support_format_zip, archive_read_support_format_tar,
                               archive_read_support_format_7zip, archive_read_support_format_cpio,
                               archive_read_support_format_rar, archive_read_support_format_rar5,
                               archive_read_support_format_iso9660, archive_read_support_format_cab,
                               archive_read_support_format_lha, archive_read_support_format_xar}) {
        support(reader);
    }
}

// Bytes held in each direction between the two threads.
constexpr std::size_t kQueued = 1 << 20;
constexpr std::size_t kEntryBlock = 64 * 1024;
constexpr std::string_view k7zMagic{"7z\xBC\xAF\x27\x1C", 6};
// The largest archive on disk read out of order by the reading thread itself.
constexpr off_t kReadHereAtMost = 1 << 20;

// What the archive thread tells the reading thread, in order.
struct Event {
    enum class Kind { Begin, Data, End, Skipped } kind;
    std::string bytes; // Begin: the entry's path; Data: its bytes
    SkipReason reason = SkipReason::Damaged;
    std::uint64_t spent = 0; // Skipped: what was decompressed to tell
    std::string head{};      // Begin: the entry's first bytes, which chose its kind
    FileKinds::Choice choice{};
    LossOf of = LossOf::FileInside; // Skipped: an entry's text, or the archive's own
    std::uint64_t fileRead = 0;     // of the file on disk, by then; 0 below it

    static Event Skip(SkipReason reason, LossOf of, std::uint64_t spent = 0)
    {
        return {Kind::Skipped, {}, reason, spent, {}, {}, of};
    }
};

// An uncompressed tar on disk, whole or a piece of it, which the reading
// thread reads itself.
struct PieceOnDisk {
    int fd;
    FilePiece bytes;
};

class ArchiveDecoder final : public Decoder {
public:
    // `spooled`: the format needs reading out of order (7z), so the bytes
    // first go to a temporary file, and the archive is read from there.
    ArchiveDecoder(std::string name, TextSink& sink, const FileKinds& kinds, int depth, bool spooled)
        : FName(std::move(name))
        , FSink(sink)
        , FKinds(kinds)
        , FDepth(depth)
    {
        if (spooled) {
            // A file on disk itself is read again from there, not copied aside.
            FSpool = std::make_unique<SpoolFile>(depth == 0 ? sink.FileOnDisk() : -1);
        } else {
            FThread = std::thread([this] { Work(); });
        }
    }

    // An uncompressed tar on disk, or a piece of one: the reading thread
    // reads it with libarchive and its entries' readers by turns, with no
    // thread between them, since nothing is to be decompressed while the
    // entries are read.
    ArchiveDecoder(std::string name, TextSink& sink, const FileKinds& kinds, PieceOnDisk piece)
        : FName(std::move(name))
        , FSink(sink)
        , FKinds(kinds)
        , FDepth(0)
        , FPiece(piece)
    {
    }

    ~ArchiveDecoder() override
    {
        FInput.Cancel();
        FOutput.Cancel();
        if (FThread.joinable()) FThread.join();
    }

    bool ReadsTheFileItself() const override { return (FSpool && FSpool->Original()) || FPiece; }

    // While the archive's input is too full to take more, what the archive
    // gave is handed on, so neither thread waits for the other for good.
    Flow Push(std::string_view bytes) override
    {
        if (FSpool) return FSpool->Keep(bytes, FSink);
        if (FPiece) return FFlow;
        // An empty block would tell libarchive that the input has ended.
        if (bytes.empty()) return FFlow;
        // Not taken once the archive has ended early (damage): the rest is not kept.
        FInput.Send(std::string(bytes), bytes.size(), &FDelivering);
        if (FFlow == Flow::Continue) FFlow = DeliverReady();
        RethrowFailure();
        return FFlow;
    }

    Flow Finish() override
    {
        if (FPiece) return ReadOnThisThread();
        if (FSpool) {
            FSpooled = FSpool->Rewound();
            if (FSpooled < 0) {
                FSink.Skipped(FSpool->WhyLost(), LossOf::Itself);
                return Flow::Continue;
            }
            if (ReadHere()) return ReadOnThisThread();
            FThread = std::thread([this] { Work(); });
        }
        FInput.Close();
        while (FFlow == Flow::Continue) {
            std::optional<Event> event = FOutput.Receive(&FIdling);
            if (!event) break;
            FFlow = Handle(*event);
        }
        RethrowFailure();
        return FFlow;
    }

private:
    // A small archive on disk (an office document, mostly) is read by the
    // reading thread itself: handing its entries over to another thread
    // costs more than decompressing them there while the entries are read.
    // A larger one keeps its thread, which decompresses while this one
    // reads the entries.
    bool ReadHere() const
    {
        struct stat st {};
        return FSpool->Original() && ::fstat(FSpooled, &st) == 0 && st.st_size <= kReadHereAtMost;
    }

    // The archive and its entries' readers by turns, with no archive thread:
    // what the archive gives is handled as it comes (Post()).
    Flow ReadOnThisThread()
    {
        FInline = true;
        ReadArchive();
        FReader = nullptr;
        return FFlow;
    }

    // A failure of the archive thread (out of memory, say) fails the reading
    // here, on the thread that can report it.
    void RethrowFailure()
    {
        std::exception_ptr failure;
        {
            std::lock_guard lock(FFailureMutex);
            failure = std::exchange(FFailure, nullptr);
        }
        if (failure) std::rethrow_exception(failure);
    }

    // The reading thread: what the archive thread has given so far goes to
    // readers of the entries' own kinds.
    Flow DeliverReady()
    {
        Flow flow = Flow::Continue;
        while (flow == Flow::Continue) {
            std::optional<Event> event = FOutput.TryReceive();
            if (!event) break;
            flow = Handle(*event);
        }
        return flow;
    }

    Flow Handle(Event& event)
    {
        if (event.fileRead > 0) FSink.FileRead(event.fileRead);
        switch (event.kind) {
        case Event::Kind::Begin: {
            const std::string entry = JoinName(FName, event.bytes);
            FEntry = FKinds.OpenOrPlain(event.choice, event.head, entry, FSink, FDepth + 1);
            return event.head.empty() ? Flow::Continue : FEntry->Push(event.head);
        }
        case Event::Kind::Data:
            if (FEntry) return FEntry->Push(event.bytes);
            break;
        case Event::Kind::End:
            if (FEntry) return std::exchange(FEntry, nullptr)->Finish();
            break;
        case Event::Kind::Skipped:
            FSink.Skipped(event.reason, event.of);
            if (event.spent > 0) return FSink.Spend(event.spent);
            break;
        }
        return Flow::Continue;
    }

    // The archive thread. Nothing escapes it: a failure is kept for the
    // reading thread, and the reading thread is always told it is done.
    void Work() noexcept
    {
        ::pthread_setname_np(::pthread_self(), "vorlix-archive");
        try {
            ReadArchive();
        } catch (...) {
            std::lock_guard lock(FFailureMutex);
            FFailure = std::current_exception();
        }
        FReader = nullptr; // freed with the reading
        FInput.Cancel(); // nobody takes more input
        FOutput.Close();
        FInput.Nudge();
    }

    void ReadArchive()
    {
        archive* reader = archive_read_new();
        if (reader == nullptr) throw std::bad_alloc();
        // Freed however the reading ends.
        const std::unique_ptr<archive, int (*)(archive*)> owned(reader, archive_read_free);
        if (FPiece) {
            archive_read_support_format_tar(reader); // what the piece was cut as
        } else {
            archive_read_support_filter_all(reader);
            SupportArchiveFormats(reader);
            archive_read_support_format_raw(reader); // a compressed file that holds no archive
        }
        FReader = reader;
        std::optional<FileRangeInput> range;
        if (FPiece) range.emplace(FPiece->fd, FPiece->bytes.start, FPiece->bytes.end);
        const int opened = range     ? range->Open(reader)
                           : FSpool ? archive_read_open_fd(reader, FSpooled, kEntryBlock)
                                    : archive_read_open(reader, this, nullptr, ReadInput, nullptr);
        if (opened == ARCHIVE_OK) {
            ReadEntries(reader);
        } else {
            Post(Event::Skip(SkipReason::Damaged, LossOf::Itself));
        }
    }

    void ReadEntries(archive* reader)
    {
        archive_entry* entry = nullptr;
        for (bool first = true;; first = false) {
            if (!GoesOn()) return;
            const int status = archive_read_next_header(reader, &entry);
            if (status == ARCHIVE_EOF) return;
            if (status == ARCHIVE_RETRY) {
                // A block that is no header (a tar whose entry lied about its
                // size) was passed over, and libarchive looks on past it: the
                // archive is damaged there, told once.
                if (!std::exchange(FSkippedBlocks, true) && !Post(Event::Skip(SkipReason::Damaged, LossOf::Itself))) return;
                continue;
            }
            if (status < ARCHIVE_WARN || Undecoded(reader)) {
                // An archive whose list of entries is itself encrypted (7z) fails before its first entry.
                const bool encrypted = first && archive_format(reader) == ARCHIVE_FORMAT_7ZIP &&
                                       archive_read_has_encrypted_entries(reader) > 0;
                // The damage of the entry before, if that is what ends the archive here, is told already.
                if (!Stopping() && !std::exchange(FEntryDamaged, false)) {
                    Post(Event::Skip(encrypted ? SkipReason::Encrypted : SkipReason::Damaged, LossOf::Itself));
                }
                return;
            }
            FEntryDamaged = false;
            if (archive_entry_filetype(entry) != AE_IFREG) continue; // links, devices, folders
            if (archive_entry_is_encrypted(entry)) {
                if (!Post(Event::Skip(SkipReason::Encrypted, LossOf::FileInside))) return;
                continue;
            }
            const char* path = archive_entry_pathname_utf8(entry);
            if (path == nullptr) path = archive_entry_pathname(entry);
            const std::string_view entryPath = path ? path : "";
            if (MarksOfficeDocument(entryPath)) FOfficeDocument = true;
            if (FOfficeDocument && IsPicture(entryPath)) continue; // never decompressed
            if (!ReadEntry(reader, std::string(entryPath))) return;
        }
    }

    // An office document's pictures and thumbnails are no text: the bytes of
    // a drawing would give nothing but chance '@'s.
    static bool IsPicture(std::string_view path)
    {
        if (path.starts_with("Thumbnails/")) return true;
        for (const std::string_view extension : {".png", ".jpg", ".jpeg", ".jfif", ".gif", ".bmp", ".tif", ".tiff",
                                                 ".emf", ".wmf", ".emz", ".wmz", ".svm", ".wdp"}) {
            if (EndsWithIgnoringCase(path, extension)) return true;
        }
        return false;
    }

    // libarchive found no compression and no archive, and offers the bytes
    // as they are: the file was not of this kind after all. Taken as an
    // entry, the same bytes would come back here, level after level.
    static bool Undecoded(archive* reader)
    {
        return archive_format(reader) == ARCHIVE_FORMAT_RAW && archive_filter_count(reader) <= 1;
    }

    // False when the reader is stopping. An entry that is itself a container nested too deep is passed over
    // after its head, so that a bomb of nested archives costs no more to pass
    // over than the heads of its entries.
    bool ReadEntry(archive* reader, std::string path)
    {
        std::string head;
        const bool headRead = ReadHead(reader, head);
        // The entry's kind is chosen here, once, and the reading thread opens it.
        const FileKinds::Choice choice = FOfficeDocument ? FKinds.Choose(head, OfficePartKind()) : FKinds.Choose(head);
        if (headRead && FileKinds::TooDeep(choice, FDepth + 1)) {
            return Post(Event::Skip(SkipReason::TooDeep, LossOf::FileInside, head.size()));
        }
        const bool ended = head.size() < FileKinds::kHeadSize;
        if (!Post({Event::Kind::Begin, std::move(path), SkipReason::Damaged, 0, std::move(head), choice})) return false;
        if (!headRead) return EndDamaged(reader);
        if (ended) return Post({Event::Kind::End, {}});
        std::string block(kEntryBlock, '\0');
        for (;;) {
            const la_ssize_t got = archive_read_data(reader, block.data(), block.size());
            if (got == 0) return Post({Event::Kind::End, {}});
            if (got < 0) return EndDamaged(reader);
            if (!Post({Event::Kind::Data, block.substr(0, static_cast<std::size_t>(got))})) return false;
        }
    }

    // The entry's first FileKinds::kHeadSize bytes, or all of a shorter one;
    // false when the entry could not be read.
    static bool ReadHead(archive* reader, std::string& head)
    {
        head.resize(FileKinds::kHeadSize);
        std::size_t have = 0;
        while (have < head.size()) {
            const la_ssize_t got = archive_read_data(reader, head.data() + have, head.size() - have);
            if (got <= 0) {
                head.resize(have);
                return got == 0;
            }
            have += static_cast<std::size_t>(got);
        }
        return true;
    }

    // An entry that could not be read to its end is counted; the archive
    // goes on with the next entry where it can (a zip read by its central
    // directory knows where that lies). The one entry of a compressed file
    // that holds no archive is the file's own text.
    bool EndDamaged(archive* reader)
    {
        if (Stopping()) return false;
        Post({Event::Kind::End, {}});
        FEntryDamaged = true;
        const LossOf of = archive_format(reader) == ARCHIVE_FORMAT_RAW ? LossOf::Itself : LossOf::FileInside;
        return Post(Event::Skip(SkipReason::Damaged, of));
    }

    // Read on this thread, hands the event straight to its reader; else
    // waits for room. False when the reader is stopping. The reading thread,
    // should it wait to hand over more input, is woken to take this.
    bool Post(Event event)
    {
        if (FDepth == 0 && FReader != nullptr) {
            event.fileRead = static_cast<std::uint64_t>(std::max<la_int64_t>(archive_filter_bytes(FReader, -1), 0));
        }
        if (FInline) {
            if (FFlow == Flow::Continue) FFlow = Handle(event);
            return FFlow == Flow::Continue;
        }
        const std::size_t weight = event.bytes.size();
        if (!FOutput.Send(std::move(event), weight)) return false;
        FInput.Nudge();
        return true;
    }

    bool Stopping() const { return FInline ? FFlow != Flow::Continue : FOutput.Cancelled(); }

    // Read on the reading thread, the run is asked at every entry whether it
    // goes on, so that a stretch of entries with no text (folders, links)
    // still honours Pause and Cancel; the archive thread is asked by the
    // reading thread's waits instead.
    bool GoesOn()
    {
        if (FInline && FFlow == Flow::Continue) FFlow = FSink.Idle();
        return !Stopping();
    }

    // Called by libarchive, through C: nothing may unwind through it.
    static la_ssize_t ReadInput(archive* reader, void* context, const void** buffer) noexcept
    {
        try {
            return static_cast<ArchiveDecoder*>(context)->NextInput(reader, buffer);
        } catch (...) {
            auto& self = *static_cast<ArchiveDecoder*>(context);
            std::lock_guard lock(self.FFailureMutex);
            if (!self.FFailure) self.FFailure = std::current_exception();
            archive_set_error(reader, ENOMEM, "failed");
            return -1;
        }
    }

    la_ssize_t NextInput(archive* reader, const void** buffer)
    {
        std::optional<std::string> block = FInput.Receive();
        if (!block) {
            if (!FInput.Cancelled()) return 0; // the input has ended
            archive_set_error(reader, ECANCELED, "stopped");
            return -1;
        }
        FBlock = std::move(*block);
        *buffer = FBlock.data();
        return static_cast<la_ssize_t>(FBlock.size());
    }

    const std::string FName;
    TextSink& FSink;
    const FileKinds& FKinds;
    const int FDepth;

    // The archive's bytes to the archive thread, what it found in them back.
    BoundedChannel<std::string> FInput{kQueued};
    BoundedChannel<Event> FOutput{kQueued};
    Flow FFlow = Flow::Continue; // what the reading thread was last told
    // The reading thread's waits: Pause and Cancel are honoured, and while
    // its input is full it hands on what the archive gave.
    const BoundedChannel<std::string>::Waiting FDelivering{[this] {
        FFlow = DeliverReady();
        if (FFlow == Flow::Continue) FFlow = FSink.Idle();
        return FFlow == Flow::Continue;
    }};
    const BoundedChannel<Event>::Waiting FIdling{[this] {
        FFlow = FSink.Idle();
        return FFlow == Flow::Continue;
    }};
    std::mutex FFailureMutex;
    std::exception_ptr FFailure; // of the archive thread, for the reading thread

    const std::optional<PieceOnDisk> FPiece; // read by the reading thread itself
    std::unique_ptr<SpoolFile> FSpool; // a spooled archive's bytes
    int FSpooled = -1;                 // and where the archive thread reads them
    bool FInline = false;              // read by the reading thread, with no archive thread
    std::string FBlock;               // the archive thread's current input
    bool FSkippedBlocks = false; // libarchive passed over what was no header
    bool FEntryDamaged = false;       // the archive thread's last entry could not be read whole
    bool FOfficeDocument = false;     // the archive is an office document's parts
    archive* FReader = nullptr;       // the archive thread's, while it reads
    std::unique_ptr<Decoder> FEntry; // the reading thread's current entry
    std::thread FThread;
};
} // namespace

namespace {
// Whether libarchive's own bidders take `head` for an archive whose mark
// lies further in than the table looks (an ISO image's volume descriptor,
// 32 KiB in). Only those formats' bidders are asked: the table has told the
// others and every compression already, and each bidder asked costs every
// binary file its time.
bool LibarchiveTakes(std::string_view head)
{
    const std::unique_ptr<archive, int (*)(archive*)> reader(archive_read_new(), archive_read_free);
    if (!reader) return false;
    archive_read_support_format_iso9660(reader.get());
    if (archive_read_open_memory(reader.get(), head.data(), head.size()) != ARCHIVE_OK) return false;
    archive_entry* entry = nullptr;
    const int read = archive_read_next_header(reader.get(), &entry);
    return read == ARCHIVE_OK || read == ARCHIVE_WARN;
}
} // namespace

bool MarksOfficeDocument(std::string_view path)
{
    return path == "[Content_Types].xml" || path == "mimetype";
}

Bid ArchiveBid(std::string_view head)
{
    // Each format or compression that libarchive reads here, by the bytes it
    // starts with; a mark of two or three bytes is only likely.
    static constexpr std::string_view kMagic[] = {
        {"PK\x03\x04", 4},         {"PK\x05\x06", 4},         {"\x1F\x8B", 2},       // zip, empty zip, gzip
        {"BZh", 3},                 {"\xFD" "7zXZ\0", 6},       {"\x28\xB5\x2F\xFD", 4}, // bzip2, xz, zstd
        k7zMagic,                   {"Rar!\x1A\x07", 6},        {"MSCF\0\0\0\0", 8},    // 7z, rar and rar5, cab
        {"070707", 6},              {"070701", 6},              {"070702", 6},          // cpio (odc, newc, crc)
        {"\xC7\x71", 2},            {"\x71\xC7", 2},            {"xar!", 4},            // binary cpio, xar
        {"\x04\x22\x4D\x18", 4},    {"\x1F\x9D", 2},            {"LZIP", 4},            // lz4, compress (.Z), lzip
        {"\x5D\0\0", 3},            {"\x89LZO\0\r\n\x1A\n", 9},                         // lzma, lzop
    };
    for (std::string_view magic : kMagic) {
        if (head.starts_with(magic)) return magic.size() >= 4 ? Bid::Sure : Bid::Likely;
    }
    if (StartsUncompressedTar(head)) return Bid::Sure;
    const bool lha = head.size() >= 7 && head.substr(2, 2) == "-l" && head[6] == '-';
    if (lha) return Bid::Likely;
    // The rest is libarchive's to tell: only a head longer than the table
    // looks at can hold such a mark, and a text (no NUL) holds none, so most
    // files are spared the asking.
    if (head.size() <= FileKinds::kBidHead || head.find('\0') == std::string_view::npos) return Bid::None;
    return LibarchiveTakes(head) ? Bid::Likely : Bid::None;
}

std::unique_ptr<Decoder> MakeArchiveDecoder(std::string_view head, std::string name, TextSink& sink,
                                            const FileKinds& kinds, int depth)
{
    // A zip is read by its central directory, which tells where every entry
    // lies even when an entry's own header lies about its size, so its bytes
    // give the same wherever they lie (inside another file they are copied
    // aside first); a 7z must be read out of order wherever it is.
    const bool zip = head.starts_with(std::string_view("PK\x03\x04", 4));
    const bool outOfOrder = head.starts_with(k7zMagic) || zip;
    // An uncompressed tar on disk is read by the reading thread itself, from the file.
    if (const int onDisk = depth == 0 ? sink.FileOnDisk() : -1; onDisk >= 0 && StartsUncompressedTar(head)) {
        struct stat st {};
        if (::fstat(onDisk, &st) == 0 && S_ISREG(st.st_mode)) {
            const FilePiece whole{0, static_cast<std::uint64_t>(st.st_size), 0};
            return std::make_unique<ArchiveDecoder>(std::move(name), sink, kinds, PieceOnDisk{onDisk, whole});
        }
    }
    return std::make_unique<ArchiveDecoder>(std::move(name), sink, kinds, depth, outOfOrder);
}

std::unique_ptr<Decoder> MakeTarPieceDecoder(int fd, const FilePiece& piece, std::string name, TextSink& sink,
                                             const FileKinds& kinds)
{
    return std::make_unique<ArchiveDecoder>(std::move(name), sink, kinds, PieceOnDisk{fd, piece});
}

} // namespace vorlix::formats
