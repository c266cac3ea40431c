#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

class PDFDoc;

namespace vorlix::formats {

// Where the text of one table cell runs into the next one's: the cells'
// texts touch (the first cut short at its cell's edge, or the next starting
// right there), so the text layer glues them into one word, and only where
// each is clipped tells them apart. `left` is the end of the first cell's
// text, `right` the start of the next one's: the address characters on
// either side of the edge.
struct CellEdge {
    std::string left;
    std::string right;
};

// Finds the cell edges of a PDF's pages: reads the document by poppler's
// own classes, from `size` bytes at `bytes` (which must outlive it), the
// first time a page is asked about.
class CellFinder {
public:
    CellFinder(const char* bytes, std::size_t size);
    ~CellFinder();
    CellFinder(const CellFinder&) = delete;
    CellFinder& operator=(const CellFinder&) = delete;

    // The edges of a page (0-based) that glue an '@' to the text around it,
    // in the order the page draws them; none for a page that cannot be read.
    std::vector<CellEdge> EdgesOf(int page);

private:
    const char* const FBytes;
    const std::size_t FSize;
    std::unique_ptr<PDFDoc> FDocument;
    bool FOpened = false;
};

// `text` with a space at each edge where the text glues its two sides.
std::string WithCellsApart(std::string text, const std::vector<CellEdge>& edges);

} // namespace vorlix::formats
