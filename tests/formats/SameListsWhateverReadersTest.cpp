// For random trees that mix plain text, mailboxes with attachments, a bomb
// inside a message, archives and a pipe, every number of readers gives the
// lists one reader gives: the same addresses in the same order, each with
// the same count and first source (all a tsv list holds), deep read or not,
// with large files cut into pieces for several readers.
#include "ArchiveFixture.h"
#include "ImportFixture.h"
#include "TestText.h"
#include "formats/FormatKinds.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace vorlix;

namespace {
constexpr std::uint64_t kPieceBytes = 64 << 10;

// Lines of addresses drawn from a shared pool, so that the order of reading
// shows in the lists and in their first sources.
class Addresses {
public:
    explicit Addresses(unsigned seed)
        : FRandom(seed)
    {
    }

    std::string Lines(std::size_t count)
    {
        std::string text;
        for (std::size_t i = 0; i < count; ++i) {
            const unsigned n = FRandom() % 3000;
            text += n % 13 == 0 ? "broken" + std::to_string(n) + "@ " : "u" + std::to_string(n) + "@tree.example ";
            if (i % 5 == 4) text += "\n";
        }
        return text + "\n";
    }

    unsigned Below(unsigned n) { return FRandom() % n; }

private:
    std::mt19937 FRandom;
};

std::string Base64Lines(const std::string& bytes)
{
    std::string text = ToBase64(bytes);
    for (std::size_t at = 76; at < text.size(); at += 77) text.insert(at, "\n");
    return text;
}

std::string Message(Addresses& addresses, const std::string& attachment)
{
    std::string message = "From a@b Mon Jan  4 10:00:00 2027\nFrom: " + addresses.Lines(1) +
                          "Content-Type: multipart/mixed; boundary=\"b\"\n\n--b\nContent-Type: text/plain\n\n" +
                          addresses.Lines(20);
    if (!attachment.empty()) {
        message += "--b\nContent-Type: application/octet-stream\nContent-Transfer-Encoding: base64\n\n" +
                   Base64Lines(attachment) + "\n";
    }
    return message + "--b--\n\n";
}

// More blanks than a small file's budget, compressed to a few dozen KiB.
const std::string& Bomb()
{
    static const std::string bomb = ArchiveFixture::Make({{"blanks.txt", std::string(80u << 20, ' ')}}, "raw", "gzip");
    return bomb;
}

std::string Mailbox(Addresses& addresses, bool withBomb)
{
    std::string mailbox;
    for (int i = 0; mailbox.size() < (400u << 10); ++i) {
        std::string attachment;
        if (withBomb && i == 1) {
            attachment = Bomb();
        } else if (addresses.Below(4) == 0) {
            attachment = ArchiveFixture::Make({{"inside.txt", addresses.Lines(30)}});
        }
        mailbox += Message(addresses, attachment);
    }
    return mailbox;
}

std::string Tar(Addresses& addresses)
{
    std::vector<ArchiveFixture::Entry> entries;
    for (int i = 0; i < 60; ++i) entries.push_back({"e" + std::to_string(i) + ".txt", addresses.Lines(300)});
    return ArchiveFixture::Make(entries, "tar");
}

// The tree of one seed, and the text the pipe gives.
struct Tree {
    std::vector<std::string> inputs;
    std::string piped;
};

Tree WriteTree(const TempDir& dir, unsigned seed)
{
    Addresses addresses(seed);
    Tree tree;
    for (int i = 0; i < 24; ++i) {
        const std::string name = "tree/d" + std::to_string(i % 4) + "/f" + std::to_string(i);
        switch (addresses.Below(6)) {
        case 0: dir.Write(name + ".mbox", Mailbox(addresses, i == 5)); break;
        case 1: dir.Write(name + ".tar", Tar(addresses)); break;
        case 2: dir.Write(name + ".zip", ArchiveFixture::Make({{"a.txt", addresses.Lines(200)}})); break;
        case 3: dir.Write(name + ".txt", "\xFF\xFE" + Utf16Le(addresses.Lines(40))); break;
        default: dir.Write(name + ".txt", addresses.Lines(addresses.Below(2000))); break;
        }
    }
    dir.Write("bomb.mbox", Mailbox(addresses, true));
    tree.piped = Mailbox(addresses, false);
    const std::string fifo = dir / "pipe";
    ::mkfifo(fifo.c_str(), 0600);
    tree.inputs = {dir / "tree/d1", fifo, dir / "bomb.mbox", dir / "tree"};
    return tree;
}

using Lists = std::pair<std::vector<Filed>, std::vector<Filed>>;

Lists Read(const Tree& tree, unsigned readers, bool deep)
{
    AddressList good;
    AddressList bad;
    ImportRun run(good, bad, &formats::AllFileKinds());
    ImportRequest request;
    request.FFiles = tree.inputs;
    request.FThreads = readers;
    request.FDeepRead = deep;
    request.FPieceBytes = kPieceBytes;
    std::thread writer([&] {
        const int fd = ::open(tree.inputs[1].c_str(), O_WRONLY);
        for (std::size_t at = 0; at < tree.piped.size();) {
            const ssize_t put = ::write(fd, tree.piped.data() + at, std::min<std::size_t>(tree.piped.size() - at, 4096));
            if (put <= 0) break;
            at += static_cast<std::size_t>(put);
        }
        ::close(fd);
    });
    EXPECT_EQ(run.Run(request), RunOutcome::Finished);
    writer.join();
    return {Contents(good), Contents(bad)};
}
} // namespace

TEST(SameListsWhateverReaders, OnRandomTreesOfMailArchivesBombsAndAPipe)
{
    for (const unsigned seed : {1u, 2u, 3u}) {
        TempDir dir;
        const Tree tree = WriteTree(dir, seed);
        for (const bool deep : {false, true}) {
            const Lists alone = Read(tree, 1, deep);
            ASSERT_GT(alone.first.size(), 1000u) << seed;
            for (const unsigned readers : {2u, 8u}) {
                const Lists together = Read(tree, readers, deep);
                EXPECT_TRUE(together == alone) << "seed " << seed << ", " << readers << " readers, deep " << deep;
            }
        }
    }
}
