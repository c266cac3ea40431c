#include "ImportFixture.h"
#include "core/harvest/Harvest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

using namespace vorlix;

namespace {
RunOutcome Import(Harvest& harvest, std::vector<std::string> files)
{
    const auto run = harvest.NewImport();
    ImportRequest request;
    request.FFiles = std::move(files);
    const RunOutcome outcome = run->Run(request);
    harvest.ImportEnded(*run, outcome);
    return outcome;
}

using Unexported = std::vector<std::pair<ListKind, std::size_t>>;
} // namespace

TEST(Harvest, ReportsWhatTheLastImportFoundAndPassedOver)
{
    TempDir dir;
    Harvest harvest;
    Import(harvest, {dir.Write("a.txt", "a@b.cd e@f.gh x@y"), dir / "missing.txt"});
    EXPECT_EQ(harvest.LastImport().newCount, 3);
    EXPECT_EQ(harvest.LastImport().Unread(UnreadReason::NotFound), 1);
    EXPECT_EQ(harvest.LastImport().UnreadPaths(UnreadReason::NotFound), std::vector<std::string>{dir / "missing.txt"});
    Import(harvest, {dir.Write("b.txt", "a@b.cd i@j.kl")});
    EXPECT_EQ(harvest.LastImport().newCount, 1);
    EXPECT_EQ(harvest.LastImport().Unread(UnreadReason::NotFound), 0);
    EXPECT_EQ(Items(harvest.List(ListKind::Good)), (std::vector<std::string>{"a@b.cd", "e@f.gh", "i@j.kl"}));
}

// Closing loses the good list's addresses added since its last whole export,
// and the bad list's once that list has been exported at all.
TEST(Harvest, KnowsWhatClosingWouldLose)
{
    TempDir dir;
    Harvest harvest;
    Import(harvest, {dir.Write("a.txt", "a@b.cd e@f.gh x@y")});
    EXPECT_EQ(harvest.Unexported(), (Unexported{{ListKind::Good, 2}}));

    const AddressList& good = harvest.List(ListKind::Good);
    std::string text;
    harvest.ExportText(ListKind::Good, ListView(good, {0}), false, ";", [&](std::string_view piece) { text += piece; });
    EXPECT_EQ(text, "a@b.cd");
    EXPECT_EQ(harvest.Unexported(), (Unexported{{ListKind::Good, 2}})); // a part is not the list saved
    harvest.ExportToFile(ListKind::Good, ListView(good), true, dir / "good.txt", ";");
    EXPECT_EQ(ReadFile(dir / "good.txt"), "a@b.cd;e@f.gh");
    EXPECT_TRUE(harvest.Unexported().empty());

    harvest.ExportText(ListKind::Bad, ListView(harvest.List(ListKind::Bad)), true, ";", [](std::string_view) {});
    Import(harvest, {dir.Write("b.txt", "p@q i@j.kl")});
    EXPECT_EQ(harvest.Unexported(), (Unexported{{ListKind::Good, 1}, {ListKind::Bad, 1}}));
}

namespace {
struct StopCase {
    const char* name;
    int stopAtAsk; // the ask that says stop: the first is at the first row
    bool clipboardToo; // the clipboard's text has no last ask before a file is put in place
};

std::string ManyAddresses(int count)
{
    std::string text;
    for (int i = 0; i < count; ++i) text += "member" + std::to_string(i) + "@stop.example.org\n";
    return text;
}
} // namespace

class StoppedExports : public testing::TestWithParam<StopCase> {};

// An export stopped anywhere leaves the file as it was, nothing of its own
// beside it, and the list unsaved.
TEST_P(StoppedExports, LeaveTheFileAsItWasAndTheListUnsaved)
{
    constexpr int kRows = 40'000; // three checks on the way: at rows 0, 16,384 and 32,768
    TempDir dir;
    Harvest harvest;
    Import(harvest, {dir.Write("in.txt", ManyAddresses(kRows))});
    const std::string path = dir.Write("list.txt", "old");
    const AddressList& good = harvest.List(ListKind::Good);
    int asks = 0;
    const StopAsked stop = [&] { return ++asks >= GetParam().stopAtAsk; };
    EXPECT_FALSE(harvest.ExportToFile(ListKind::Good, good, true, path, ";", stop));
    asks = 0;
    EXPECT_FALSE(harvest.ExportRecordsToFile(ListKind::Good, good, true, path, RecordFormat::Csv, "clipboard", stop));
    EXPECT_EQ(ReadFile(path), "old");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 2); // in.txt, list.txt
    if (GetParam().clipboardToo) {
        asks = 0;
        std::size_t handed = 0;
        EXPECT_FALSE(harvest.ExportText(ListKind::Good, good, true, ";", [&](std::string_view piece) {
            handed += piece.size();
        }, stop));
        EXPECT_LT(handed, ManyAddresses(kRows).size() - 1);
    }
    EXPECT_EQ(harvest.Unexported(), (Unexported{{ListKind::Good, kRows}}));
}

INSTANTIATE_TEST_SUITE_P(Harvest, StoppedExports,
                         testing::Values(StopCase{"AtTheFirstRow", 1, true}, StopCase{"OnTheWay", 3, true},
                                         StopCase{"JustBeforeTheFileIsPutInPlace", 4, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Asked and never told to stop, an export is whole.
TEST(Harvest, AnExportNeverStoppedIsWhole)
{
    TempDir dir;
    Harvest harvest;
    Import(harvest, {dir.Write("in.txt", ManyAddresses(40'000))});
    int asks = 0;
    EXPECT_TRUE(harvest.ExportToFile(ListKind::Good, harvest.List(ListKind::Good), true, dir / "list.txt", ";", [&] {
        ++asks;
        return false;
    }));
    EXPECT_EQ(asks, 4);
    const std::string written = ReadFile(dir / "list.txt");
    EXPECT_EQ(std::count(written.begin(), written.end(), ';'), 39'999);
    EXPECT_TRUE(harvest.Unexported().empty());
}
