#include "formats/office/XmlTextDecoder.h"
#include "core/base/WorkCount.h"

#include "core/decode/PlainReading.h"
#include "formats/office/HeaderCodes.h"

#include <libxml/parser.h>
#include <libxml/xmlerror.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <exception>
#include <mutex>
#include <new>
#include <utility>

// libarchive's xar reader calls xmlCleanupParser() once it has read an
// archive's table of contents, on its own thread. That frees libxml2's shared
// tables while other readers' threads may be parsing with them, which libxml2
// forbids. The program's own definition is the one every library binds to,
// and it leaves the library set up: it is set up once and stays so.
extern "C" void xmlCleanupParser(void) {}

namespace vorlix::formats {

namespace {
// The library's errors are ours to tell: it prints none of its own.
void IgnoreError(void*, xmlErrorPtr) {}

// The library sets up its shared tables once, before parsers on several
// readers' threads use them. Its error handler is the calling thread's.
void StartLibrary()
{
    static std::once_flag started;
    std::call_once(started, [] { xmlInitParser(); });
    thread_local const bool silenced = [] {
        xmlSetStructuredErrorFunc(nullptr, IgnoreError);
        return true;
    }();
    static_cast<void>(silenced);
}

// The library ran out of memory (its buffers, its nodes): that is the
// import's failure, as anywhere else, and not the document's damage.
void ThrowIfOutOfMemory(xmlParserCtxtPtr parser)
{
    const xmlError* last = xmlGetLastError();
    const xmlError* own = parser != nullptr ? xmlCtxtGetLastError(parser) : nullptr;
    if ((last != nullptr && last->code == XML_ERR_NO_MEMORY) || (own != nullptr && own->code == XML_ERR_NO_MEMORY)) {
        throw std::bad_alloc();
    }
}

// Elements that end a paragraph, a cell, a comment, a line or a run of text
// in OOXML, OpenDocument and HTML alike (by local name).
constexpr std::array<std::string_view, 18> kSeparating = {
    "p", "h", "tc", "c", "si", "br", "cr", "tab", "table-cell", "row", "tr", "td", "li", "div", "list-item",
    "line-break", "s", "comment"};
// Elements that hold a piece of a paragraph's text (a formatting run, a
// link): the text goes on after them. Any other element that holds text
// itself (a document property, a keyword, a field's code) ends it.
constexpr std::array<std::string_view, 22> kInline = {
    "t",    "delText", "span", "a",   "b",    "i",    "u",   "em",  "strong", "font", "sub",
    "sup",  "small",   "big",  "code", "tt",  "abbr", "mark", "q",  "cite",   "var",  "kbd"};
// A spreadsheet's page headers and footers, whose text is full of codes.
constexpr std::array<std::string_view, 6> kHeaderFooter = {"oddHeader",  "oddFooter",  "evenHeader",
                                                           "evenFooter", "firstHeader", "firstFooter"};

// A start tag longer than this is not parsed (libxml2 takes time that grows
// with the square of its attributes); the file is read as plain text from it.
constexpr std::size_t kLongestTag = 1 << 20;
// Attribute values with an '@' wait for their paragraph's end up to this much.
constexpr std::size_t kHeldLinks = 64 * 1024;

template <std::size_t N>
bool IsOneOf(const std::array<std::string_view, N>& names, const xmlChar* localName)
{
    const std::string_view name(reinterpret_cast<const char*>(localName));
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Whether the end of this element ends a text; `heldText`: whether text came
// right before it, inside it.
bool Separates(const xmlChar* localName, bool heldText)
{
    return IsOneOf(kSeparating, localName) || (heldText && !IsOneOf(kInline, localName));
}

class XmlTextDecoder final : public Decoder {
public:
    XmlTextDecoder(std::string name, TextSink& sink)
        : FSink(sink)
        , FRest(sink)
    {
        std::memset(&FHandler, 0, sizeof FHandler);
        FHandler.initialized = XML_SAX2_MAGIC;
        FHandler.startElementNs = StartElement;
        FHandler.endElementNs = EndElement;
        FHandler.characters = Characters;
        FHandler.cdataBlock = Characters;
        FHandler.comment = Comment;
        FHandler.processingInstruction = ProcessingInstruction;
        FSink.BeginText(name);
    }

    ~XmlTextDecoder() override
    {
        if (FParser) xmlFreeParserCtxt(FParser);
    }

    // Text is gathered while libxml2 parses and handed on after it returns:
    // nothing may unwind through the C library.
    // The markup counts against the file's budget: a document of nothing
    // but tags is no cheaper to parse than one of text.
    Flow Push(std::string_view bytes) override
    {
        if (bytes.empty()) return Flow::Continue;
        CountWork(bytes.size());
        if (const Flow flow = FSink.Spend(bytes.size()); flow != Flow::Continue) return flow;
        if (FPlain) return FRest.Push(bytes);
        const std::string_view pushed = bytes;
        StartLibrary();
        xmlResetLastError();
        if (!FParser) {
            // The first bytes tell the parser the document's encoding.
            const std::size_t first = std::min<std::size_t>(4, bytes.size());
            FParser = xmlCreatePushParserCtxt(&FHandler, this, bytes.data(), static_cast<int>(first), nullptr);
            ThrowIfOutOfMemory(FParser);
            if (!FParser) return FallBackToPlain();
            xmlCtxtUseOptions(FParser, XML_PARSE_RECOVER | XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
            bytes.remove_prefix(first);
        }
        xmlParseChunk(FParser, bytes.data(), static_cast<int>(bytes.size()), 0);
        RethrowFailure();
        ThrowIfOutOfMemory(FParser);
        const bool halted = FParser->instate == XML_PARSER_EOF;
        KeepUnparsed(pushed);
        if (halted || FUnparsed.size() > kLongestTag) return FallBackToPlain();
        return HandOn();
    }

    Flow Finish() override
    {
        Flow flow = Flow::Continue;
        if (!FPlain && FParser) {
            StartLibrary();
            xmlResetLastError();
            xmlParseChunk(FParser, nullptr, 0, 1);
            RethrowFailure();
            ThrowIfOutOfMemory(FParser);
            KeepUnparsed({});
            // What the parser left at the end (an unfinished tag) is read as it is.
            if (!FUnparsed.empty()) flow = FallBackToPlain();
        }
        if (FInHeader) EndHeader();
        FText += '\n';
        FText += FLinks;
        FLinks.clear();
        if (flow == Flow::Continue) flow = HandOn();
        FSink.EndText();
        return flow;
    }

private:
    // Keeps, of what was held and `pushed` since, only the bytes the parser
    // has not read through (mostly nothing, or a tag cut by the block's end):
    // where a plain reading would start.
    void KeepUnparsed(std::string_view pushed)
    {
        CountWork(FUnparsed.size());
        FPushed += pushed.size();
        const long consumed = xmlByteConsumed(FParser);
        const std::uint64_t parsed = consumed < 0 ? 0 : std::min<std::uint64_t>(static_cast<std::uint64_t>(consumed), FPushed);
        const auto unparsed =
            static_cast<std::size_t>(std::min<std::uint64_t>(FPushed - parsed, FUnparsed.size() + pushed.size()));
        if (unparsed <= pushed.size()) {
            FUnparsed.assign(pushed.substr(pushed.size() - unparsed));
            return;
        }
        FUnparsed.erase(0, FUnparsed.size() - (unparsed - pushed.size()));
        FUnparsed.append(pushed);
    }

    // The document stopped being XML the parser can read (a fault it cannot
    // recover from, a tag too long): what it read is handed on, and the rest
    // of the file is read as plain text from where it stopped, so the
    // addresses after the fault are not lost. Counted as damaged.
    Flow FallBackToPlain()
    {
        FPlain = true;
        FSink.Skipped(SkipReason::Damaged, LossOf::Itself);
        if (FInHeader) EndHeader();
        FText += '\n';
        FText += FLinks;
        FText += '\n';
        FLinks.clear();
        const Flow flow = HandOn();
        if (flow != Flow::Continue) return flow;
        const std::string rest = std::exchange(FUnparsed, std::string());
        return FRest.Push(rest);
    }

    Flow HandOn() { return HandOnText(FSink, FText); }

    // A failure inside a callback (out of memory) stops the parser and is
    // raised again once libxml2 has returned.
    void RethrowFailure()
    {
        if (FFailure) std::rethrow_exception(std::exchange(FFailure, nullptr));
    }

    // Runs a callback's work; libxml2 calls through C, so nothing may unwind
    // through it.
    template <typename Work>
    static void Guarded(void* context, Work work) noexcept
    {
        auto& self = *static_cast<XmlTextDecoder*>(context);
        if (self.FFailure) return;
        try {
            work(self);
        } catch (...) {
            self.FFailure = std::current_exception();
            xmlStopParser(self.FParser);
        }
    }

    static void StartElement(void* context, const xmlChar* localName, const xmlChar*, const xmlChar*, int, const xmlChar**,
                             int attributeCount, int, const xmlChar** attributes) noexcept
    {
        Guarded(context, [&](XmlTextDecoder& self) {
            // Five pointers each: local name, prefix, URI, value start, value end.
            for (int i = 0; i < attributeCount; ++i) {
                const auto* start = reinterpret_cast<const char*>(attributes[5 * i + 3]);
                const auto* end = reinterpret_cast<const char*>(attributes[5 * i + 4]);
                const std::string_view value(start, static_cast<std::size_t>(end - start));
                if (value.find('@') != std::string_view::npos) self.FLinks.append(value).append("\n");
            }
            // Many of them go on with the text before their paragraph ends.
            if (self.FLinks.size() > kHeldLinks) {
                self.FText.append("\n").append(self.FLinks);
                self.FLinks.clear();
            }
            self.FHeldText = false;
            if (IsOneOf(kHeaderFooter, localName)) self.FInHeader = true;
        });
    }

    static void EndElement(void* context, const xmlChar* localName, const xmlChar*, const xmlChar*) noexcept
    {
        Guarded(context, [&](XmlTextDecoder& self) {
            if (self.FInHeader && IsOneOf(kHeaderFooter, localName)) self.EndHeader();
            if (!Separates(localName, std::exchange(self.FHeldText, false))) return;
            self.FText += '\n';
            self.FText += self.FLinks;
            self.FLinks.clear();
        });
    }

    static void Characters(void* context, const xmlChar* text, int length) noexcept
    {
        Guarded(context, [&](XmlTextDecoder& self) {
            const std::string_view piece(reinterpret_cast<const char*>(text), static_cast<std::size_t>(length));
            if (self.FInHeader) {
                self.FHeader.append(piece);
                if (self.FHeader.size() > kHeldLinks) self.EndHeader(); // no header is this long: read it as it is
                return;
            }
            self.FText.append(piece);
            self.FHeldText = self.FHeldText || length > 0;
        });
    }

    void EndHeader()
    {
        FText += HeaderFooterText(FHeader);
        FHeader.clear();
        FInHeader = false;
    }

    // A comment, and a processing instruction's data (`<?php … ?>`), are
    // text a reader of the file sees: each stands on its own line.
    static void Comment(void* context, const xmlChar* text) noexcept { OnItsOwnLine(context, text); }
    static void ProcessingInstruction(void* context, const xmlChar*, const xmlChar* data) noexcept
    {
        OnItsOwnLine(context, data);
    }
    static void OnItsOwnLine(void* context, const xmlChar* text) noexcept
    {
        Guarded(context, [&](XmlTextDecoder& self) {
            if (text != nullptr) self.FText.append("\n").append(reinterpret_cast<const char*>(text)).append("\n");
        });
    }

    TextSink& FSink;
    xmlSAXHandler FHandler;
    xmlParserCtxtPtr FParser = nullptr;
    std::string FText;
    std::string FLinks; // attribute values with an '@', until their paragraph ends
    bool FHeldText = false; // text came since the last tag
    bool FInHeader = false; // inside a page header or footer
    std::string FHeader;    // its text, codes and all
    std::exception_ptr FFailure;
    std::string FUnparsed;     // bytes given to the parser that it has not read through yet
    std::uint64_t FPushed = 0; // bytes given to the parser in all
    bool FPlain = false;        // the rest is read as plain text
    PlainReading FRest;
};
} // namespace

std::unique_ptr<Decoder> MakeXmlTextDecoder(std::string name, TextSink& sink)
{
    return std::make_unique<XmlTextDecoder>(std::move(name), sink);
}

Bid XmlBid(std::string_view head)
{
    using namespace std::string_view_literals;
    for (const std::string_view declaration : {"<?xml"sv, "\xEF\xBB\xBF<?xml"sv, "\xFF\xFE<\0?\0x\0m\0l\0"sv,
                                               "\xFE\xFF\0<\0?\0x\0m\0l"sv, "<\0?\0x\0m\0l\0"sv, "\0<\0?\0x\0m\0l"sv}) {
        if (head.starts_with(declaration)) return Bid::Sure;
    }
    const std::size_t tag = head.find_first_not_of(" \t\r\n");
    if (tag == std::string_view::npos || head[tag] != '<' || tag + 1 == head.size()) return Bid::None;
    const char first = static_cast<char>(head[tag + 1] | 0x20); // a name starts with a letter
    if (first < 'a' || first > 'z') return Bid::None;
    const std::size_t tagEnd = head.find('>', tag);
    return head.substr(tag, tagEnd - tag).find("xmlns") != std::string_view::npos ? Bid::Likely : Bid::None;
}

const FileKind& OfficePartKind()
{
    static const FileKind kind{XmlBid, [](std::string_view, const std::string& name, TextSink& sink, const FileKinds&,
                                          int) { return MakeXmlTextDecoder(name, sink); }};
    return kind;
}

} // namespace vorlix::formats
