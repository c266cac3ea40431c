// Office XML read as a person sees it, and XML that stops being XML: what
// comes after the fault is still read, as plain text, and counted once as
// damaged; no tag or paragraph can make the reader hold or parse without end.
#include "CaseName.h"
#include "RecordingSink.h"
#include "TestText.h"
#include "formats/office/XmlTextDecoder.h"

#include <libxml/xmlmemory.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

using namespace vorlix;

namespace {
// Keeps the size of the largest piece of text handed on.
class PieceSizes final : public RecordingSink {
public:
    Flow Text(std::string_view piece) override
    {
        largest = std::max(largest, piece.size());
        return RecordingSink::Text(piece);
    }
    std::size_t largest = 0;
};

struct XmlCase {
    const char* name;
    std::function<std::string()> document;
    std::vector<std::string> found; // in the text, in this order
    bool damaged;
};

std::string ManyAttributesInOneTag()
{
    std::string tag = "<w:document xmlns:w=\"w\"><w:p><w:r";
    for (int i = 0; tag.size() < (3u << 20); ++i) tag += " a" + std::to_string(i) + "=\"v" + std::to_string(i) + "@x\"";
    return tag + "/><w:t>after@tag.example</w:t></w:p></w:document>";
}

const XmlCase kXmlCases[] = {
    {"WellFormed", [] { return std::string("<doc><p>one@xml.example</p><p>two@xml.example</p></doc>"); },
     {"one@xml.example\n", "two@xml.example\n"}, false},
    {"ContentAfterTheRootIsReadAsPlainText",
     [] { return std::string("<doc><p>one@xml.example</p></doc>\n<p>two@xml.example</p>\n"); },
     {"one@xml.example\n", "two@xml.example"}, true},
    {"AFaultMidwayLeavesTheRestReadable",
     [] { return std::string("<doc><p>one@xml.example</p><p <<< two@xml.example </p><p>three@xml.example</p></doc>"); },
     {"one@xml.example\n", "two@xml.example", "three@xml.example"}, true},
    {"ATagOfAMillionAttributesIsNotParsed", ManyAttributesInOneTag, {"after@tag.example"}, true},
    {"AProcessingInstructionIsTextToo",
     [] { return std::string("<doc><p>one@xml.example</p><?php mail('pi@example.org'); ?><p>two@xml.example</p></doc>"); },
     {"one@xml.example\n", "\nmail('pi@example.org'); \n", "two@xml.example\n"}, false},
    {"AnUnfinishedTagAtTheEndStillGivesItsText",
     [] { return std::string("<doc><p>one@xml.example</p><p title=\"two@xml.example"); },
     {"one@xml.example\n", "two@xml.example"}, false},
};

class XmlFaults : public testing::TestWithParam<XmlCase> {};

TEST_P(XmlFaults, AreReadPastWhereTheXmlStops)
{
    const std::string document = GetParam().document();
    RecordingSink sink;
    auto reader = formats::MakeXmlTextDecoder("word/document.xml", sink);
    for (std::size_t at = 0; at < document.size(); at += 64 * 1024) {
        ASSERT_EQ(reader->Push(std::string_view(document).substr(at, 64 * 1024)), Flow::Continue);
    }
    ASSERT_EQ(reader->Finish(), Flow::Continue);
    ASSERT_EQ(sink.texts.size(), 1u);
    const std::string& text = sink.texts[0].second;
    std::size_t from = 0;
    for (const std::string& expected : GetParam().found) {
        const std::size_t at = text.find(expected, from);
        ASSERT_NE(at, std::string::npos) << expected << " in " << text.substr(0, 2000);
        from = at + expected.size();
    }
    EXPECT_EQ(sink.skipped, GetParam().damaged ? std::vector<SkipReason>{SkipReason::Damaged} : std::vector<SkipReason>{});
}

INSTANTIATE_TEST_SUITE_P(Formats, XmlFaults, testing::ValuesIn(kXmlCases), ByName());

// Link attributes wait for their paragraph's end only up to a bound: a
// paragraph of millions of them is handed on as it goes.
TEST(XmlTextLinks, AreHandedOnInBoundedPieces)
{
    std::string document = "<w:document xmlns:w=\"w\"><w:p>";
    while (document.size() < (8u << 20)) document += "<w:hyperlink w:tgt=\"mailto:someone@links.example\"/>";
    document += "</w:p></w:document>";
    PieceSizes sink;
    auto reader = formats::MakeXmlTextDecoder("word/document.xml", sink);
    for (std::size_t at = 0; at < document.size(); at += 64 * 1024) {
        ASSERT_EQ(reader->Push(std::string_view(document).substr(at, 64 * 1024)), Flow::Continue);
    }
    ASSERT_EQ(reader->Finish(), Flow::Continue);
    EXPECT_LT(sink.largest, 1u << 20);
    EXPECT_GT(sink.texts.at(0).second.size(), 4u << 20);
}
} // namespace

namespace {
// While it lives, libxml2's own allocations of `bytes` or more fail, the
// way they do when the process meets its memory limit.
class FailingXmlAllocations {
public:
    explicit FailingXmlAllocations(std::size_t bytes)
    {
        xmlMemGet(&FFree, &FMalloc, &FRealloc, &FStrdup);
        tFrom = bytes;
        tMalloc = FMalloc;
        tRealloc = FRealloc;
        xmlMemSetup(FFree, Malloc, Realloc, FStrdup);
    }
    ~FailingXmlAllocations() { xmlMemSetup(FFree, FMalloc, FRealloc, FStrdup); }
    FailingXmlAllocations(const FailingXmlAllocations&) = delete;
    FailingXmlAllocations& operator=(const FailingXmlAllocations&) = delete;

private:
    static void* Malloc(std::size_t size) { return size >= tFrom ? nullptr : tMalloc(size); }
    static void* Realloc(void* memory, std::size_t size) { return size >= tFrom ? nullptr : tRealloc(memory, size); }

    static inline std::size_t tFrom = 0;
    static inline xmlMallocFunc tMalloc = nullptr;
    static inline xmlReallocFunc tRealloc = nullptr;
    xmlFreeFunc FFree = nullptr;
    xmlMallocFunc FMalloc = nullptr;
    xmlReallocFunc FRealloc = nullptr;
    xmlStrdupFunc FStrdup = nullptr;
};
} // namespace

// libxml2 running out of memory is the import's failure, not a damaged file
// read on as plain text; and the library prints nothing of its own.
TEST(XmlText, LibraryOutOfMemoryFailsTheReadingSilently)
{
    const std::string document = DocumentOfOneLongRun(4 << 20);
    RecordingSink sink;
    auto reader = formats::MakeXmlTextDecoder("word/document.xml", sink);
    testing::internal::CaptureStderr();
    {
        FailingXmlAllocations failing(32 * 1024);
        EXPECT_THROW(
            {
                for (std::size_t at = 0; at < document.size(); at += 64 * 1024) {
                    if (reader->Push(std::string_view(document).substr(at, 64 * 1024)) != Flow::Continue) break;
                }
                static_cast<void>(reader->Finish());
            },
            std::bad_alloc);
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(sink.skipped.empty());
    reader.reset();
}
