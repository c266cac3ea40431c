// Saved mail read the way a mail reader shows it, whatever the encodings,
// and whatever is wrong with it.
#include "RecordingSink.h"
#include "TestText.h"
#include "core/base/SourceNames.h"
#include "core/decode/MailDecoder.h"

#include <gtest/gtest.h>

#include <random>

using namespace vorlix;
using Texts = RecordingSink::Texts;

namespace {
// The candidates of every text, in order: what the import files.
Candidates CandidatesOfTexts(const Texts& texts)
{
    // Candidates are searched in each text separately, so the end of one text and the start of the
    // next cannot join into an address. Repeats are kept, which lets the tests see each place an
    // address was read from.
    Candidates all;
    for (const auto& [name, text] : texts) {
        const Candidates found = CandidatesOf(text);
        all.insert(all.end(), found.begin(), found.end());
    }
    return all;
}

// Passes the names through WordedSource, so the tests compare the worded form, such as "in.eml ›
// list.txt".
std::vector<std::string> Names(const Texts& texts)
{
    std::vector<std::string> names;
    for (const auto& text : texts) names.push_back(WordedSource(text.first, kRecordWords));
    return names;
}

// One message with most of what the decoder must undo: an encoded word in From, a To field folded
// over two lines, an address broken by a quoted-printable soft line break (dana@exam= and
// ple.org), a base64 attachment with a file name, and an image. Text stands before the first
// boundary and after the closing one, and the address in the latter is expected to be found.
const std::string kMultipart = "From: =?utf-8?B?0JDQvdC90LA=?= <ann@example.org>\r\n"
                               "To: bob@example.net,\r\n"
                               " carl@example.net\r\n"
                               "Subject: report\r\n"
                               "MIME-Version: 1.0\r\n"
                               "Content-Type: multipart/mixed; boundary=\"outer\"\r\n"
                               "\r\n"
                               "This is a message in MIME format.\r\n"
                               "--outer\r\n"
                               "Content-Type: text/plain; charset=utf-8\r\n"
                               "Content-Transfer-Encoding: quoted-printable\r\n"
                               "\r\n"
                               "Please write to dana@exam=\r\n"
                               "ple.org today.\r\n"
                               "--outer\r\n"
                               "Content-Type: text/plain; name=\"list.txt\"\r\n"
                               "Content-Disposition: attachment; filename=\"list.txt\"\r\n"
                               "Content-Transfer-Encoding: base64\r\n"
                               "\r\n"
                               "ZWRpQGV4YW1wbGUub3JnCmZyZWRAZXhhbXBsZS5vcmcK\r\n"
                               "--outer\r\n"
                               "Content-Type: image/png\r\n"
                               "Content-Transfer-Encoding: base64\r\n"
                               "\r\n"
                               "QEBAQEBA\r\n"
                               "--outer--\r\n"
                               "epilogue gina@example.org\r\n";
} // namespace

TEST(MailDecoder, RecognisesMessagesAndMailboxes)
{
    // A known field with a proper header is enough, and a line starting with a tab continues the
    // field before it. "Note:" fails as the next line is no field, and a lone X-Custom field is
    // refused although its form is right. A mailbox instead begins with "From " and no colon.
    EXPECT_TRUE(MailDecoder::LooksLikeMessage("From: a@b.cd\nSubject: x\n\nbody"));
    EXPECT_TRUE(MailDecoder::LooksLikeMessage("Received: from x\n\tby y\nX-Thing: 1\n\n"));
    EXPECT_FALSE(MailDecoder::LooksLikeMessage("Note: call ann@example.org\nsoon\n"));
    EXPECT_FALSE(MailDecoder::LooksLikeMessage("X-Custom: 1\n\nbody"));
    EXPECT_FALSE(MailDecoder::LooksLikeMessage("int main() {}\n"));
    EXPECT_FALSE(MailDecoder::LooksLikeMessage(""));
    EXPECT_TRUE(MailDecoder::LooksLikeMailbox("From ann@example.org Mon Jan  1 00:00:00 2024\n"));
}

TEST(MailDecoder, MultipartMessageReadsInMessageOrder)
{
    const Texts texts = DeepTexts(kMultipart, {1 << 20}, "in.eml");
    // The attachment splits the message's own text in two: the headers and first part come before
    // it, and the rest follows under the message's name again. The image yields no text of its
    // own.
    EXPECT_EQ(Names(texts), (std::vector<std::string>{"in.eml", "in.eml › list.txt", "in.eml"}));
    EXPECT_EQ(CandidatesOfTexts(texts), (Candidates{"ann@example.org", "bob@example.net", "carl@example.net",
                                                    "dana@example.org", "edi@example.org", "fred@example.org",
                                                    "gina@example.org"}));
    // The encoded word appears as the UTF-8 bytes of the name, directly before the address. In To,
    // the line break and its indent have become a single space.
    EXPECT_NE(texts[0].second.find("From: \xD0\x90\xD0\xBD\xD0\xBD\xD0\xB0 <ann@example.org>"), std::string::npos);
    EXPECT_NE(texts[0].second.find("To: bob@example.net, carl@example.net"), std::string::npos);
}

TEST(MailDecoder, AnySplitOfTheInputGivesTheSameTexts)
{
    // The reference result, which the split readings below must match in names as well as in text.
    const Texts whole = DeepTexts(kMultipart);
    std::mt19937 random(11);
    for (int round = 0; round < 200; ++round) {
        // Small pieces can cut a boundary line, an encoded word, a base64 group or a soft line
        // break in the middle, and none of that may show in the result. The fixed seed makes a
        // failing round repeatable, and its number is printed.
        ASSERT_EQ(DeepTexts(kMultipart, {1 + random() % 7, 1 + random() % 40, 1 + random() % 3}), whole) << round;
    }
}

// A header field far longer than a line is held (thousands of recipients,
// folded or on one line) is read whole, in pieces.
TEST(MailDecoder, HeaderFieldOfThousandsOfRecipients)
{
    // First all recipients stand on one line, then each after the first starts a folded line of
    // its own.
    for (const std::string fold : {"", "\r\n "}) {
        std::string to = "To: ";
        Candidates expected = {"from@example.org"};
        for (int i = 0; i < 5000; ++i) {
            const std::string address = "recipient" + std::to_string(i) + "@example.org";
            // The finished field is nearly 198,000 characters long even without folds. The first
            // recipient takes no comma before it.
            to += (i == 0 ? "" : "," + fold) + "Person " + std::to_string(i) + " <" + address + ">";
            expected.push_back(address);
        }
        const std::string mail = "From: from@example.org\r\n" + to + "\r\nSubject: all\r\n\r\nbody\r\n";
        EXPECT_EQ(CandidatesOfTexts(DeepTexts(mail, {1 << 20, 4096, 7}, "m")), expected) << fold.size();
    }
}

TEST(MailDecoder, MailboxOfThreeMessages)
{
    const std::string mbox = "From bounce-123@lists.example.org Mon Jan  1 00:00:00 2024\n"
                             "From: ann@example.org\n\nfirst body\n\n"
                             "From bob@example.net Mon Jan  1 00:00:00 2024\n"
                             "From: bob@example.net\nContent-Transfer-Encoding: base64\n\n"
                             "c2Vjb25kIGJvZHkgY2FybEBleGFtcGxlLm5ldA==\n\n"
                             "From carl@example.net Mon Jan  1 00:00:00 2024\n"
                             "From: carl@example.net\n\n>From the body dana@example.org\n";
    const Texts texts = DeepTexts(mbox, {1 << 20}, "box");
    EXPECT_EQ(Names(texts), (std::vector<std::string>{"box › message 1", "box › message 2", "box › message 3"}));
    // The envelope senders are read too, as a plain reading finds them.
    EXPECT_EQ(CandidatesOfTexts(texts),
              (Candidates{"bounce-123@lists.example.org", "ann@example.org", "bob@example.net", "bob@example.net",
                          "carl@example.net", "carl@example.net", "carl@example.net", "dana@example.org"}));
}

TEST(MailDecoder, Utf16PartsAndAttachmentsComeOutAsUtf8)
{
    // The first part is labelled as UTF-16. The attachment has no charset label, so its encoding
    // must be recognised from its content.
    const std::string mail = "From: a@b.cd\nContent-Type: multipart/mixed; boundary=b\n\n"
                             "--b\nContent-Type: text/plain; charset=utf-16le\nContent-Transfer-Encoding: base64\n\n"
                             "ZQBAAGYALgBnAGgA\n"
                             "--b\nContent-Disposition: attachment; filename=\"u.txt\"\n"
                             "Content-Transfer-Encoding: base64\n\n"
                             "//5pAEAAagAuAGsAbAA=\n"
                             "--b--\n";
    const Texts texts = DeepTexts(mail);
    EXPECT_EQ(Names(texts), (std::vector<std::string>{"f", "f › u.txt"}));
    EXPECT_EQ(CandidatesOfTexts(texts), (Candidates{"a@b.cd", "e@f.gh", "i@j.kl"}));
}

TEST(MailDecoder, EnclosedMessageIsReadAsMail)
{
    const std::string mail = "From: a@b.cd\nContent-Type: multipart/mixed; boundary=b\n\n"
                             "--b\nContent-Type: message/rfc822\n\n"
                             "From: inner@example.org\nContent-Transfer-Encoding: quoted-printable\n\n"
                             "x=40y.zz\n"
                             "--b--\n";
    const Texts texts = DeepTexts(mail);
    EXPECT_EQ(Names(texts), (std::vector<std::string>{"f", "f › attachment 1"}));
    EXPECT_EQ(CandidatesOfTexts(texts), (Candidates{"a@b.cd", "inner@example.org", "x@y.zz"}));
}

// `expected` holds the candidates in reading order, repeats included.
struct BrokenMailCase {
    const char* name;
    std::string mail;
    Candidates expected;
};

class BrokenMail : public testing::TestWithParam<BrokenMailCase> {};

TEST_P(BrokenMail, KeepsWhatCanBeRead)
{
    EXPECT_EQ(CandidatesOfTexts(DeepTexts(GetParam().mail)), GetParam().expected);
}

// Damage costs as little text as possible. If the announced boundary never comes, the body is
// still read, and parts without a closing boundary end with the input. Characters outside the
// base64 alphabet are skipped, and a "=" at the very end is dropped. An encoded word that does not
// close stays plain text and leaves the address after it readable. Headers count even without a
// blank line or a last line break.
INSTANTIATE_TEST_SUITE_P(
    MailDecoder, BrokenMail,
    testing::Values(
        BrokenMailCase{"BoundaryNeverAppears",
                       "From: a@b.cd\nContent-Type: multipart/mixed; boundary=zz\n\nbody c@d.ef\n", {"a@b.cd", "c@d.ef"}},
        BrokenMailCase{"UnterminatedBoundary",
                       "From: a@b.cd\nContent-Type: multipart/mixed; boundary=zz\n\n--zz\n\nc@d.ef\n--zz\n\ng@h.ij",
                       {"a@b.cd", "c@d.ef", "g@h.ij"}},
        BrokenMailCase{"Base64WithGarbageAndBadPadding",
                       "From: a@b.cd\nContent-Transfer-Encoding: base64\n\nY0Bk!!LmVm*IGdA\naC5pag=\n",
                       {"a@b.cd", "c@d.ef", "g@h.ij"}},
        BrokenMailCase{"QuotedPrintableEqualsAtTheVeryEnd",
                       "From: a@b.cd\nContent-Transfer-Encoding: quoted-printable\n\nc@d.ef=", {"a@b.cd", "c@d.ef"}},
        BrokenMailCase{"EncodedWordNeverCloses", "From: =?utf-8?B?YUBi a@b.cd\n\n", {"a@b.cd"}},
        BrokenMailCase{"HeadersOnly", "From: a@b.cd\nTo: c@d.ef", {"a@b.cd", "c@d.ef"}},
        BrokenMailCase{"LineLongerThanALineIsHeld",
                       "From: a@b.cd\n\n" + std::string(200'000, 'x') + " c@d.ef\n", {"a@b.cd", "c@d.ef"}}),
    [](const testing::TestParamInfo<BrokenMailCase>& info) { return info.param.name; });

TEST(MailDecoder, TenThousandNestedMultipartsAreReadAsText)
{
    std::string mail = "From: a@b.cd\nContent-Type: multipart/mixed; boundary=b0\n\n";
    // The part at each level declares the boundary that the next level uses: the part opened by
    // --b0 announces b1, and so on up to b10000. A reader that recursed once per level could run
    // out of stack here.
    for (int level = 0; level < 10'000; ++level) {
        mail += "--b" + std::to_string(level) + "\nContent-Type: multipart/mixed; boundary=b" +
                std::to_string(level + 1) + "\n\n";
    }
    // Uses the innermost boundary, the last one declared by the loop. None of the levels is ever
    // closed.
    mail += "--b10000\n\ndeep@example.org\n";
    const Candidates found = CandidatesOfTexts(DeepTexts(mail));
    // The outermost header and the deepest text must both survive, whichever depth the decoder
    // stops splitting at.
    EXPECT_EQ(found.front(), "a@b.cd");
    EXPECT_EQ(found.back(), "deep@example.org");
}

TEST(MailDecoder, HugeBase64BodyIsDecodedInBoundedPieces)
{
    // 8 MiB of base64 on one line, far longer than a line is held.
    std::string body;
    while (body.size() < (8u << 20)) body += "YW5uQGV4YW1wbGUub3JnIC4g"; // "ann@example.org . "
    RecordingSink sink;
    // Built directly rather than through DeepTexts, so that the answer to each push can be checked
    // and the body passed on in large pieces.
    MailDecoder reader(false, "f", sink, CoreFileKinds(), 0);
    EXPECT_EQ(reader.Push("From: a@b.cd\nContent-Transfer-Encoding: base64\n\n"), Flow::Continue);
    // substr shortens the last piece to what is left. The pieces do not fall on the 24 character
    // repeats, so most cuts are inside one.
    for (std::size_t at = 0; at < body.size(); at += 100'000) {
        EXPECT_EQ(reader.Push(std::string_view(body).substr(at, 100'000)), Flow::Continue);
    }
    EXPECT_EQ(reader.Finish(), Flow::Continue);
    // Many pushes still make one text, and the lines below rely on there being a first one.
    ASSERT_EQ(sink.texts.size(), 1u);
    // Four base64 characters carry three bytes. The body is 349,526 repeats of 24 characters, or
    // 8,388,624 in all, and decodes to 6,291,468 bytes. The division is exact because 24 is a
    // multiple of four, so a byte lost or doubled between pieces would change the size.
    EXPECT_EQ(sink.texts[0].second.size(), std::string("From: a@b.cd\nContent-Transfer-Encoding: base64\n").size() + 1 +
                                               body.size() / 4 * 3); // and the break after the body
    EXPECT_NE(sink.texts[0].second.find("ann@example.org . ann@example.org"), std::string::npos);
}

// Fields that name messages, not people, are left out; every other field,
// and the body, still give their addresses.
TEST(MailDecoder, MessageIdentifiersAreNoAddresses)
{
    const std::string mail = "Message-ID: <1234.5678@host.example.org>\r\n"
                             "From: ann@example.org\r\n"
                             "In-Reply-To: <aaa@mail.example.org>\r\n"
                             "References: <bbb@mail.example.org>\r\n"
                             " <ccc@mail.example.org>\r\n"
                             "\t<ddd@mail.example.org>\r\n"
                             "Resent-Message-ID: <eee@mail.example.org>\r\n"
                             "message-id: <fff@mail.example.org>\r\n"
                             "Reply-To: bob@example.org\r\n"
                             "Content-Type: multipart/mixed; boundary=b\r\n\r\n"
                             "--b\r\nContent-ID: <part1@mail.example.org>\r\nContent-Type: text/plain\r\n\r\n"
                             "Message-ID: <body@example.org> is text here, carl@example.org\r\n"
                             "--b--\r\n";
    // Read once in a single large piece and once in pieces of a few bytes, which cut through field
    // names and folds.
    for (const std::vector<std::size_t>& pieces : {std::vector<std::size_t>{1 << 20}, std::vector<std::size_t>{7, 3}}) {
        EXPECT_EQ(CandidatesOfTexts(DeepTexts(mail, pieces, "m")),
                  (Candidates{"ann@example.org", "bob@example.org", "body@example.org", "carl@example.org"}));
    }
}

// A byte-order mark decides the order of a UTF-16 body, whatever the label says.
TEST(MailDecoder, AByteOrderMarkDecidesAUtf16Body)
{
    const auto body = [](const std::string& charset, const std::string& base64) {
        return "From: a@b.cd\nContent-Type: text/plain; charset=\"" + charset +
               "\"\nContent-Transfer-Encoding: base64\n\n" + base64 + "\n";
    };
    // The last case carries the same bytes as the first, a little-endian mark and text, under a
    // big-endian label. Following the label would swap the two bytes of every character and lose
    // the address.
    const struct {
        std::string charset;
        std::string base64; // "e@f.gh", after the mark given
    } cases[] = {
        {"utf-16", "//5lAEAAZgAuAGcAaAA="},   // little-endian mark
        {"utf-16", "/v8AZQBAAGYALgBnAGg="},   // big-endian mark
        {"utf-16", "AGUAQABmAC4AZwBo"},       // no mark: big-endian
        {"utf-16le", "ZQBAAGYALgBnAGgA"},     // no mark: as labelled
        {"utf-16be", "//5lAEAAZgAuAGcAaAA="}, // the mark outweighs the label
    };
    for (const auto& [charset, base64] : cases) {
        // With pieces of one byte the two bytes of the mark arrive in separate pushes, so the byte
        // order has to be settled across them.
        for (const std::size_t piece : {std::size_t{1} << 20, std::size_t{1}}) {
            EXPECT_EQ(CandidatesOfTexts(DeepTexts(body(charset, base64), {piece}, "m")), (Candidates{"a@b.cd", "e@f.gh"}))
                << charset << " " << base64 << " " << piece;
        }
    }
}

// A body part saved on its own holds only Content- fields; a message's
// external body holds the header of the body it points to. Either names its
// part by a Content-ID, which is no address.
TEST(MailDecoder, PartIdentifiersAreNoAddressesWhereverThePartLies)
{
    EXPECT_TRUE(MailDecoder::LooksLikeMessage("Content-Type: text/plain\nContent-ID: <p@x.org>\n\nbody"));
    EXPECT_FALSE(MailDecoder::LooksLikeMessage("Content-Length: 3\n\nabc"));
    const std::string savedPart = "Content-Type: text/plain; charset=us-ascii\r\n"
                                  "Content-ID: <part123456@parts.example>\r\n"
                                  "Content-Transfer-Encoding: quoted-printable\r\n\r\n"
                                  "write to ann=40saved.example\r\n";
    EXPECT_EQ(CandidatesOfTexts(DeepTexts(savedPart)), (Candidates{"ann@saved.example"}));
    const std::string external = "From: a@b.cd\nContent-Type: multipart/mixed; boundary=b\n\n"
                                 "--b\nContent-Type: message/external-body; access-type=local-file; name=\"/x\"\n\n"
                                 "Content-Type: text/plain\nContent-ID: <external@parts.example>\n\n"
                                 "--b--\nbye@b.cd\n";
    EXPECT_EQ(CandidatesOfTexts(DeepTexts(external)), (Candidates{"a@b.cd", "bye@b.cd"}));
}
