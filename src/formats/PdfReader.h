#pragma once

#include "core/DeepRead.h"

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

namespace vorlix::formats {

// How sure the first bytes are of a PDF: its header at the start, or within the first kilobyte.
Bid PdfBid(std::string_view head);

// The programs that read a PDF for us, each in a process of its own: a crash
// or a hang inside the PDF library costs that one file, never the lists.
struct PdfHelpers {
    std::string text = "pdftotext"; // poppler-utils: the text of each page, in page order
    std::string links = "pdfinfo";   // with -url: the URIs of link annotations
    std::chrono::milliseconds budget{30'000};
};

// Reads a PDF: its bytes go to a temporary file no other program can reach;
// the helpers read it from there. A helper named without a folder is looked
// up in PATH's absolute folders only; it starts with no signal blocked or
// ignored, in a process group of its own, with 2 GiB of address space. A helper that outlives its time budget, or
// crashes, is counted as damage; Cancel ends it at once; Pause holds it as
// soon as its output is not taken.
std::unique_ptr<Decoder> MakePdfReader(std::string name, TextSink& sink, PdfHelpers helpers = {});

} // namespace vorlix::formats
