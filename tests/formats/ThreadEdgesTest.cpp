// Running out of memory where the readers cross into C libraries or onto
// threads of their own fails the import with its reason; it never ends the
// program.
#include "ArchiveFixture.h"
#include "FailingAllocations.h"
#include "ImportFixture.h"
#include "RecordingSink.h"
#include "formats/FormatKinds.h"
#include "formats/office/XmlTextDecoder.h"

#include <gtest/gtest.h>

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
    std::string document = "<w:document xmlns:w=\"w\"><w:p><w:t>";
    document.append(2 << 20, 'x');
    document.append("</w:t></w:p></w:document>");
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
