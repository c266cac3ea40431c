/*
 * Collects the names a file listing reports and holds them against what a real import of the same
 * paths records as its sources. Both must agree on order, on what is passed over and on how a
 * missing path is counted, so a change to one walk has to keep step with the other.
 */
#include "core/walk/FileListing.h"

#include "ImportFixture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace vorlix;

class ListingFiles : public ImportFixture {
protected:
    std::vector<std::string> List(const std::vector<std::string>& paths)
    {
        std::vector<std::string> files;
        // The counter is the fixture's own, apart from the one in the run, so the two can be
        // compared.
        vorlix::FileListing([&](const std::string& path) { files.push_back(path); }, unread).List(paths);
        return files;
    }

    UnreadSources unread;
};

// Each file holds an address of its own, so the good list's sources are the
// files in the order the run met them.
TEST_F(ListingFiles, NamesTheFilesARunReadsInItsOrderAsItNamesThem)
{
    int n = 0;
    for (const char* path : {"tree/b.txt", "tree/B.txt", "tree/sub dir/x", "tree/sub dir/deeper/y", "tree/.hidden",
                             "tree/line\nbreak", "tree/tab\there", "tree/z/last.txt", "alone.txt"}) {
        dir.Write(path, "file" + std::to_string(++n) + "@listing.example\n");
    }
    dir.MakeFolder("tree/empty");
    ASSERT_EQ(::mkfifo((dir / "tree/fifo").c_str(), 0600), 0);
    ASSERT_EQ(::symlink((dir / "tree/z").c_str(), (dir / "tree/y-link").c_str()), 0);
    const std::vector<std::string> paths{dir / "tree", dir / "missing", dir / "alone.txt"};

    const std::vector<std::string> listed = List(paths);
    ASSERT_EQ(ImportFiles(paths), RunOutcome::Finished);

    std::vector<std::string> sources;
    for (std::size_t i = 0; i < good.Count(); ++i) sources.push_back(good.SourceOf(i));
    EXPECT_EQ(listed, sources);
    // The nine are the ordinary files. Following the folder link would list last.txt twice and
    // make ten.
    EXPECT_EQ(listed.size(), 9U);
    EXPECT_EQ(unread.Count(UnreadReason::NotFound), 1);
    EXPECT_EQ(unread.FirstPaths(UnreadReason::NotFound), run.Unread().FirstPaths(UnreadReason::NotFound));
}

TEST_F(ListingFiles, NamesStandardInputAndNamedSpecialFilesAsARunReadsThem)
{
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    // No one writes to this pipe, so a listing that opened it for reading would hang here.
    EXPECT_EQ(List({"-", dir / "fifo"}), (std::vector<std::string>{"-", dir / "fifo"}));
    EXPECT_EQ(unread.Total(), 0);
}
