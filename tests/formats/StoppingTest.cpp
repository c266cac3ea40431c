// A stop asked for by whoever takes the text (the user's Cancel, a file's
// spent text budget) comes back out of every decoder as the answer it was,
// at once: nothing more is handed on after it, whatever the kind of file
// and however deep the text lies inside it.
#include "ArchiveFixture.h"
#include "CaseName.h"
#include "formats/FormatKinds.h"

#include <gtest/gtest.h>

#include <string>

using namespace vorlix;

namespace {
// Answers `stop` to the first piece of text with something in it, and counts
// the pieces that still come after that.
class StoppingSink final : public TextSink {
public:
    explicit StoppingSink(Flow stop)
        : FStop(stop)
    {
    }
    void Skipped(SkipReason, LossOf) override {}
    void BeginText(const std::string&) override {}
    Flow Text(std::string_view piece) override
    {
        if (piece.empty()) return answered ? FStop : Flow::Continue;
        if (answered) ++piecesAfterTheStop;
        answered = true;
        return FStop;
    }
    void EndText() override {}

    bool answered = false;
    int piecesAfterTheStop = 0;

private:
    const Flow FStop;
};

// Lines enough for many pieces of text, wherever they are read.
std::string ManyLines()
{
    std::string text;
    for (int i = 0; i < 20000; ++i) text += "line " + std::to_string(i) + " of mail@stop.example\n";
    return text;
}

std::string Utf16(const std::string& ascii)
{
    std::string out = "\xFF\xFE";
    for (char c : ascii) out.append({c, '\0'});
    return out;
}

std::string MailboxOfTwo()
{
    return "From a@b.c Mon Jan  1 00:00:00 2024\nFrom: a@b.c\n\n" + ManyLines() +
           "\nFrom b@b.c Mon Jan  1 00:00:00 2024\nFrom: b@b.c\n\n" + ManyLines();
}

std::string MailWithTextAttachment()
{
    return "From: a@b.c\nContent-Type: multipart/mixed; boundary=b\n\n--b\nContent-Disposition: attachment; "
           "filename=\"a.txt\"\n\n" +
           ManyLines() + "--b--\n";
}

struct StopCase {
    const char* name;
    std::string (*bytes)();
};

const StopCase kStopCases[] = {
    {"PlainText", ManyLines},
    {"Utf16Text", [] { return Utf16(ManyLines()); }},
    {"Mailbox", MailboxOfTwo},
    {"MailAttachment", MailWithTextAttachment},
    {"Zip", [] { return ArchiveFixture::Make({{"a.txt", ManyLines()}, {"b.txt", ManyLines()}}); }},
    {"TarGzInsideZip",
     [] {
         const std::string inner = ArchiveFixture::Make({{"a.txt", ManyLines()}}, "tar", "gzip");
         return ArchiveFixture::Make({{"inner.tar.gz", inner}, {"b.txt", ManyLines()}});
     }},
    {"Docx", [] { return ArchiveFixture::Docx(ManyLines(), "", "link@stop.example"); }},
};

class Stopping : public testing::TestWithParam<std::tuple<StopCase, Flow>> {};

TEST_P(Stopping, ComesBackAtOnceAsTheAnswerItWas)
{
    const auto& [stopCase, stop] = GetParam();
    const std::string bytes = stopCase.bytes();
    StoppingSink sink(stop);
    auto reader = MakeSniffingDecoder("f", sink, formats::AllFileKinds(), 0);
    Flow flow = Flow::Continue;
    for (std::size_t at = 0; at < bytes.size() && flow == Flow::Continue; at += 4096) {
        flow = reader->Push(std::string_view(bytes).substr(at, 4096));
    }
    if (flow == Flow::Continue) flow = reader->Finish();
    reader.reset(); // a reader with a thread of its own ends it here
    EXPECT_TRUE(sink.answered);
    EXPECT_EQ(flow, stop);
    EXPECT_EQ(sink.piecesAfterTheStop, 0);
}

std::string StopCaseName(const testing::TestParamInfo<std::tuple<StopCase, Flow>>& info)
{
    return std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) == Flow::EndRun ? "_EndRun" : "_EndFile");
}

INSTANTIATE_TEST_SUITE_P(Decoders, Stopping,
                         testing::Combine(testing::ValuesIn(kStopCases), testing::Values(Flow::EndFile, Flow::EndRun)),
                         StopCaseName);
} // namespace

namespace {
// Answers a stop to the first bytes a decoder spends without handing them on.
class StopOnSpendSink final : public TextSink {
public:
    void Skipped(SkipReason, LossOf) override {}
    void BeginText(const std::string&) override {}
    Flow Text(std::string_view) override { return Flow::Continue; }
    void EndText() override {}
    Flow Spend(std::uint64_t) override
    {
        ++spends;
        return Flow::EndRun;
    }
    int spends = 0;
};
} // namespace

// A file copied aside to be read out of order (PDF, OLE2, 7z) stops being
// copied at the user's Cancel, block by block.
TEST(CopiesAside, StopAtTheUsersCancel)
{
    for (const std::string& magic : {std::string("%PDF-1.4\n"), std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8),
                                    std::string("7z\xBC\xAF\x27\x1C", 6)}) {
        StopOnSpendSink sink;
        std::string head = magic;
        head.resize(FileKinds::kHeadSize, '\0');
        auto reader = MakeSniffingDecoder("f", sink, formats::AllFileKinds(), 0);
        EXPECT_EQ(reader->Push(head), Flow::EndRun) << magic;
        EXPECT_EQ(sink.spends, 1) << magic;
    }
}
