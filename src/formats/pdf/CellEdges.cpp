#include "formats/pdf/CellEdges.h"

#include "core/scan/Scanner.h"

#include <GfxState.h>
#include <OutputDev.h>
#include <PDFDoc.h>
#include <Page.h>
#include <Stream.h>

#include <algorithm>
#include <cmath>
#include <utility>

namespace vorlix::formats {

namespace {
// How far (in points) two glyphs may stray and still be on one baseline, or
// a glyph from its clip's edge and still start past it.
constexpr double kSameBaseline = 0.5;
constexpr double kEdgeSlack = 0.1;
// The most address characters kept on either side of an edge.
constexpr std::size_t kMostKept = 256;
// How many of them on either side find the edge in the page's text.
constexpr std::size_t kMatched = 16;
// The most glyphs of a page looked at: a page of more (a hostile one) has
// no edges found past them, and the helper's memory stays bounded.
constexpr std::size_t kMostGlyphs = std::size_t{1} << 20;

// Glyphs closer than this (a share of the font's size) go on one word, as
// poppler's text layer joins them: further apart, and it parts them itself.
// Whether it joins glyphs that overlap is its own to decide: an edge is only
// kept apart where the text joins its sides.
constexpr double kWordGap = 0.1;

// A glyph as the page draws it: where it starts and ends on its baseline,
// and the clip it is drawn in (device space).
struct Glyph {
    char32_t character;
    double x;
    double end;
    double y;
    double size;
    double clipLeft;
    double clipRight;
    bool upright; // drawn left to right, not turned
};

// Takes each glyph of a page, in the order drawn; draws nothing.
class GlyphRecorder final : public OutputDev {
public:
    bool upsideDown() override { return true; }
    bool useDrawChar() override { return true; }
    bool interpretType3Chars() override { return false; }
    bool needNonText() override { return false; }

    void drawChar(GfxState* state, double x, double y, double dx, double dy, double, double, CharCode, int,
                  const Unicode* u, int uLen) override
    {
        if (glyphs.size() >= kMostGlyphs) return;
        Glyph glyph{};
        double advanceX = 0;
        double advanceY = 0;
        double clipTop = 0;
        double clipBottom = 0;
        state->transform(x, y, &glyph.x, &glyph.y);
        state->transformDelta(dx, dy, &advanceX, &advanceY);
        state->getClipBBox(&glyph.clipLeft, &clipTop, &glyph.clipRight, &clipBottom);
        glyph.end = glyph.x + advanceX;
        glyph.size = state->getTransformedFontSize();
        glyph.character = uLen == 1 ? static_cast<char32_t>(u[0]) : U'\uFFFD';
        glyph.upright = advanceX >= 0 && std::fabs(advanceY) < 1e-3;
        glyphs.push_back(glyph);
    }

    std::vector<Glyph> glyphs;
};

bool IsAddressCharacter(char32_t c)
{
    return c < 0x80 && (IsAddressChar(static_cast<char>(c)) || c == U'@');
}

// `b` follows `a` on one word of the text layer.
bool Follows(const Glyph& a, const Glyph& b)
{
    return a.upright && b.upright && std::fabs(a.y - b.y) < kSameBaseline && b.x > a.x &&
           b.x - a.end <= kWordGap * a.size;
}

// `next` starts past the right edge of the clip `last` is drawn in, in a clip of its own.
bool IsCellEdge(const Glyph& last, const Glyph& next)
{
    const bool otherClip = last.clipLeft != next.clipLeft || last.clipRight != next.clipRight;
    return otherClip && Follows(last, next) && next.x >= last.clipRight - kEdgeSlack;
}

// `b` follows `a` within one cell's text.
bool WithinACell(const Glyph& a, const Glyph& b)
{
    return IsAddressCharacter(a.character) && IsAddressCharacter(b.character) && Follows(a, b) && !IsCellEdge(a, b);
}

// The address characters on either side of the edge before `at`, each
// within its cell's word.
CellEdge EdgeBefore(const std::vector<Glyph>& glyphs, std::size_t at)
{
    CellEdge edge;
    if (!IsAddressCharacter(glyphs[at - 1].character) || !IsAddressCharacter(glyphs[at].character)) return edge;
    std::size_t start = at - 1;
    while (start > 0 && at - start < kMostKept && WithinACell(glyphs[start - 1], glyphs[start])) --start;
    std::size_t end = at + 1;
    while (end < glyphs.size() && end - at < kMostKept && WithinACell(glyphs[end - 1], glyphs[end])) ++end;
    for (std::size_t i = start; i < at; ++i) edge.left += static_cast<char>(glyphs[i].character);
    for (std::size_t i = at; i < end; ++i) edge.right += static_cast<char>(glyphs[i].character);
    return edge;
}

bool IsSpace(char c)
{
    return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0';
}

// Whether a content stream holds the operator that sets a clip (W or W*).
bool SetsAClip(std::string_view content)
{
    for (std::size_t at = content.find('W'); at != std::string_view::npos; at = content.find('W', at + 1)) {
        std::size_t after = at + 1;
        if (after < content.size() && content[after] == '*') ++after;
        if ((at == 0 || IsSpace(content[at - 1])) && (after == content.size() || IsSpace(content[after]))) return true;
    }
    return false;
}

bool SetsAClip(Object& content)
{
    if (!content.isStream()) return false;
    std::string bytes;
    Stream* stream = content.getStream();
    stream->reset();
    stream->fillString(bytes);
    stream->close();
    return SetsAClip(bytes);
}

// A page that sets no clip has no cells to find, and is spared being drawn
// again: the drawing costs about what the text layer does.
bool PageSetsAClip(PDFDoc& document, int page)
{
    Page* drawn = document.getPage(page + 1);
    if (drawn == nullptr) return false;
    Object contents = drawn->getContents();
    if (!contents.isArray()) return SetsAClip(contents);
    for (int i = 0; i < contents.arrayGetLength(); ++i) {
        Object content = contents.arrayGet(i);
        if (SetsAClip(content)) return true;
    }
    return false;
}

bool GluesAnAddress(const CellEdge& edge)
{
    return !edge.left.empty() && !edge.right.empty() &&
           (edge.left.find('@') != std::string::npos || edge.right.find('@') != std::string::npos);
}
} // namespace

CellFinder::CellFinder(const char* bytes, std::size_t size)
    : FBytes(bytes)
    , FSize(size)
{
}

CellFinder::~CellFinder() = default;

std::vector<CellEdge> CellFinder::EdgesOf(int page)
{
    if (!std::exchange(FOpened, true)) {
        FDocument = std::make_unique<PDFDoc>(new MemStream(FBytes, 0, static_cast<Goffset>(FSize), Object(objNull)));
        if (!FDocument->isOk()) FDocument.reset();
    }
    if (!FDocument || page < 0 || page >= FDocument->getNumPages() || !PageSetsAClip(*FDocument, page)) return {};
    GlyphRecorder recorder;
    FDocument->displayPage(&recorder, page + 1, 72, 72, 0, true, false, false);
    std::vector<CellEdge> edges;
    const std::vector<Glyph>& glyphs = recorder.glyphs;
    for (std::size_t i = 1; i < glyphs.size(); ++i) {
        if (!IsCellEdge(glyphs[i - 1], glyphs[i])) continue;
        CellEdge edge = EdgeBefore(glyphs, i);
        if (GluesAnAddress(edge)) edges.push_back(std::move(edge));
    }
    return edges;
}

// The text layer may lose a glyph drawn over the next cell's: each side is
// matched by the characters nearest the edge only.
std::string WithCellsApart(std::string text, const std::vector<CellEdge>& edges)
{
    for (const CellEdge& edge : edges) {
        const std::size_t leftKept = std::min(edge.left.size(), kMatched);
        const std::string glued = edge.left.substr(edge.left.size() - leftKept) + edge.right.substr(0, kMatched);
        const std::size_t at = text.find(glued);
        if (at != std::string::npos) text.insert(at + leftKept, " ");
    }
    return text;
}

} // namespace vorlix::formats
