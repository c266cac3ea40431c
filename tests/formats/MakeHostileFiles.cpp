// Writes the hostile files that tests/hostile_test.py runs vorlix-cli on.
// Each is small on disk; what makes it hostile unfolds only when read.
#include "ArchiveFixture.h"
#include "OleFixture.h"

#include <archive.h>
#include <archive_entry.h>

#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>

namespace {

void Save(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A stream that failed to open ignores the write and stays failed, so this one check covers
    // both a bad path and a failed write.
    if (!out) throw std::runtime_error("cannot write " + path);
}

// One entry that starts with `head` and goes on in zeros to `size` bytes,
// compressed as it is written, so the generator never holds it whole.
void SaveCompressedBomb(const std::string& path, const std::string& format, const std::string& filter,
                        const std::string& entryName, const std::string& head, la_int64_t size)
{
    archive* writer = archive_write_new();
    archive_write_set_format_by_name(writer, format.c_str());
    archive_write_add_filter_by_name(writer, filter.c_str());
    if (archive_write_open_filename(writer, path.c_str()) != ARCHIVE_OK) throw std::runtime_error("cannot write " + path);
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, entryName.c_str());
    // The raw format accepts nothing but a regular file, so this is needed even where no entry
    // header is written.
    archive_entry_set_filetype(entry, AE_IFREG);
    archive_entry_set_perm(entry, 0644);
    // A tar header comes before the data and states its length, so the size is fixed here and the
    // loop below must supply exactly that many bytes.
    archive_entry_set_size(entry, size);
    archive_write_header(writer, entry);
    archive_write_data(writer, head.data(), head.size());
    const std::string zeros(1 << 20, '\0');
    // Counting starts at the head's length, so head and zeros together make `size`. For 512 MiB
    // after a 9-byte head that is 511 full pieces and a last one of 1048567 bytes.
    for (la_int64_t written = static_cast<la_int64_t>(head.size()); written < size;) {
        const auto piece = static_cast<std::size_t>(std::min<la_int64_t>(size - written, static_cast<la_int64_t>(zeros.size())));
        archive_write_data(writer, zeros.data(), piece);
        written += static_cast<la_int64_t>(piece);
    }
    archive_entry_free(entry);
    archive_write_close(writer);
    archive_write_free(writer);
}

// Containers within containers, each holding `fanOut` copies of the one
// below: few bytes on disk, a number of entries that grows as fanOut^levels.
std::string NestingBomb(int levels, int fanOut)
{
    std::string inner = ArchiveFixture::Make({{"a.txt", "deep@nest.example\n"}}, "tar", "xz");
    // Each round wraps the previous archive, so 6 levels of 8 lead to 8^6 = 262144 copies of
    // a.txt. With zero levels the innermost archive comes back as it is.
    for (int level = 0; level < levels; ++level) {
        std::vector<ArchiveFixture::Entry> copies;
        for (int i = 0; i < fanOut; ++i) copies.emplace_back("c" + std::to_string(i) + ".tar.xz", inner);
        inner = ArchiveFixture::Make(copies, "tar", "xz");
    }
    return inner;
}

std::string Docx(const std::string& body)
{
    // The body goes in unescaped, so callers must pass well-formed XML; the `w` prefix is bound
    // here for them.
    return ArchiveFixture::Make({{"[Content_Types].xml", "<?xml version=\"1.0\"?><Types/>"},
                                 {"word/document.xml", "<?xml version=\"1.0\"?><w:document xmlns:w=\"w\"><w:body>" +
                                                           body + "</w:body></w:document>"}});
}

std::string TagWithManyAttributes(int attributes)
{
    std::string tag = "<w:p><w:r";
    // The number keeps the names distinct, as XML forbids repeating an attribute within one tag.
    // 600000 of them make a single tag of about 7 MB.
    for (int i = 0; i < attributes; ++i) tag += " a" + std::to_string(i) + "=\"x\"";
    // The address follows the huge tag, so only a reader that gets past the tag finds it.
    return tag + "/><w:t>after@tag.example</w:t></w:p>";
}

std::string ParagraphOfLinks(int links)
{
    std::string paragraph = "<w:p>";
    for (int i = 0; i < links; ++i) paragraph += "<w:r w:tip=\"u" + std::to_string(i) + "@link.example\"/>";
    return paragraph + "</w:p>";
}

std::string MailToMany(int recipients)
{
    std::string mail = "From: sender@mail.example\r\nTo: ";
    // Every recipient after the first is preceded by a comma, a line break and a space, which
    // folds the line: all of them stay in one To header.
    for (int i = 0; i < recipients; ++i) mail += (i ? ",\r\n r" : "r") + std::to_string(i) + "@to.example";
    return mail + "\r\nSubject: hello\r\n\r\nbody\r\n";
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: make_hostile_files DIR\n";
        return 2;
    }
    const std::string dir = argv[1];
    try {
        // 40001 directory entries need 79 allocation sectors, within the 109 that the header can
        // list; more than 55371 storages would not fit.
        Save(dir + "/ole-nested.doc", HandMadeOleFile(40000, true));
        Save(dir + "/ole-siblings.doc", HandMadeOleFile(40000, false));
        Save(dir + "/many-attributes.docx", Docx(TagWithManyAttributes(600000)));
        Save(dir + "/paragraph-of-links.docx", Docx(ParagraphOfLinks(200000)));
        Save(dir + "/nesting.tar.xz", NestingBomb(6, 8));
        Save(dir + "/to-many.eml", MailToMany(5000));
        SaveCompressedBomb(dir + "/pdf-bomb.tgz", "ustar", "gzip", "x.pdf", "%PDF-1.4\n", 512LL << 20);
        SaveCompressedBomb(dir + "/ole-bomb.doc.bz2", "raw", "bzip2", "x.doc",
                           std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8), 512LL << 20);
    } catch (const std::exception& failure) {
        std::cerr << "make_hostile_files: " << failure.what() << "\n";
        return 1;
    }
    return 0;
}
