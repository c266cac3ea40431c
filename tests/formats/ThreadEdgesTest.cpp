// Running out of memory where the readers cross into C libraries or onto
// threads of their own fails the import with its reason; it never ends the
// program.
#include "ArchiveFixture.h"
#include "FailingAllocations.h"
#include "ImportFixture.h"
#include "RecordingSink.h"
#include "TestText.h"
#include "formats/FormatKinds.h"
#include "core/run/BatchFiler.h"
#include "formats/office/XmlTextDecoder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <new>

using namespace vorlix;

TEST(ThreadEdges, OutOfMemoryOnTheArchiveThreadFailsTheImport)
{
    TempDir dir;
    // Past the entry's head, so that reading it needs a block of its own.
    const std::string entry = std::string(8192, '\n') + "in@archive.example\n";
    const std::string archive = dir.Write("a.tar.gz", ArchiveFixture::Make({{"a.txt", entry}}, "tar", "gzip"));
    AddressList good;
    AddressList bad;
    ImportRun run(good, bad, &formats::AllFileKinds());
    ImportRequest request;
    request.FFiles = {dir.Write("before.txt", "before@archive.example\n"), archive};
    request.FDeepRead = true;
    {
        FailingAllocations failing(16 * 1024, "vorlix-archive");
        EXPECT_THROW(run.Run(request), std::bad_alloc);
    }
    EXPECT_EQ(Items(good), std::vector<std::string>{"before@archive.example"}); // filed before the failure
}

TEST(ThreadEdges, OutOfMemoryInsideAnXmlCallbackFailsTheReading)
{
    const std::string document = DocumentOfOneLongRun(2 << 20);
    RecordingSink sink;
    auto reader = formats::MakeXmlTextDecoder("word/document.xml", sink);
    {
        FailingAllocations failing(1 << 20);
        EXPECT_THROW(
            {
                static_cast<void>(reader->Push(document));
                static_cast<void>(reader->Finish());
            },
            std::bad_alloc);
    }
    reader.reset(); // the parser is freed as it stands
}

// A reader that handed every batch it has over, each waiting for a file
// before its own, waits for one to come back: the filing thread's death must
// end that wait too, whether or not it had taken the batches in.
TEST(ThreadEdges, OutOfMemoryOnTheFilingThreadEndsAReaderWaitingForItsBatches)
{
    AddressList good;
    AddressList bad;
    std::atomic<std::int64_t> goodCount{0};
    std::atomic<std::int64_t> badCount{0};
    BatchFiler filer(good, bad, goodCount, badCount, 2);
    BatchFiler::Lane& lane = filer.LaneAt(1);
    lane.StartFile(1);
    FailingAllocations failing(1, "vorlix-filing");
    const std::string candidate = "waiting@filing.example";
    EXPECT_THROW(
        for (int batch = 0; batch < 16; ++batch) {
            TextBatch& text = lane.Current();
            std::memcpy(text.Free(), candidate.data(), candidate.size());
            text.found.items.emplace_back(text.Free(), candidate.size());
            text.used += candidate.size();
            lane.Submit();
        },
        std::bad_alloc);
    EXPECT_THROW(filer.Finish(), std::bad_alloc);
}
