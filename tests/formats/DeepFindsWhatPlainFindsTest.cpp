// Deep read finds at least what a plain reading of the same bytes finds,
// unless a decoder truly understood the file: texts that only look like
// another kind at their start (a guess of the bids that turns out wrong),
// read on disk and inside an archive alike, beyond the first MiB too. The
// UTF-16 heads hold no '@': what a plain reading makes of UTF-16 is no text
// anyone sees, and the decoder truly understood that part.
#include "ArchiveFixture.h"
#include "CaseName.h"
#include "ImportFixture.h"
#include "formats/FormatKinds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>

using namespace vorlix;

namespace {
// Lines of text with an address each, `bytes` long at least.
std::string TextWithAddresses(std::size_t bytes, const std::string& domain)
{
    std::string text;
    for (int i = 0; text.size() < bytes; ++i) text += "line " + std::to_string(i) + " mail u" + std::to_string(i) + "@" + domain + " here\n";
    return text;
}

std::string Utf16Le(const std::string& ascii)
{
    std::string wide;
    for (const char c : ascii) {
        wide += c;
        wide += '\0';
    }
    return wide;
}

struct LookAlike {
    const char* name;
    std::function<std::string()> bytes;
};

struct Found {
    std::set<std::string> good;
    std::set<std::string> bad;
};

// What a run finds in `path`.
Found Harvest(const std::string& path, bool deep)
{
    AddressList good;
    AddressList bad;
    ImportRun run(good, bad, &formats::AllFileKinds());
    ImportRequest request;
    request.FFiles = {path};
    request.FDeepRead = deep;
    run.Run(request);
    return {ItemSet(good), ItemSet(bad)};
}

bool Includes(const std::set<std::string>& all, const std::set<std::string>& part)
{
    return std::includes(all.begin(), all.end(), part.begin(), part.end());
}

std::string Missing(const std::set<std::string>& all, const std::set<std::string>& part)
{
    std::string missing;
    int shown = 0;
    for (const std::string& item : part) {
        if (all.count(item) == 0 && shown++ < 3) missing += item + " ";
    }
    return missing;
}
} // namespace

class DeepFindsWhatPlainFinds : public testing::TestWithParam<LookAlike> {
protected:
    void ExpectDeepIncludesPlain(const std::string& place, const std::string& path, const Found& plain)
    {
        const Found deep = Harvest(path, true);
        EXPECT_TRUE(Includes(deep.good, plain.good)) << place << ": good addresses lost: " << Missing(deep.good, plain.good);
        EXPECT_TRUE(Includes(deep.bad, plain.bad)) << place << ": bad candidates lost: " << Missing(deep.bad, plain.bad);
    }

    TempDir dir;
};

TEST_P(DeepFindsWhatPlainFinds, OnDiskAndInsideAnArchive)
{
    const std::string bytes = GetParam().bytes();
    const std::string onDisk = dir.Write("file", bytes);
    const Found plain = Harvest(onDisk, false);
    ASSERT_FALSE(plain.good.empty());
    ExpectDeepIncludesPlain("on disk", onDisk, plain);
    ExpectDeepIncludesPlain("in a tar", dir.Write("in.tar", ArchiveFixture::Make({{"file", bytes}}, "tar")), plain);
    ExpectDeepIncludesPlain("in a zip", dir.Write("in.zip", ArchiveFixture::Make({{"file", bytes}}, "zip")), plain);
}

INSTANTIATE_TEST_SUITE_P(
    LookAlikes, DeepFindsWhatPlainFinds,
    testing::Values(
        LookAlike{"gzipMagicOnASmallText", [] { return "\x1f\x8b" + TextWithAddresses(900'000, "gz.example"); }},
        LookAlike{"gzipMagicOnALargeText", [] { return "\x1f\x8b" + TextWithAddresses(1'200'000, "gz.example"); }},
        LookAlike{"zipSignatureInAText", [] { return "PK\x03\x04" + TextWithAddresses(1'200'000, "zip.example"); }},
        LookAlike{"sevenZipSignatureInAText",
                  [] { return std::string("7z\xBC\xAF\x27\x1C", 6) + TextWithAddresses(1'200'000, "7z.example"); }},
        LookAlike{"pdfMarkInAText",
                  [] { return "notes on %PDF-1.4 files\n" + TextWithAddresses(1'200'000, "pdf.example"); }},
        LookAlike{"utf16HeadOnAscii",
                  [] { return "\xff\xfe" + Utf16Le("a head in UTF-16\n") + TextWithAddresses(200'000, "ascii.example"); }},
        LookAlike{"utf16HeadWithoutMarkOnAscii",
                  [] { return Utf16Le(std::string(3000, 'x') + " a head in UTF-16\n") + TextWithAddresses(200'000, "ascii.example"); }},
        LookAlike{"aFromFirstLine",
                  [] { return "From the desk of the editor\n" + TextWithAddresses(200'000, "from.example"); }},
        LookAlike{"oleSignatureInAText",
                  [] { return std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + TextWithAddresses(1'200'000, "ole.example"); }},
        LookAlike{"rtfStartOnAText", [] { return "{\\rtf1 " + TextWithAddresses(1'200'000, "rtf.example"); }}),
    ByName());
