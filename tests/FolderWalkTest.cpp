#include "ImportFixture.h"
#include "Unprivileged.h"
#include "core/walk/SystemFolders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/inotify.h>
#include <sys/mount.h>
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
    // The folder deeper is walked before one.txt because d sorts before o, and deepest before
    // two.bin for the same reason. That is why x3 comes before x2, and x2 before x1, in the
    // expected order.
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

    // Entries in the byte order of their names; a subfolder whole before the entry after it.
    EXPECT_EQ(Items(good), (std::vector<std::string>{"hidden@level.org", "top@level.org", "x3@level.org",
                                                     "x2@level.org", "x1@level.org", "y5@level.org", "y4@level.org"}));
}

// Two copies of a tree, their files made in different orders, give the same
// list in the same order.
TEST_F(FolderWalk, EveryCopyOfATreeGivesTheSameOrder)
{
    const std::vector<std::string> names = {"b.txt", "B.txt", "a.txt", "sub/z.txt", "sub/a.txt", "\xC3\xA9.txt", "_.txt"};
    for (const std::string copy : {"one", "two"}) {
        std::vector<std::string> made = names;
        if (copy == "two") std::reverse(made.begin(), made.end());
        for (std::string name : made) {
            const std::string path = copy + "/" + name;
            std::replace(name.begin(), name.end(), '/', '.');
            dir.Write(path, "u@" + name);
        }
    }
    ImportFolder(dir / "one");
    AddressList good2;
    AddressList bad2;
    ImportRun second(good2, bad2);
    ImportRequest request = FolderRequest(dir / "two");
    second.Run(request);
    EXPECT_EQ(Items(good), (std::vector<std::string>{"u@B.txt", "u@_.txt", "u@a.txt", "u@b.txt", "u@sub.a.txt",
                                                     "u@sub.z.txt"}));
    EXPECT_EQ(Items(good2), Items(good));
}

TEST_F(FolderWalk, PassesOverSpecialFilesAndDoesNotFollowFolderLinks)
{
    dir.Write("real/plain.txt", "plain@walk.org");
    const std::string outside = dir.Write("outside.txt", "linked@walk.org");
    dir.MakeFolder("walked");
    const std::string walked = dir / "walked";
    ASSERT_EQ(::symlink("../real", (walked + "/linkToFolder").c_str()), 0);
    // This link leads back to the parent, so a walk that followed it would come round to itself
    // again and reach the files outside.
    ASSERT_EQ(::symlink("..", (walked + "/loop").c_str()), 0);
    ASSERT_EQ(::symlink(outside.c_str(), (walked + "/linkToFile").c_str()), 0);
    // A link to a file is followed, but one to an endless device must not be: reading it would
    // never finish. The pipe below would likewise block, having no writer.
    ASSERT_EQ(::symlink("/dev/zero", (walked + "/zero").c_str()), 0);
    ASSERT_EQ(::symlink("nowhere", (walked + "/dangling").c_str()), 0);
    ASSERT_EQ(::mkfifo((walked + "/fifo").c_str(), 0600), 0);
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string sockPath = walked + "/sock";
    // A socket address has a small fixed room for the path. The size must be strictly less so that
    // a zero byte from the initialisation remains as its end.
    ASSERT_LT(sockPath.size(), sizeof address.sun_path);
    std::copy(sockPath.begin(), sockPath.end(), address.sun_path);
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

    EXPECT_EQ(ImportFolder(walked), RunOutcome::Finished);
    ::close(sock);
    EXPECT_EQ(ItemSet(good), (std::set<std::string>{"linked@walk.org"}));
    EXPECT_EQ(run.FileCount(), 1);
}

namespace {
// How often the folder at `path` itself was opened while `walk` ran, as the
// kernel tells it to a watcher.
template <typename Walk>
int OpeningsOfFolder(const std::string& path, Walk walk)
{
    // The watch must be in place before the walk starts. Nonblocking mode makes the read fail once
    // the queued events are used up, which ends the loop below instead of waiting for more.
    const int watcher = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    EXPECT_GE(::inotify_add_watch(watcher, path.c_str(), IN_OPEN | IN_ONLYDIR), 0);
    walk();
    int openings = 0;
    // The bytes are read as event structures, so the buffer needs their alignment.
    alignas(inotify_event) char buffer[64 * 1024];
    for (ssize_t got; (got = ::read(watcher, buffer, sizeof buffer)) > 0;) {
        for (char* at = buffer; at < buffer + got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(at);
            // Events for entries inside the folder carry a name. One without a name concerns the
            // watched folder itself, and just those are counted.
            if ((event->mask & IN_OPEN) && (event->mask & IN_ISDIR) && event->len == 0) ++openings;
            // Events vary in size: the name's length must be added to the fixed part to reach the
            // next one.
            at += sizeof(inotify_event) + event->len;
        }
    }
    ::close(watcher);
    return openings;
}
} // namespace

// Past the folders kept open, the walk closes the one nearest the top and
// opens it again once, when it comes back to it; never once per entry.
TEST_F(FolderWalk, ADeepFolderIsOpenedAgainOnlyAfterADeeperWalkClosedIt)
{
    const std::string levels = [] {
        std::string path;
        // Deeper than the 16 folders the walk keeps open.
        for (int level = 0; level < 20; ++level) path += "/level";
        return path;
    }();
    const std::string deep = "tree" + levels;
    // Two subfolders as deep again come first (by name): each walk closes the
    // folder, and it is opened again for the entry after it.
    dir.Write(deep + "/deep0" + levels + "/f.txt", "d0@deep.example");
    dir.Write(deep + "/deep1" + levels + "/f.txt", "d1@deep.example");
    constexpr int kShallow = 40;
    // These names sort after deep0 and deep1, so the shallow folders are walked last, when the
    // folder has been opened again for them.
    for (int i = 0; i < kShallow; ++i) {
        dir.Write(deep + "/sub" + std::to_string(i) + "/f.txt", "u" + std::to_string(i) + "@deep.example");
    }

    const int openings = OpeningsOfFolder(dir / deep, [&] { EXPECT_EQ(ImportFolder(dir / "tree"), RunOutcome::Finished); });
    EXPECT_EQ(good.Count(), static_cast<std::size_t>(kShallow + 2));
    // One opening on arrival, one after deep0 and one after deep1 make three. The forty shallow
    // folders do not push it out, so they add none; opening it again per entry would give over
    // forty.
    EXPECT_EQ(openings, 3);
}

TEST_F(FolderWalk, ReachesFilesBeyondThePathLimit)
{
    std::string relative;
    while (relative.size() < 5000) relative += std::string(200, 'd') + "/";
    // Made one level at a time: the whole path is too long for a single call.
    int fd = ::open(dir.Path().c_str(), O_RDONLY | O_DIRECTORY);
    // The count must match the path built above: a level takes 201 characters with its slash, and
    // 25 of them give 5025, the first length not below 5000.
    for (int level = 0; level < 25; ++level) {
        ASSERT_EQ(::mkdirat(fd, std::string(200, 'd').c_str(), 0700), 0);
        // Each step goes by the handle of the level above, so the call sees a name of 200
        // characters, never the whole path. The old handle is closed once the next is open.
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
    // The file is now named directly, so the long path arrives in one piece and not level by level
    // as in a walk.
    request.FFiles = {dir / relative + "deep.txt"};
    named.Run(request);
    EXPECT_EQ(named.FileCount(), 1);
    EXPECT_EQ(good2.Count(), 1u);
}

TEST_F(FolderWalk, MissingFolderGivesNothingAndIsCounted)
{
    // A missing folder does not fail the run: it finishes normally and the loss shows just in the
    // unread counts.
    EXPECT_EQ(ImportFolder(dir / "not-there"), RunOutcome::Finished);
    EXPECT_EQ(run.FileCount(), 0);
    EXPECT_EQ(good.Count() + bad.Count(), 0u);
    EXPECT_EQ(run.Unread().Count(UnreadReason::NotFound), 1);
    EXPECT_EQ(run.Unread().FirstPaths(UnreadReason::NotFound), std::vector<std::string>{dir / "not-there"});
}

// What could not be read is passed over, counted by reason with its path,
// and the rest is read.
TEST_F(FolderWalk, UnreadableEntriesAreSkippedAndCounted)
{
    dir.Write("open/ok.txt", "ok@perm.org");
    const std::string locked = dir.Write("locked.txt", "locked@perm.org");
    dir.Write("closed/inside.txt", "inside@perm.org");
    ::chmod(locked.c_str(), 0);
    ::chmod((dir / "closed").c_str(), 0);
    {
        // Root may read files whatever their mode, so the import must run as another user for the
        // locks to matter. The braces end that before the checks.
        ActAsNobody user(dir.Path());
        ImportFiles({dir / "missing.txt", locked, dir.Path()});
    }
    EXPECT_EQ(ItemSet(good), (std::set<std::string>{"ok@perm.org"}));
    EXPECT_EQ(run.FileCount(), 1);
    // The locked file appears twice under NoAccess: first as named, then when the walk of the
    // folder meets it, after closed because c sorts before l. With the missing file that makes the
    // total of four.
    const std::vector<std::pair<UnreadReason, std::vector<std::string>>> expected = {
        {UnreadReason::NotFound, {dir / "missing.txt"}},
        {UnreadReason::NoAccess, {locked, dir / "closed", locked}},
        {UnreadReason::Vanished, {}},
        {UnreadReason::SystemFolder, {}},
    };
    for (const auto& [reason, paths] : expected) {
        EXPECT_EQ(run.Unread().FirstPaths(reason), paths) << static_cast<int>(reason);
    }
    EXPECT_EQ(run.Unread().Total(), 4);
}

// A walk does not wander into the system's pseudo file systems mounted below
// the folder, but reads such a folder when it is the one named.
TEST_F(FolderWalk, PassesOverPseudoFileSystemsUnlessNamed)
{
    dir.Write("a.txt", "a@walk.org");
    const std::string mounted = dir.MakeFolder("sys");
    if (::mount("sysfs", mounted.c_str(), "sysfs", MS_RDONLY, nullptr) != 0) {
        GTEST_SKIP() << "cannot mount sysfs here (needs root): " << std::strerror(errno);
    }
    ImportFolder(dir.Path());
    const auto files = run.FileCount();
    EXPECT_EQ(files, 1);
    EXPECT_EQ(run.Unread().FirstPaths(UnreadReason::SystemFolder), std::vector<std::string>{mounted});

    AddressList good2;
    AddressList bad2;
    ImportRun named(good2, bad2);
    ImportRequest request = FolderRequest(mounted + "/kernel/mm");
    named.Run(request);
    EXPECT_GT(named.FileCount(), 0);
    ::umount2(mounted.c_str(), MNT_DETACH);
}

TEST(MountTable, GivesTheTypeOfTheDevice)
{
    // The device is the third field and the type follows the lone dash. A varying number of fields
    // may stand before the dash, so the type has no fixed column. Numbers must match whole: 8:1 is
    // not 8:10, and 18:1 is not 8:1, though one text contains the other.
    const struct {
        const char* line;
        unsigned major;
        unsigned minor;
        const char* type;
    } cases[] = {
        {"22 27 0:21 / /proc rw,nosuid shared:12 - proc proc rw", 0, 21, "proc"},
        {"26 27 0:5 / /dev rw,nosuid shared:2 - devtmpfs udev rw,size=4k", 0, 5, "devtmpfs"},
        {"27 1 8:1 / / rw,relatime shared:1 master:3 - ext4 /dev/sda1 rw", 8, 1, "ext4"},
        {"27 1 8:1 / / rw,relatime - ext4 /dev/sda1 rw", 8, 10, ""},
        {"27 1 18:1 / / rw,relatime - ext4 /dev/sda1 rw", 8, 1, ""},
        {"garbage", 0, 0, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(MountedType(c.line, c.major, c.minor), c.type) << c.line;
}

TEST(SystemFolders, AreToldFromOthers)
{
    EXPECT_TRUE(OnPseudoFileSystem("/proc/self"));
    EXPECT_TRUE(OnPseudoFileSystem("/sys/kernel"));
    // The temporary folder lives until the end of the statement, so it still exists while it is
    // checked.
    EXPECT_FALSE(OnPseudoFileSystem(TempDir().Path()));
    EXPECT_FALSE(OnPseudoFileSystem("/no/such/folder"));
}
