// Deep read through a whole import: off, every file reads as it always did;
// on, mail and Unicode text give the addresses a person sees in them.
#include "ImportFixture.h"
#include "RecordingSink.h"
#include "TestText.h"
#include "core/base/SourceNames.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace vorlix;
using namespace std::chrono_literals;
using namespace std::string_literals;

namespace {
class DeepRead : public ImportFixture {
protected:
    // A small tree of the kinds deep read decodes, and of those it leaves alone.
    void WriteMixedTree()
    {
        dir.Write("tree/1.eml", "From: ann@example.org\r\nContent-Transfer-Encoding: base64\r\n\r\n"
                                "Ym9iQGV4YW1wbGUubmV0\r\n");
        dir.Write("tree/2.eml", "From: carl@example.org\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n"
                                "write to dana@exam=\r\nple.org\r\n");
        // The two leading bytes are the little-endian byte order mark. In UTF-16 a zero byte
        // stands between the ASCII letters, which is why a plain read gets no more than a lone @
        // from this text.
        dir.Write("tree/3.txt", "\xFF\xFE"s + Utf16Le("edi@example.org\r\n"));
        dir.Write("tree/4.txt", Utf16Be("Contacts: fred@example.org and more text\n"));
        // The address after the 0x1A byte is expected in neither mode, yet the one on the next
        // line is: the byte hides the rest of its line, not the rest of the file.
        dir.Write("tree/5.txt", "plain gina@example.org \x1A hidden@example.org\nhank@example.org\n");
    }

    // Runs one file through the fixture's run and returns the good list. The bad list stays in the
    // fixture for the test to check afterwards. The outcome is checked with EXPECT because ASSERT
    // cannot be used in a function that returns a value.
    std::vector<std::string> Import(const std::string& file, bool deep)
    {
        ImportRequest request;
        request.FFiles = {file};
        request.FDeepRead = deep;
        EXPECT_EQ(run.Run(request), RunOutcome::Finished);
        return Items(good);
    }
};
} // namespace

TEST_F(DeepRead, OffReadsEveryFileAsPlainTextAsBefore)
{
    WriteMixedTree();
    // FDeepRead is left untouched here, so the test also holds the default to be off.
    ImportRequest request;
    for (const char* file : {"1.eml", "2.eml", "3.txt", "4.txt", "5.txt"}) request.FFiles.push_back(dir / ("tree/"s + file));
    run.Run(request);
    EXPECT_EQ(Items(good),
              (std::vector<std::string>{"ann@example.org", "carl@example.org", "gina@example.org", "hank@example.org"}));
    // The lone @ comes from the UTF-16 texts, and is listed once although both 3.txt and 4.txt
    // contain one.
    EXPECT_EQ(Items(bad), (std::vector<std::string>{"dana@exam", "@"}));
}

// A pipe's first read may hold only the start of a message: its kind is told
// from a whole head however the writer splits it.
TEST_F(DeepRead, KindOfAPipeIsToldFromAWholeHead)
{
    const std::string fifo = dir / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string message = "From: ann@example.org\r\nContent-Transfer-Encoding: base64\r\n\r\n"
                                "Ym9iQGV4YW1wbGUubmV0\r\n";
    // Opening a pipe for writing blocks until a reader opens it, so the writer needs a thread of
    // its own while the import reads on this one.
    auto writer = std::async(std::launch::async, [&] {
        const int fd = ::open(fifo.c_str(), O_WRONLY);
        const bool first = ::write(fd, message.data(), 2) == 2;
        // The pause lets the reader take the first two bytes, "Fr", by themselves. Without it both
        // writes could arrive in one read and the split would go untested.
        std::this_thread::sleep_for(100ms);
        const auto rest = static_cast<ssize_t>(message.size() - 2);
        const bool second = ::write(fd, message.data() + 2, message.size() - 2) == rest;
        ::close(fd);
        return first && second;
    });
    EXPECT_EQ(Import(fifo, true), (std::vector<std::string>{"ann@example.org", "bob@example.net"}));
    EXPECT_TRUE(writer.get());
}

// Each kind bids for a head; the highest bid takes the file, the kind added
// first between equal bids, and a file nobody bids for is plain text.
TEST(FileKindBids, TheHighestBidTakesTheFile)
{
    // Builds a kind that bids when its letter occurs anywhere in the head. When opened, it begins
    // a text named by that letter, so the sink records which kind was chosen.
    const auto kind = [](char letter, Bid bid) {
        return FileKind{[letter, bid](std::string_view head) { return head.find(letter) != head.npos ? bid : Bid::None; },
                        [letter](std::string_view, const std::string&, TextSink& sink, const FileKinds&, int) {
                            sink.BeginText(std::string(1, letter));
                            return MakeDiscardingDecoder();
                        }};
    };
    FileKinds kinds;
    kinds.Add(kind('w', Bid::Weak));
    kinds.Add(kind('s', Bid::Sure));
    kinds.Add(kind('v', Bid::Weak));
    kinds.Add(kind('l', Bid::Likely));
    // In "vw" both kinds bid Weak and w wins because it was added first, though v comes first in
    // the head. In "vl" the later but higher Likely bid beats Weak. Nobody bids for "x", so Open
    // gives null and the taker is empty.
    const std::pair<const char*, const char*> cases[] = {
        {"w", "w"}, {"ws", "s"}, {"vw", "w"}, {"vl", "l"}, {"wsl", "s"}, {"x", ""},
    };
    for (const auto& [head, taker] : cases) {
        RecordingSink sink;
        const bool taken = kinds.Open(head, "", sink, 0) != nullptr;
        EXPECT_EQ(taken ? sink.texts.at(0).first : "", taker) << head;
    }
}

TEST_F(DeepRead, OnDecodesMailAndUnicodeText)
{
    WriteMixedTree();
    ImportRequest request;
    for (const char* file : {"1.eml", "2.eml", "3.txt", "4.txt", "5.txt"}) request.FFiles.push_back(dir / ("tree/"s + file));
    request.FDeepRead = true;
    EXPECT_EQ(run.Run(request), RunOutcome::Finished);
    EXPECT_EQ(Items(good), (std::vector<std::string>{"ann@example.org", "bob@example.net", "carl@example.org",
                                                     "dana@example.org", "edi@example.org", "fred@example.org",
                                                     "gina@example.org", "hank@example.org"}));
    // The streamed message is evaluated just on failure, so front() is not called on an empty
    // list.
    EXPECT_TRUE(bad.Count() == 0) << Items(bad).front();
    EXPECT_EQ(run.FileCount(), 5);
}

TEST_F(DeepRead, TextsAreNamedInsideTheirFileAndNeverJoin)
{
    // The first message ends in a bare word and the second has a body starting with @. Were the
    // texts run together, the two could form one address; kept apart, the word gives nothing and
    // @second.example goes to the bad list.
    const std::string mbox = dir.Write("box.mbox", "From a Mon Jan 1 00:00:00 2024\nFrom: ann@example.org\n\nend.of.first\n\n"
                                                   "From b Mon Jan 1 00:00:00 2024\nFrom: bob@example.net\n\n"
                                                   "@second.example\n");
    EXPECT_EQ(Import(mbox, true), (std::vector<std::string>{"ann@example.org", "bob@example.net"}));
    EXPECT_EQ(Items(bad), (std::vector<std::string>{"@second.example"}));
    EXPECT_EQ(WordedSource(run.SourceName(), kRecordWords), "box.mbox › message 2");
}

TEST_F(DeepRead, CancelStopsALongDecodeAndKeepsWhatWasFound)
{
    std::string mail = "From: first@example.org\nContent-Transfer-Encoding: base64\n\n";
    // "ann@example.org . " again and again: one address, then many repeats, 64 MiB of base64.
    while (mail.size() < (64u << 20)) mail += "YW5uQGV4YW1wbGUub3JnIC4g";
    const std::string path = dir.Write("big.eml", mail);
    ImportRequest request;
    // The same file is named twice so that a cancel ending just the current file would show: the
    // run would go on to the second.
    request.FFiles = {path, path};
    request.FDeepRead = true;
    auto running = std::async(std::launch::async, [&] { return run.Run(request); });
    while (run.BytesRead() == 0) std::this_thread::sleep_for(1ms);
    run.Cancel();
    // Cancel comes after some bytes were read, so it meets a run under way. Two seconds is the
    // limit for the stop to take effect within the long decode.
    ASSERT_EQ(running.wait_for(2s), std::future_status::ready);
    EXPECT_EQ(running.get(), RunOutcome::Stopped);
    EXPECT_EQ(Items(good).front(), "first@example.org");
    // Fewer bytes than both files hold shows that the run really broke off instead of finishing
    // before the cancel.
    EXPECT_LT(run.BytesRead(), static_cast<std::int64_t>(2 * mail.size()));
}

namespace {
// Tells, at its first block, that it has read 7 bytes of the file, and
// notes at its second what the run shows as read of the file then.
class TellingProgress final : public Decoder {
public:
    TellingProgress(TextSink& sink, const ImportRun& run, std::int64_t& shown)
        : FSink(sink)
        , FRun(run)
        , FShown(shown)
    {
    }
    Flow Push(std::string_view) override
    {
        if (++FPushes == 1) FSink.FileRead(7);
        if (FPushes == 2) FShown = FRun.CurrentFileRead();
        return Flow::Continue;
    }
    Flow Finish() override { return Flow::Continue; }

private:
    TextSink& FSink;
    const ImportRun& FRun;
    std::int64_t& FShown;
    int FPushes = 0;
};
} // namespace

// A decoder that reads a file on its own terms (an archive's entries come
// well after its bytes) tells the progress shown, not the bytes handed to it.
TEST(DeepReadProgress, IsWhatTheDecoderTellsOnceItTells)
{
    TempDir dir;
    const std::string path = dir.Write("told.bin", "TELL" + std::string(4 << 20, ' '));
    AddressList good;
    AddressList bad;
    std::int64_t shown = -1;
    const ImportRun* running = nullptr;
    FileKinds kinds;
    kinds.Add(FileKind{[](std::string_view head) { return head.starts_with("TELL") ? Bid::Sure : Bid::None; },
                       [&](std::string_view, const std::string&, TextSink& sink, const FileKinds&, int) {
                           return std::make_unique<TellingProgress>(sink, *running, shown);
                       }});
    ImportRun run(good, bad, &kinds);
    running = &run;
    ImportRequest request;
    request.FFiles = {path};
    request.FDeepRead = true;
    ASSERT_EQ(run.Run(request), RunOutcome::Finished);
    EXPECT_EQ(shown, 7);
}
