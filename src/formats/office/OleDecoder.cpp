#include "formats/office/OleDecoder.h"

#include "core/decode/Utf16.h"
#include "formats/office/OleDirectory.h"
#include "formats/base/SpoolFile.h"
#include "formats/office/WordText.h"
#include "formats/office/WorkbookText.h"

#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-stdio.h>
#include <gsf/gsf-utils.h>

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

namespace vorlix::formats {

namespace {
constexpr std::size_t kChunk = 64 * 1024;

// What libgsf complains of while it reads a file is a sign of damage, not a
// message for the user's terminal: it is counted against the file being
// read on this thread.
thread_local bool t_libraryComplained = false;

// GLib calls this on the thread that logs, so the thread-local flag marks the file which that
// thread is reading.
void NoteComplaint(const gchar*, GLogLevelFlags, const gchar*, gpointer)
{
    t_libraryComplained = true;
}

void StartLibrary()
{
    // Log handlers belong to the whole process, so they are set once, however many threads read
    // files.
    static std::once_flag started;
    std::call_once(started, [] {
        gsf_init();
        const auto levels = static_cast<GLogLevelFlags>(G_LOG_LEVEL_MASK | G_LOG_FLAG_RECURSION);
        // libgsf logs under these domains, and some of it under none.
        for (const char* domain : {static_cast<const char*>(nullptr), "libgsf", "libgsf:msole"}) {
            g_log_set_handler(domain, levels, NoteComplaint, nullptr);
        }
    });
}

// The streams of drawings at a document's top: a presentation's pictures,
// and a Word document's data (its pictures and embedded objects).
bool HoldsPictures(std::string_view path, std::string_view stream)
{
    return path.empty() && (stream == "Pictures" || stream == "Data");
}

// A stream that starts as a picture does (a thumbnail, a drawing saved whole).
bool StartsAsAPicture(std::string_view head)
{
    for (const std::string_view signature :
         {std::string_view("\xFF\xD8\xFF", 3), std::string_view("\x89PNG\r\n\x1A\n", 8), std::string_view("GIF8"),
          std::string_view("\xD7\xCD\xC6\x9A", 4), std::string_view("II*\0", 4), std::string_view("MM\0*", 4)}) {
        if (head.starts_with(signature)) return true;
    }
    // An enhanced metafile tells what it is 40 bytes in.
    return head.size() >= 44 && head.substr(40, 4) == " EMF";
}

// Drops one reference. unique_ptr does not call it for null, so a failed open needs no care here.
struct Unref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
template <typename T>
using GsfPtr = std::unique_ptr<T, Unref>;

// A stream's bytes, read chunk by chunk. libgsf hands out its own buffers,
// so nothing unwinds through it: each chunk is copied out first.
class StreamChunks {
public:
    explicit StreamChunks(GsfInput* stream)
        : FStream(stream)
    {
    }
    bool Next(std::string& chunk)
    {
        const gsf_off_t left = gsf_input_remaining(FStream);
        if (left <= 0) return false;
        // gsf_input_read gives all the bytes asked for or null, so the last request must be cut to
        // what is left: of 70,000 bytes, 65,536 are read first, then 4,464.
        const auto size = static_cast<std::size_t>(std::min<gsf_off_t>(left, static_cast<gsf_off_t>(kChunk)));
        const guint8* bytes = gsf_input_read(FStream, size, nullptr);
        if (bytes == nullptr) return false;
        chunk.assign(reinterpret_cast<const char*>(bytes), size);
        return true;
    }

private:
    GsfInput* FStream;
};

class OleDecoder final : public Decoder {
public:
    OleDecoder(std::string name, TextSink& sink, int original)
        : FName(std::move(name))
        , FSink(sink)
        , FFile(original)
    {
    }

    Flow Push(std::string_view bytes) override { return FFile.Keep(bytes, FSink); }
    bool ReadsTheFileItself() const override { return FFile.Original(); }

    Flow Finish() override
    {
        const int fd = FFile.Rewound();
        if (fd < 0) {
            FSink.Skipped(FFile.WhyLost(), LossOf::Itself);
            return Flow::Continue;
        }
        if (!OleDirectoryIsSafe(fd)) return Damaged();
        StartLibrary();
        t_libraryComplained = false;
        const std::string path = "/proc/self/fd/" + std::to_string(fd);
        GsfPtr<GsfInput> input(gsf_input_stdio_new(path.c_str(), nullptr));
        GsfPtr<GsfInfile> root(input ? gsf_infile_msole_new(input.get(), nullptr) : nullptr);
        if (!root) return Damaged();
        const Flow flow = ReadStorage(root.get(), "");
        if (std::exchange(t_libraryComplained, false)) FSink.Skipped(SkipReason::Damaged, LossOf::Itself);
        return flow;
    }

private:
    Flow Damaged()
    {
        FSink.Skipped(SkipReason::Damaged, LossOf::Itself);
        return Flow::Continue;
    }

    Flow ReadStorage(GsfInfile* storage, const std::string& path)
    {
        const int children = gsf_infile_num_children(storage);
        Flow flow = Flow::Continue;
        for (int i = 0; i < children && flow == Flow::Continue; ++i) {
            GsfPtr<GsfInput> child(gsf_infile_child_by_index(storage, i));
            if (!child) continue;
            const char* name = gsf_input_name(child.get());
            const std::string childPath = path.empty() ? Printable(name) : path + "/" + Printable(name);
            const std::string_view stream = name ? name : "";
            if (GSF_IS_INFILE(child.get()) && gsf_infile_num_children(GSF_INFILE(child.get())) >= 0) {
                flow = ReadStorage(GSF_INFILE(child.get()), childPath);
            } else if (HoldsPictures(path, stream)) {
                continue; // bytes of drawings would give nothing but chance '@'s
            } else if (path.empty() && stream == "WordDocument") {
                flow = ReadWordDocument(storage, child.get(), childPath);
            } else if (path.empty() && stream == "Workbook") {
                flow = ReadWorkbook(child.get(), childPath);
            } else {
                flow = ReadStream(child.get(), childPath);
            }
        }
        return flow;
    }

    // A Word document's text in reading order; read as bytes when its
    // piece table cannot be followed.
    Flow ReadWordDocument(GsfInfile* root, GsfInput* stream, const std::string& path)
    {
        Flow flow = Flow::Continue;
        FSink.BeginText(JoinName(FName, path));
        const WordTextRead read = ReadWordText(
            root, stream, [this](std::string_view text) { return FSink.Text(text); }, flow);
        FSink.EndText();
        if (read == WordTextRead::Encrypted) FSink.Skipped(SkipReason::Encrypted, LossOf::Itself);
        if (read == WordTextRead::Damaged) FSink.Skipped(SkipReason::Damaged, LossOf::Itself);
        if (read != WordTextRead::NotFollowed || flow != Flow::Continue) return flow;
        gsf_input_seek(stream, 0, G_SEEK_SET);
        return ReadStream(stream, path);
    }

    // An Excel workbook's strings record by record; a stream of an older
    // Excel is read as bytes.
    Flow ReadWorkbook(GsfInput* stream, const std::string& path)
    {
        Flow flow = Flow::Continue;
        WorkbookText workbook;
        std::string chunk;
        std::string text;
        FSink.BeginText(JoinName(FName, path));
        StreamChunks bytes(stream);
        while (flow == Flow::Continue && workbook.Stream() != WorkbookText::Kind::Other && bytes.Next(chunk)) {
            text.clear();
            workbook.Push(chunk, text);
            flow = FSink.Text(text);
        }
        if (flow == Flow::Continue) {
            text.clear();
            if (workbook.Finish(text)) FSink.Skipped(SkipReason::Damaged, LossOf::Itself);
            flow = FSink.Text(text);
        }
        FSink.EndText();
        if (workbook.Stream() == WorkbookText::Kind::Biff8 || flow != Flow::Continue) return flow;
        gsf_input_seek(stream, 0, G_SEEK_SET);
        return ReadStream(stream, path);
    }

    // Both readings of a stream, one after the other.
    Flow ReadStream(GsfInput* stream, const std::string& path)
    {
        std::string chunk;
        Flow flow = Flow::Continue;
        StreamChunks bytes(stream);
        if (!bytes.Next(chunk) || StartsAsAPicture(chunk)) return flow;
        FSink.BeginText(JoinName(FName, path));
        do {
            flow = FSink.Text(chunk);
        } while (flow == Flow::Continue && bytes.Next(chunk));
        FSink.EndText();
        if (flow != Flow::Continue) return flow;

        gsf_input_seek(stream, 0, G_SEEK_SET);
        FSink.BeginText(JoinName(FName, path + " (UTF-16)"));
        Utf16ToUtf8 decoder(ByteOrder::LittleEndian);
        std::string text;
        StreamChunks units(stream);
        while (flow == Flow::Continue && units.Next(chunk)) {
            text.clear();
            decoder.Decode(chunk, text);
            flow = FSink.Text(text);
        }
        if (flow == Flow::Continue) {
            text.clear();
            decoder.Finish(text);
            flow = FSink.Text(text);
        }
        FSink.EndText();
        return flow;
    }

    // Stream names start with control characters ("\x05SummaryInformation").
    static std::string Printable(const char* name)
    {
        std::string printable = name ? name : "";
        // Without the cast, a platform with signed char would see UTF-8 bytes such as 0xC3 as
        // negative and drop them with the control characters.
        printable.erase(std::remove_if(printable.begin(), printable.end(),
                                       [](char c) { return static_cast<unsigned char>(c) < 0x20; }),
                        printable.end());
        return printable;
    }

    const std::string FName;
    TextSink& FSink;
    SpoolFile FFile;
};
} // namespace

Bid OleBid(std::string_view head)
{
    // All eight bytes must match, so a shorter head gives None.
    return head.starts_with(std::string_view("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8)) ? Bid::Sure : Bid::None;
}

// A negative `original` means there is no file to reopen, and the bytes given to Push are copied
// instead.
std::unique_ptr<Decoder> MakeOleDecoder(std::string name, TextSink& sink, int original)
{
    return std::make_unique<OleDecoder>(std::move(name), sink, original);
}

} // namespace vorlix::formats
