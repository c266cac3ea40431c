#include "ImportFixture.h"
#include "core/harvest/Harvest.h"

#include <gtest/gtest.h>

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
