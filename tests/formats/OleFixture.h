#pragma once

#include <gsf/gsf-output-memory.h>
#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-utils.h>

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
