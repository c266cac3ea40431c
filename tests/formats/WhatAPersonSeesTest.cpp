// Each place in a document where a person sees an address, in each format
// that has it: deep read finds the address whole, in order, and glues
// nothing to it from a neighbouring field, cell, code or picture.
#include "ArchiveFixture.h"
#include "CaseName.h"
#include "ImportFixture.h"
#include "OleFixture.h"
#include "RecordingSink.h"
#include "TestText.h"
#include "formats/FormatKinds.h"
#include "formats/office/WorkbookText.h"

#include <gtest/gtest.h>

#include <array>

#include <functional>
#include <string>
#include <vector>

using namespace vorlix;

namespace {
// Runs sample documents of many formats through a deep import and compares the good and bad
// addresses found, in order, with lists written beside each sample. Helper functions put the
// containers together: archives of XML parts, records of a legacy workbook, the streams of a Word
// file. A row of kCases holds a function that makes the bytes; the parameterised test calls it,
// writes the result to a file, imports that and checks both lists. Two further tests feed one
// document whole and then in small blocks, and the text that comes out must not differ.
struct SeenCase {
    const char* name;
    // Called in the test body, so a large document is built, or a PDF read from disk, when its own
    // case runs and not while the table is set up.
    std::function<std::string()> bytes;
    std::vector<std::string> good; // in this order, and nothing else
    // Compared as strictly as the good list: a case that leaves it out demands that no bad address
    // turns up.
    std::vector<std::string> bad = {};
};

std::string Xml(const std::string& body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + body;
}

std::string Docx(const std::vector<ArchiveFixture::Entry>& parts)
{
    // The content types part goes in first, then the parts in the order given, which is the order
    // the expected addresses follow. The spreadsheet cases use this helper too, with their parts
    // under xl/.
    std::vector<ArchiveFixture::Entry> entries = {{"[Content_Types].xml", Xml("<Types/>")}};
    entries.insert(entries.end(), parts.begin(), parts.end());
    return ArchiveFixture::Make(entries);
}

std::string Odt(const std::vector<ArchiveFixture::Entry>& parts)
{
    // OpenDocument asks for the mimetype entry to be the first in the package, so the parts of a
    // case go after it.
    std::vector<ArchiveFixture::Entry> entries = {{"mimetype", "application/vnd.oasis.opendocument.text"}};
    entries.insert(entries.end(), parts.begin(), parts.end());
    return ArchiveFixture::Make(entries);
}

// Bytes of a drawing that happen to hold '@'s between address characters.
const std::string kPictureBytes = std::string("\xff\xd8\xff\xe0\0\x10JFIF", 10) + "\x01rlZ@O.x\x02" + "7y@PM.ff\xff" + "Q@q";

// An escape opened by "\(" takes exactly two characters: "\(atman" is '@' and then "man", and
// "hy\(hyphen" is "hy", a hyphen and "phen". "\&" has no width, so "am\&y" shows as "amy", and the
// font changes "\fB", "\f(CW" and "\f[]" show nothing at all.
const char* const kManPage = ".\\\" a manual page\n.TH TOOL 1\n.SH AUTHOR\n"
                             "\\fBtest\\-user@gmail.com\\fR, ann\\(atman.example\n"
                             "hy\\(hyphen@man.example \\f(CWbold@man.example\\f[]\\&, am\\&y@man.example\n";

const char* const kCommentedManPage = ".TH TOOL 1\nback\\eslash.name@man.example\n.\\\" hidden@comment.example\n"
                                      "'\\\" quoted@comment.example\nshown@man.example \\\" inline@comment.example\n"
                                      ".\\# groff@comment.example\nlast@man.example\n";

const std::vector<std::string> kPdfPlaces = {
    "sokolov-natalia@example.net", "koch-dorothea@example.net", "LENA.Schwarz@table.example", "one@cell.example",
    "two@cell.example",
    "note@annot.example",          "link@pdf.example",           "form@field.example", "outline@toc.example",
    "author@info.example",         "frank@this.example",         "xmp@meta.example"};

std::string PdfOfEveryPlace()
{
    return ReadFile(std::string(VORLIX_TEST_DATA) + "/places.pdf");
}

std::string Little(std::uint32_t value, std::size_t bytes)
{
    std::string out;
    // Lowest byte first: Little(0x0809, 2) gives 09 08. At most four bytes may be asked for, since
    // a 32-bit value can't be shifted by 32 or more.
    for (std::size_t i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
    return out;
}

std::string BiffRecord(std::uint16_t type, const std::string& payload)
{
    // The length field has two bytes and counts the payload without this four-byte head, so a
    // payload must stay below 65536 bytes.
    return Little(type, 2) + Little(static_cast<std::uint32_t>(payload.size()), 2) + payload;
}

// A string as cells, headers and labels hold it: length, flags, characters.
std::string BiffString(const std::string& text)
{
    // A flags byte of zero means one byte a character, so the length, which counts characters,
    // equals the byte size here.
    return Little(static_cast<std::uint32_t>(text.size()), 2) + '\0' + text;
}

// A legacy Excel workbook whose first shared string is cut by a CONTINUE
// record, and goes on there stored wide.
std::string Workbook()
{
    const std::string cut = "braun.lars.19@research.example";
    // The string announces all 30 characters, but only the first 20, "braun.lars.19@resear", lie
    // in this record.
    std::string sst = Little(3, 4) + Little(3, 4) + Little(static_cast<std::uint32_t>(cut.size()), 2) + '\0' + cut.substr(0, 20);
    // A string that goes on in a CONTINUE record starts there with a fresh flags byte. The 1
    // switches the last ten characters, "ch.example", to two bytes each; read as text, that byte
    // would split the address.
    std::string continued = '\x01' + Utf16Le(cut.substr(20)) + BiffString("second@sst.example");
    // Flag 8 announces formatting runs: their count stands before the characters and the runs
    // after them. The run is filled with bytes that read as '@', so it would show up in the
    // results if it were taken for text.
    continued += Little(16, 2) + '\x08' + Little(1, 2) + "rich@sst.example" + Little(0x40404040, 4); // one formatting run
    // The size 48 is in bytes: 23 characters of the link stored wide make 46, and the closing wide
    // zero adds 2.
    std::string hyperlink = std::string(24, '\0') + Little(2, 4) + Little(0x03, 4) + std::string(16, '\0') +
                            Little(48, 4) + Utf16Le("mailto:link@xls.example") + std::string(2, '\0');
    // Order matters, as a CONTINUE record belongs to the record before it. The first one carries
    // on the shared strings; the two after record 0x01B6 hold a note's 20 characters and then its
    // formatting, again filled with '@' so that reading it as text would be noticed.
    return BiffRecord(0x0809, Little(0x0600, 2) + std::string(14, '\0')) + BiffRecord(0x00FC, sst) +
           BiffRecord(0x003C, continued) + BiffRecord(0x0204, std::string(6, '\0') + BiffString("label@cell.example")) +
           BiffRecord(0x0014, BiffString("&Lyana@head.example&Cpage &P")) +
           BiffRecord(0x01B6, std::string(10, '\0') + Little(20, 2) + std::string(6, '\0')) +
           BiffRecord(0x003C, '\0' + std::string("note@comment.example")) + BiffRecord(0x003C, std::string(16, '@')) +
           BiffRecord(0x01B8, hyperlink) + BiffRecord(0x000A, "");
}

// A Word document saved fast: its two pieces of text lie in the stream in
// the other order, and the second is stored wide.
// A Word file whose WordDocument stream holds `body` at 1024, after its
// header, and whose table stream is the Clx of two pieces: at the character
// positions `positions`, the first stored one byte a character at `firstAt`
// in the stream, the second wide at 1024.
std::string WordFile(const std::string& body, const std::array<std::uint32_t, 3>& positions, std::size_t firstAt)
{
    std::string fib = Little(0xA5EC, 2) + std::string(8, '\0') + Little(0x0200, 2); // the table is 1Table
    fib.resize(32, '\0');
    fib += Little(14, 2) + std::string(28, '\0') + Little(22, 2) + std::string(88, '\0') + Little(93, 2);
    std::string pairs(93 * 8, '\0');
    pairs.replace(33 * 8, 8, Little(0, 4) + Little(5 + 4 * 3 + 8 * 2, 4)); // the Clx: its tag, size and pieces
    fib += pairs;
    fib.resize(1024, '\0');
    std::string clx = '\x02' + Little(4 * 3 + 8 * 2, 4);
    for (const std::uint32_t position : positions) clx += Little(position, 4);
    clx += Little(0, 2) + Little(static_cast<std::uint32_t>(firstAt * 2) | 0x40000000u, 4) + Little(0, 2);
    clx += Little(0, 2) + Little(1024, 4) + Little(0, 2);
    return MakeOleFile({{"WordDocument", fib + body}, {"1Table", clx}});
}

std::string WordDocument()
{
    const std::string first = "write to ann@exa";
    const std::string second = "mple.org, test\x1Euser@doc\x1F.example\r";
    const std::string body = Utf16Le(second) + first; // the second piece wide, the first one byte a character
    const auto characters = static_cast<std::uint32_t>(first.size() + second.size());
    return WordFile(body, {0, static_cast<std::uint32_t>(first.size()), characters}, 1024 + Utf16Le(second).size());
}

const SeenCase kCases[] = {
    {"DocxPropertiesEachATextOfTheirOwn",
     [] {
         // The keyword follows the description with no blank between them; run together they would
         // read "info@ivan-wilson.example.comezimmermann".
         return Docx({{"docProps/core.xml",
                       Xml("<cp:coreProperties xmlns:cp=\"c\" xmlns:dc=\"d\"><dc:title>Report</dc:title>"
                           "<dc:description>info@ivan-wilson.example.com</dc:description>"
                           "<cp:keywords>ezimmermann</cp:keywords><dc:creator>author@docx.example</dc:creator>"
                           "</cp:coreProperties>")}});
     },
     {"info@ivan-wilson.example.com", "author@docx.example"}},
    {"OdtMetaFieldsEachATextOfTheirOwn",
     [] {
         return Odt({{"meta.xml", Xml("<office:document-meta xmlns:office=\"o\" xmlns:meta=\"m\" xmlns:dc=\"d\">"
                                      "<office:meta><dc:description>desc@odt.example</dc:description>"
                                      "<meta:keyword>kw@odt.example</meta:keyword><meta:keyword>second</meta:keyword>"
                                      "</office:meta></office:document-meta>")}});
     },
     {"desc@odt.example", "kw@odt.example"}},
    {"XlsxCommentsEachATextOfTheirOwn",
     [] {
         // Both directions are tried: neighbouring comments must stay apart, while the two runs of
         // the third are one address and must be joined.
         return Docx({{"xl/comments1.xml",
                       Xml("<comments><commentList>"
                           "<comment ref=\"A1\"><text><r><t>first@comment.example</t></r></text></comment>"
                           "<comment ref=\"A2\"><text><t>second@comment.example</t></text></comment>"
                           "<comment ref=\"A3\"><text><r><t>third@</t></r><r><t>comment.example</t></r></text></comment>"
                           "</commentList></comments>")}});
     },
     {"first@comment.example", "second@comment.example", "third@comment.example"}},
    {"XlsxHeaderAndFooterCodesStayOffTheAddress",
     [] {
         // A code takes a fixed share of what follows it. "&K" has six colour digits, and the 'c'
         // of "colour" would pass for a seventh; "&12" ends at the first character that is no
         // digit. A doubled ampersand stands for a plain one, so "&&&D" is that and a date code.
         return Docx({{"xl/worksheets/sheet1.xml",
                       Xml("<worksheet><headerFooter><oddHeader>&amp;Lyana.dubois@header.example&amp;C&amp;\"Arial,Bold\""
                           "&amp;12centre@header.example&amp;R&amp;Pright</oddHeader>"
                           "<oddFooter>&amp;KFF0000colour@footer.example&amp;&amp;&amp;Dx</oddFooter></headerFooter></worksheet>")}});
     },
     {"yana.dubois@header.example", "centre@header.example", "colour@footer.example"}},
    {"PicturesAndThumbnailsOfAnOfficeDocumentAreNoText",
     [] {
         return Odt({{"content.xml", Xml("<office:document-content xmlns:office=\"o\" xmlns:text=\"t\">"
                                         "<text:p>text@odt.example</text:p></office:document-content>")},
                     {"Pictures/100000000000.jpg", kPictureBytes},
                     {"Thumbnails/thumbnail.jpg", kPictureBytes}});
     },
     {"text@odt.example"}},
    {"PicturesInAnArchiveOfFilesAreReadAsFilesAre",
     [] { return ArchiveFixture::Make({{"photo.jpg", kPictureBytes}}); },
     {"rlZ@O.x", "7y@PM.ff"},
     {"Q@q"}},
    {"ManPageEscapesReadAsTheCharactersTheyShow",
     [] { return std::string(kManPage); },
     {"test-user@gmail.com", "ann@man.example", "hy-phen@man.example", "bold@man.example", "amy@man.example"}},
    {"CompressedManPage",
     [] { return ArchiveFixture::Make({{"tool.1", kManPage}}, "raw", "gzip"); },
     {"test-user@gmail.com", "ann@man.example", "hy-phen@man.example", "bold@man.example", "amy@man.example"}},
    // Many pages start with a lone backslash or blank lines before their first request.
    {"ManPageStartingWithALoneBackslash",
     [] { return std::string("\\\n.TH TOOL 1\n\\fIajcd@dcs.ed.ac.uk\\fR test\\-user@man.example\n"); },
     {"ajcd@dcs.ed.ac.uk", "test-user@man.example"}},
    {"ManPageStartingBlank",
     [] { return std::string("\n \n\n.\\\" made by a tool\n.TH TOOL 1\n\\fBblank\\-first@man.example\\fR\n"); },
     {"blank-first@man.example"}},
    // \e prints a backslash, which ends the run before it; a comment is read by nobody.
    {"ManPagePrintedBackslashAndComments",
     [] { return std::string(kCommentedManPage); },
     {"slash.name@man.example", "shown@man.example", "last@man.example"}},
    {"TroffEscapesInATextThatIsNoManPageStay",
     [] { return std::string("notes: test\\-user@gmail.com\n"); },
     {},
     {"-user@gmail.com"}},
    {"RtfFormattingInsideAnAddress",
     [] { return std::string(R"({\rtf1\ansi {\b sokolov}@{\i exam}ple.net\par next@rtf.example})"); },
     {"sokolov@example.net", "next@rtf.example"}},
    // No letter outside ASCII is an address character: "ç" ends a run as
    // any such letter does, and leaves no "e7" behind.
    {"RtfCodePageAndUnicodeEscapes",
     [] {
         return std::string(R"({\rtf1\ansi\ansicpg1252\uc1 fran\'e7ois@exemple.fr, anne\'40exemple.fr, )"
                            R"(fran\u231?ois@exemple.fr \uc0 ann\u64 exemple.org})");
     },
     {"ois@exemple.fr", "anne@exemple.fr", "ann@exemple.org"}},
    // In a double-byte code page the second byte of a character may be an
    // '@': it is part of that character.
    {"RtfDoubleByteCodePage",
     [] { return std::string(R"({\rtf1\ansi\ansicpg932 ann\'81\'40bob@rtf.example})"); },
     {"bob@rtf.example"}},
    {"RtfDestinationsAreTextsOfTheirOwn",
     [] {
         // Each address is followed closely by text of another destination, such as "body" after
         // the header. The link sits in a group marked "\*", which a reader may skip if it doesn't
         // know it, so the mark alone can't decide what is dropped.
         return std::string(R"({\rtf1\ansi{\fonttbl{\f0 Times;}}{\info{\author author@rtf.example}{\company Co}})"
                            R"({\header head@rtf.example}body{\footnote foot@rtf.example}text )"
                            R"({\field{\*\fldinst{HYPERLINK "mailto:link@rtf.example"}}{\fldrslt shown}}\par})");
     },
     {"author@rtf.example", "head@rtf.example", "foot@rtf.example", "link@rtf.example"}},
    {"RtfBinaryDataIsPassedOver",
     [] { return std::string("{\\rtf1 before@rtf.example \\bin6 a@b.cd after@rtf.example}"); },
     {"before@rtf.example", "after@rtf.example"}},
    // A presentation's pictures, a Word document's data and any stream that
    // starts as a picture does hold drawings, not text.
    {"LegacyOfficePicturesAreNoText",
     [] {
         const std::string record("\x00\x00\x1e\xf0\x10\x00\x00\x00", 8);
         return MakeOleFile({{"PowerPoint Document", "slide text@ppt.example"},
                             {"Pictures", record + kPictureBytes},
                             {"Data", record + "K7@W.U 8Y@.W"},
                             {"Thumbnail", std::string("\x89PNG\r\n\x1a\n", 8) + "1f@.oF2zM"},
                             {"Picture", kPictureBytes}});
     },
     {"text@ppt.example"}},
    {"LegacyExcelStringsWholeAcrossRecords", [] { return MakeOleFile({{"Workbook", Workbook()}}); },
     {"braun.lars.19@research.example", "second@sst.example", "rich@sst.example", "label@cell.example",
      "yana@head.example", "note@comment.example", "link@xls.example"}},
    {"LegacyExcelRecordLongerThanItsStream",
     [] {
         std::string label = BiffRecord(0x0204, std::string(6, '\0') + BiffString("cut@cell.example"));
         label[3] = '\x7F'; // its length now runs past the stream's end
         return MakeOleFile({{"Workbook", BiffRecord(0x0809, Little(0x0600, 2) + std::string(14, '\0')) + label}});
     },
     {"cut@cell.example"}},
    // The table stream is still read as bytes (it holds the document's
    // properties): the '@' of a piece's place is its only find.
    {"LegacyWordTextInPieceOrder", WordDocument, {"ann@example.org", "test-user@doc.example"}, {"@"}},
    // Pieces that lie: one runs past the stream (what the stream holds of it
    // is read), one ends before it starts.
    {"LegacyWordPieceTableThatLies",
     [] { return WordFile("write to lie@doc.example\r", {0, 0x7FFFFFFF, 5}, 1024); },
     {"lie@doc.example"}, {"@"}},
    {"RtfNestedAHundredThousandDeep",
     [] { return "{\\rtf1 " + std::string(100000, '{') + "deep@rtf.example" + std::string(100000, '}') + " after@rtf.example}"; },
     {"deep@rtf.example", "after@rtf.example"}},
    {"RtfControlWordAndNumberOfAnyLength",
     [] { return "{\\rtf1 \\" + std::string(100000, 'x') + std::string(100000, '9') + " long@rtf.example}"; },
     {"long@rtf.example"}},
    // A \bin that claims more than the file holds was no binary data.
    {"RtfBinaryDataPastTheEnd", [] { return std::string("{\\rtf1 first@rtf.example \\bin4294967296 a@b.cd}"); },
     {"first@rtf.example", "a@b.cd"}},
    {"PdfEveryPlaceAPageShowsText", PdfOfEveryPlace, kPdfPlaces},
    // Brackets and braces of TeX's symbol font read as what they show, not as the letters of their codes.
    {"PdfTexSymbolFontBracketsAreNoLetters",
     [] { return ReadFile(std::string(VORLIX_TEST_DATA) + "/symbols.pdf"); },
     {"D.Wujastyk@ucl.ac.uk"},
     {"@braces.example"}},
    // A typesetter's own hyphens at a line's end are no part of an address; an address's own are.
    {"PdfTypesetterHyphenatedAddresses",
     [] { return ReadFile(std::string(VORLIX_TEST_DATA) + "/typeset.pdf"); },
     {"attesting_user@example.org", "robertle@semistable.example", "ops-team0@corp.example.net"}},
    // Cut at a line's end with no hyphen: joined only where the cut leaves no public suffix.
    {"PdfAddressesCutAtALinesEnd",
     [] { return ReadFile(std::string(VORLIX_TEST_DATA) + "/wrapped.pdf"); },
     {"walter96@sub.dept.example.org", "ULRICH.Popescu@RESEARCH.EXAMPLE.DE", "ann@example.org",
      "anna_pavlov73@sub.dept.example.gov.au"},
     {"zoe@latitude."}},
    // A table's cells whose texts touch: only where each is clipped tells them apart.
    {"PdfTableCellsThatTouch", [] { return ReadFile(std::string(VORLIX_TEST_DATA) + "/cells.pdf"); },
     {"kuznetsov.cedric.53@example.org", "SERGEI.Moreau@MAIL.EXAMPLE.DE", "ann@example.org"},
     {"boris65@mx."}},
    {"PdfInsideAnArchive", [] { return ArchiveFixture::Make({{"places.pdf", PdfOfEveryPlace()}}, "tar", "gzip"); },
     kPdfPlaces},
};

// The fixture already brings googletest's Test base, so only the parameter interface is added;
// TestWithParam would bring a second one.
class WhatAPersonSees : public ImportFixture, public testing::WithParamInterface<SeenCase> {};

TEST_P(WhatAPersonSees, IsFoundWholeAndAlone)
{
    ImportRun deepRun{good, bad, &formats::AllFileKinds()};
    ImportRequest request;
    // The name has no extension, so it gives no hint of the format.
    request.FFiles = {dir.Write("file", GetParam().bytes())};
    request.FDeepRead = true;
    // Stops here if the run did not finish, as the lists would then tell nothing about the format.
    ASSERT_EQ(deepRun.Run(request), RunOutcome::Finished);
    EXPECT_EQ(Items(good), GetParam().good);
    EXPECT_EQ(Items(bad), GetParam().bad);
}

INSTANTIATE_TEST_SUITE_P(Formats, WhatAPersonSees, testing::ValuesIn(kCases), ByName());
} // namespace

// Escapes and control words cut anywhere by the blocks the bytes arrive in
// read the same.
TEST(EscapedDocuments, ReadTheSameInBlocksOfAnySize)
{
    const std::string rtf = R"({\rtf1\ansi\ansicpg932 {\b ann}\'81\'40bob\u64 rtf.example\bin3 a@b{\*\fldinst x}})";
    for (const std::string& document : {std::string(kManPage), std::string(kCommentedManPage), rtf}) {
        const RecordingSink::Texts whole = DeepTexts(document, {1 << 20}, "f", formats::AllFileKinds());
        ASSERT_EQ(whole.size(), 1u);
        EXPECT_NE(whole[0].second.find("@"), std::string::npos);
        for (const std::size_t block : {1, 2, 3, 5, 7}) {
            EXPECT_EQ(DeepTexts(document, {block}, "f", formats::AllFileKinds()), whole) << document << block;
        }
    }
}

// Records cut anywhere by the blocks the stream arrives in read the same.
TEST(LegacyWorkbook, ReadsTheSameInBlocksOfAnySize)
{
    const std::string stream = Workbook();
    std::string whole;
    formats::WorkbookText all;
    all.Push(stream, whole);
    // The end has to be announced before the text is compared, since a reader may still hold its
    // last piece.
    all.Finish(whole);
    // The line break right after the address shows that the halves from both records were joined
    // and that nothing was added behind.
    EXPECT_NE(whole.find("braun.lars.19@research.example\n"), std::string::npos) << whole;
    for (const std::size_t block : {1, 3, 7}) {
        std::string pieces;
        formats::WorkbookText reader;
        // The last block may be shorter: substr stops at the end of the stream.
        for (std::size_t at = 0; at < stream.size(); at += block) reader.Push(std::string_view(stream).substr(at, block), pieces);
        reader.Finish(pieces);
        EXPECT_EQ(pieces, whole) << block;
    }
}
