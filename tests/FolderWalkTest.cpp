#include "ImportFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <set>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace vorlix;

class FolderWalk : public ImportFixture {};

TEST_F(FolderWalk, ReadsEveryLevelDepthFirst)
{
    dir.Write("top.txt", "top@level.org");
    dir.Write(".hidden", "hidden@level.org");
    dir.Write("x/one.txt", "x1@level.org");
    dir.Write("x/deeper/two.bin", "x2@level.org\x1A");
    dir.Write("x/deeper/deepest/three", "x3@level.org");
    dir.Write("y/four.txt", "y4@level.org");
    dir.Write("y/five.txt", "y5@level.org");
    dir.MakeFolder("empty");

    EXPECT_EQ(ImportFolder(dir.Path()), RunOutcome::Finished);
    EXPECT_EQ(ItemSet(good), (std::set<std::string>{"top@level.org", "hidden@level.org", "x1@level.org", "x2@level.org",
                                                "x3@level.org", "y4@level.org", "y5@level.org"}));
    EXPECT_EQ(run.FileCount(), 7);

    // A subfolder is walked whole before its parent's next entry.
    std::string order;
    for (std::size_t i = 0; i < good.Count(); ++i) order += good.At(i)[0];
    const auto firstX = order.find('x');
    EXPECT_EQ(order.substr(firstX, 3), "xxx");
    const auto firstY = order.find('y');
    EXPECT_EQ(order.substr(firstY, 2), "yy");
}

TEST_F(FolderWalk, PassesOverSpecialFilesAndDoesNotFollowFolderLinks)
{
    dir.Write("real/plain.txt", "plain@walk.org");
    const std::string outside = dir.Write("outside.txt", "linked@walk.org");
    dir.MakeFolder("walked");
    const std::string walked = dir / "walked";
    ASSERT_EQ(::symlink("../real", (walked + "/linkToFolder").c_str()), 0);
    ASSERT_EQ(::symlink("..", (walked + "/loop").c_str()), 0);
    ASSERT_EQ(::symlink(outside.c_str(), (walked + "/linkToFile").c_str()), 0);
    ASSERT_EQ(::symlink("/dev/zero", (walked + "/zero").c_str()), 0);
    ASSERT_EQ(::symlink("nowhere", (walked + "/dangling").c_str()), 0);
    ASSERT_EQ(::mkfifo((walked + "/fifo").c_str(), 0600), 0);
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string sockPath = walked + "/sock";
    ASSERT_LT(sockPath.size(), sizeof address.sun_path);
    std::copy(sockPath.begin(), sockPath.end(), address.sun_path);
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

    EXPECT_EQ(ImportFolder(walked), RunOutcome::Finished);
    ::close(sock);
    EXPECT_EQ(ItemSet(good), (std::set<std::string>{"linked@walk.org"}));
    EXPECT_EQ(run.FileCount(), 1);
}

TEST_F(FolderWalk, ReachesFilesBeyondThePathLimit)
{
    std::string relative;
    while (relative.size() < 5000) relative += std::string(200, 'd') + "/";
    // Made one level at a time: the whole path is too long for a single call.
    int fd = ::open(dir.Path().c_str(), O_RDONLY | O_DIRECTORY);
    for (int level = 0; level < 25; ++level) {
        ASSERT_EQ(::mkdirat(fd, std::string(200, 'd').c_str(), 0700), 0);
        const int next = ::openat(fd, std::string(200, 'd').c_str(), O_RDONLY | O_DIRECTORY);
        ::close(fd);
        fd = next;
    }
    const int file = ::openat(fd, "deep.txt", O_WRONLY | O_CREAT, 0600);
    ASSERT_EQ(::write(file, "deep@path.org", 13), 13);
    ::close(file);
    ::close(fd);

    EXPECT_EQ(ImportFolder(dir.Path()), RunOutcome::Finished);
    EXPECT_EQ(ItemSet(good), (std::set<std::string>{"deep@path.org"}));

    AddressList good2;
    AddressList bad2;
    ImportRun named(good2, bad2);
    ImportRequest request;
    request.FFiles = {dir / relative + "deep.txt"};
    named.Run(request);
    EXPECT_EQ(named.FileCount(), 1);
    EXPECT_EQ(good2.Count(), 1u);
}

TEST_F(FolderWalk, MissingFolderGivesNothing)
{
    EXPECT_EQ(ImportFolder(dir / "not-there"), RunOutcome::Finished);
    EXPECT_EQ(run.FileCount(), 0);
    EXPECT_EQ(good.Count() + bad.Count(), 0u);
}

TEST_F(FolderWalk, UnreadableEntriesAreSkipped)
{
    if (::geteuid() == 0) GTEST_SKIP() << "root reads everything";
    dir.Write("open/ok.txt", "ok@perm.org");
    const std::string locked = dir.Write("locked.txt", "locked@perm.org");
    dir.Write("closed/inside.txt", "inside@perm.org");
    ::chmod(locked.c_str(), 0);
    ::chmod((dir / "closed").c_str(), 0);
    ImportFolder(dir.Path());
    EXPECT_EQ(ItemSet(good), (std::set<std::string>{"ok@perm.org"}));
    EXPECT_EQ(run.FileCount(), 1);
}
