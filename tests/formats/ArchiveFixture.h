#pragma once

#include <archive.h>
#include <archive_entry.h>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

// Writes an archive in memory with libarchive, for tests: the entries given,
// in order, each a regular file unless a type is given.
class ArchiveFixture {
public:
    struct Entry {
        Entry(std::string entryPath, std::string entryBytes, unsigned entryType = AE_IFREG, std::string linkTarget = {})
            : path(std::move(entryPath))
            , bytes(std::move(entryBytes))
            , type(entryType)
            , link(std::move(linkTarget))
        {
        }

        std::string path;
        std::string bytes;
        unsigned type;
        std::string link; // for symbolic links
    };

    // `format`: "zip", "tar" (ustar), "7zip", "raw" or another of libarchive's
    // format names ("cpio", "xar"); `filter`: "" or one of its filter names
    // ("gzip", "bzip2", "xz", "zstd", "lz4", "compress", "lzip", "lzma");
    // `options`: libarchive write options, such as encryption.
    static std::string Make(const std::vector<Entry>& entries, const std::string& format = "zip",
                            const std::string& filter = "", const std::string& options = "",
                            const std::string& passphrase = "")
    {
        archive* writer = archive_write_new();
        if (format == "zip") archive_write_set_format_zip(writer);
        if (format == "tar") archive_write_set_format_ustar(writer);
        if (format == "7zip") archive_write_set_format_7zip(writer);
        if (format == "raw") archive_write_set_format_raw(writer);
        if (format != "zip" && format != "tar" && format != "7zip" && format != "raw") {
            if (archive_write_set_format_by_name(writer, format.c_str()) != ARCHIVE_OK) Fail(writer);
        }
        if (!filter.empty() && archive_write_add_filter_by_name(writer, filter.c_str()) != ARCHIVE_OK) Fail(writer);
        if (!options.empty()) archive_write_set_options(writer, options.c_str());
        if (!passphrase.empty()) archive_write_set_passphrase(writer, passphrase.c_str());
        std::string out(OutputSize(entries), '\0');
        std::size_t used = 0;
        if (archive_write_open_memory(writer, out.data(), out.size(), &used) != ARCHIVE_OK) Fail(writer);
        for (const Entry& item : entries) {
            archive_entry* entry = archive_entry_new();
            archive_entry_set_pathname(entry, item.path.c_str());
            archive_entry_set_filetype(entry, item.type);
            archive_entry_set_perm(entry, 0644);
            if (!item.link.empty()) archive_entry_set_symlink(entry, item.link.c_str());
            archive_entry_set_size(entry, item.type == AE_IFREG ? static_cast<la_int64_t>(item.bytes.size()) : 0);
            if (archive_write_header(writer, entry) != ARCHIVE_OK) Fail(writer);
            if (item.type == AE_IFREG && !item.bytes.empty()) archive_write_data(writer, item.bytes.data(), item.bytes.size());
            archive_entry_free(entry);
        }
        archive_write_close(writer);
        archive_write_free(writer);
        out.resize(used);
        return out;
    }

    // A minimal word processor document whose paragraph splits an address
    // across two formatting runs, with a mailto: link in its relationships.
    static std::string Docx(const std::string& firstRun, const std::string& secondRun, const std::string& link)
    {
        return Make({{"[Content_Types].xml", "<?xml version=\"1.0\"?><Types/>"},
                     {"word/document.xml",
                      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:document xmlns:w=\"w\"><w:body><w:p><w:r><w:t>" +
                          firstRun + "</w:t></w:r><w:r w:rsidR=\"00AB\"><w:t>" + secondRun +
                          "</w:t></w:r></w:p><w:p><w:r><w:t>end</w:t></w:r></w:p></w:body></w:document>"},
                     {"word/_rels/document.xml.rels",
                      "<?xml version=\"1.0\"?><Relationships><Relationship Id=\"r1\" Target=\"mailto:" + link +
                          "\"/></Relationships>"}});
    }

private:
    static std::size_t OutputSize(const std::vector<Entry>& entries)
    {
        std::size_t size = 1024 * 1024; // room for the largest format's own structures (an ISO image's)
        for (const Entry& entry : entries) size += entry.bytes.size() + entry.path.size() + 1024;
        return size;
    }

    [[noreturn]] static void Fail(archive* writer)
    {
        const std::string message = archive_error_string(writer) ? archive_error_string(writer) : "archive write failed";
        archive_write_free(writer);
        throw std::runtime_error(message);
    }
};
