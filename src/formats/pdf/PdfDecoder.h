#pragma once

#include "core/decode/DeepRead.h"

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
    // Deep read's own (on poppler's library): the pages' text, annotations,
    // link targets, form fields, outline, document information and metadata
    // at once. Named without a folder, it is looked for beside the deep-read
    // module; when it is not there, the two below read the file instead.
    std::string reader = "vorlix-pdf-text";
    std::string text = "pdftotext"; // poppler-utils: the text of each page, in page order
    std::string links = "pdfinfo";   // with -url: the URIs of link annotations
    std::chrono::milliseconds budget{600'000}; // at most, for one file
};

// Reads a PDF: its bytes go to a temporary file no other program can reach;
// the helpers (HelperProcess) read it from there. poppler-utils' helpers,
// named without a folder, are looked up in PATH's absolute folders only. A
// file's helpers have min(budget, 5 s + 2 s per MiB) of their CPU time
// between them (HelperClock: a busy machine does not cut a file, and a
// helper that hangs ends too): one still running then is ended and the file
// counted as too slow; one that crashes counts it as damaged. Cancel ends a helper at
// once; Pause holds it as soon as its output is not taken.
// `original`: the file's descriptor when it lies whole on disk (no copy is
// made then), else -1.
std::unique_ptr<Decoder> MakePdfDecoder(std::string name, TextSink& sink, PdfHelpers helpers = {}, int original = -1);

} // namespace vorlix::formats
