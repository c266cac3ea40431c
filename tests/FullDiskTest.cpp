// Writing onto a small file system of its own that fills up or is read-only:
// a failed write leaves the old file as it was and no stray file behind.
#include "FileErrors.h"
#include "TempDir.h"
#include "core/base/Errors.h"
#include "core/lists/Export.h"
#include "core/harvest/Settings.h"
#include "core/base/SpillableText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sys/mount.h>

using namespace vorlix;

namespace {
// Mounts a 256 KiB memory file system over a temporary folder for each test, so disk-full and
// read-only states are real and do not touch the machine's own disks.
class FullDisk : public testing::Test {
protected:
    void SetUp() override
    {
        if (::mount("tmpfs", mountPoint.Path().c_str(), "tmpfs", 0, "size=256k") != 0) {
            GTEST_SKIP() << "cannot mount a small file system here (needs root): " << std::strerror(errno);
        }
        mounted = true;
    }

    void TearDown() override
    {
        // TearDown runs even after a skipped SetUp, hence the flag. Unmounting comes before the
        // temporary folder is destroyed; detaching works even if something inside is still open.
        if (mounted) ::umount2(mountPoint.Path().c_str(), MNT_DETACH);
    }

    std::string Path(const std::string& name) const { return mountPoint / name; }

    // Takes all the room that is left.
    void FillUp() const
    {
        // Writes until the stream fails; the failure is the sign that the room is used up, and is
        // not an error here.
        std::ofstream filler(Path("filler"), std::ios::binary);
        const std::string chunk(4096, 'f');
        while (filler.write(chunk.data(), chunk.size())) {
        }
    }

    std::vector<std::string> Entries() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(mountPoint.Path())) {
            names.push_back(entry.path().filename().string());
        }
        // A directory is listed in no promised order, so the names are sorted before being
        // compared.
        std::sort(names.begin(), names.end());
        return names;
    }

    TempDir mountPoint;
    bool mounted = false;
};

} // namespace

TEST_F(FullDisk, ExportTooLargeForTheDiskKeepsTheOldFile)
{
    const std::string target = Path("addresses.txt");
    std::ofstream(target) << "old@content.example";
    AddressList list;
    for (int i = 0; i < 20'000; ++i) list.Add("user" + std::to_string(i) + "@full.example");

    EXPECT_EQ(FileFailureOf([&] { WriteExportFile(target, list, ";"); }), "errno " + std::to_string(ENOSPC));
    EXPECT_EQ(ReadFile(target), "old@content.example");
    EXPECT_EQ(Entries(), std::vector<std::string>{"addresses.txt"});
}

TEST_F(FullDisk, SettingsOnAFullDiskKeepTheOldFile)
{
    const std::string iniPath = Path("Vorlix.ini");
    const std::string before = "; kept\r\n[Export]\r\nSeparator=,\r\n" + std::string(2000, '#') + "\r\n";
    std::ofstream(iniPath, std::ios::binary) << before;
    FillUp();

    EXPECT_EQ(FileFailureOf([&] { SaveSettings(iniPath, "|"); }), "unwritable " + iniPath);
    EXPECT_EQ(ReadFile(iniPath), before);
    EXPECT_EQ(LoadSettings(iniPath), ",");
    EXPECT_EQ(Entries(), (std::vector<std::string>{"Vorlix.ini", "filler"}));
}

TEST_F(FullDisk, ReadOnlyFileSystemIsAccessDenied)
{
    const std::string target = Path("addresses.txt");
    std::ofstream(target) << "old";
    ASSERT_EQ(::mount("tmpfs", mountPoint.Path().c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr), 0);
    AddressList list;
    list.Add("a@b.c");

    EXPECT_EQ(FileFailureOf([&] { WriteExportFile(target, list, ";"); }), "errno " + std::to_string(EROFS));
    EXPECT_EQ(FileFailureOf([&] { SaveSettings(Path("Vorlix.ini"), ";"); }), "unwritable " + Path("Vorlix.ini"));
    EXPECT_EQ(ReadFile(target), "old");
}

// A long candidate whose temporary file cannot grow stays in memory, whole:
// the room is taken before it is written, so no signal ends the run.
TEST_F(FullDisk, ALongCandidateStaysWholeWhenItsTemporaryFileCannotGrow)
{
    const TmpdirSetTo small(mountPoint.Path());
    SpillableText text(64 * 1024);
    std::string expected;
    for (int i = 0; i < 64; ++i) {
        const std::string block(64 * 1024, static_cast<char>('a' + i % 26));
        text.Append(block);
        expected += block;
    }
    EXPECT_EQ(text.Size(), expected.size());
    EXPECT_TRUE(text.View() == expected);
}
