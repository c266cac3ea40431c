#pragma once

#include <gsf/gsf-output-memory.h>
#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-utils.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// Writes an OLE2 compound file (the container of .doc, .xls, .ppt, .msg)
// with libgsf, for tests: one stream per (name, bytes).
inline std::string MakeOleFile(const std::vector<std::pair<std::string, std::string>>& streams)
{
    gsf_init();
    GsfOutput* memory = gsf_output_memory_new();
    GsfOutfile* ole = gsf_outfile_msole_new(memory);
    for (const auto& [name, bytes] : streams) {
        GsfOutput* stream = gsf_outfile_new_child(ole, name.c_str(), FALSE);
        gsf_output_write(stream, bytes.size(), reinterpret_cast<const guint8*>(bytes.data()));
        gsf_output_close(stream);
        g_object_unref(stream);
    }
    gsf_output_close(GSF_OUTPUT(ole));
    g_object_unref(ole);
    const auto* data = reinterpret_cast<const char*>(gsf_output_memory_get_bytes(GSF_OUTPUT_MEMORY(memory)));
    std::string file(data, static_cast<std::size_t>(gsf_output_size(memory)));
    gsf_output_close(memory);
    g_object_unref(memory);
    return file;
}

// Writes `value` little-endian into `file` at `at`, in `bytes` bytes.
inline void PutLittleEndian(std::string& file, std::size_t at, std::uint32_t value, int bytes = 4)
{
    for (int i = 0; i < bytes; ++i) file[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// An OLE2 compound file written byte by byte, for directories libgsf would
// not write: `entries` storages below the root, each the child of the one
// before (`nested`) or the right sibling of the one before; `loop` makes the
// last one point back at the first.
inline std::string HandMadeOleFile(std::uint32_t entries, bool nested, bool loop = false)
{
    constexpr std::size_t kSector = 512;
    constexpr std::uint32_t kNone = 0xFFFFFFFF;
    const std::uint32_t total = entries + 1; // the root too
    const std::uint32_t directorySectors = (total + 3) / 4;
    std::uint32_t fatSectors = 1;
    while (fatSectors * 128 < fatSectors + directorySectors) ++fatSectors;
    std::string file(kSector * (1 + fatSectors + directorySectors), '\0');
    const auto put32 = [&](std::size_t at, std::uint32_t value) { PutLittleEndian(file, at, value); };
    const auto put16 = [&](std::size_t at, std::uint16_t value) { PutLittleEndian(file, at, value, 2); };
    file.replace(0, 8, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    put16(0x18, 0x3E);
    put16(0x1A, 3);
    put16(0x1C, 0xFFFE);
    put16(0x1E, 9);
    put16(0x20, 6);
    put32(0x2C, fatSectors);
    put32(0x30, fatSectors); // the directory follows the allocation table
    put32(0x38, 4096);
    put32(0x3C, 0xFFFFFFFE);
    put32(0x44, 0xFFFFFFFE);
    for (std::uint32_t i = 0; i < 109; ++i) put32(0x4C + 4 * i, i < fatSectors ? i : kNone);
    const auto sectorAt = [&](std::uint32_t sector) { return kSector * (1 + sector); };
    for (std::uint32_t i = 0; i < fatSectors * 128; ++i) {
        std::uint32_t next = kNone;
        if (i < fatSectors) next = 0xFFFFFFFD;
        else if (i < fatSectors + directorySectors) next = i + 1 < fatSectors + directorySectors ? i + 1 : 0xFFFFFFFE;
        put32(sectorAt(i / 128) + 4 * (i % 128), next);
    }
    for (std::uint32_t i = 0; i < directorySectors * 4; ++i) {
        const std::size_t at = sectorAt(fatSectors) + 128 * i;
        put32(at + 0x44, kNone);
        put32(at + 0x48, kNone);
        put32(at + 0x4C, kNone);
        if (i >= total) continue;
        put16(at, 'S');
        put16(at + 0x40, 4);
        file[at + 0x42] = static_cast<char>(i == 0 ? 5 : 1);
        file[at + 0x43] = 1;
        put32(at + 0x74, 0xFFFFFFFE);
        std::uint32_t next = i + 1 < total ? i + 1 : (loop ? 1 : kNone);
        if (i == 0) put32(at + 0x4C, 1);
        else put32(at + (nested ? 0x4C : 0x48), next);
    }
    return file;
}

// An OLE2 file whose root has a right sibling, a storage marked as a root
// too, so libgsf would read it without a complaint and lose it.
inline std::string OleFileWhoseRootHasASibling()
{
    std::string file = HandMadeOleFile(2, true);
    constexpr std::size_t kDirectory = 2 * 512;                 // after the header and the one allocation sector
    PutLittleEndian(file, kDirectory + 0x48, 2);                // the root's right sibling
    PutLittleEndian(file, kDirectory + 128 + 0x4C, 0xFFFFFFFF); // no longer the first storage's child
    file[kDirectory + 2 * 128 + 0x42] = 5;
    return file;
}
