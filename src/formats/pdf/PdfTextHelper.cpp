// vorlix-pdf-text: writes what a person sees of a PDF to standard output as
// UTF-8, each piece ending a line: every page's text, its annotations'
// texts, link targets and form field values, then the outline's titles, the
// document information fields and the XMP metadata. Runs as a helper process
// of deep read, so that a crash or a hang inside the PDF library costs that
// one file.
//
//   vorlix-pdf-text FILE      one file; exit status 0 read, 1 not readable
//                             as a PDF, 2 wrong use, 3 encrypted (it needs
//                             a password)
//   vorlix-pdf-text --serve   one file after another: each arrives as a
//                             descriptor (SCM_RIGHTS) on the socket that is
//                             descriptor 3; its text goes out in frames of a
//                             4-byte little-endian length and that many
//                             bytes, ended by the length 0xFFFFFFFF and a
//                             byte: 0 read, 1 not readable, 2 encrypted.
//                             Ends when the socket does.
#include "core/base/AsciiText.h"
#include "core/scan/Scanner.h"
#include "formats/pdf/CellEdges.h"
#include "formats/pdf/DescriptorPassing.h"
#include "formats/pdf/HelperProtocol.h"

#include <hyphen.h>
#include <libpsl.h>
#include <poppler.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

using vorlix::formats::CellFinder;
using vorlix::formats::WithCellsApart;

namespace {
// Outlines nested deeper than this, or longer, are not followed further.
constexpr int kDeepestOutline = 64;
constexpr long kMostOutlineItems = 100000;

struct GFree {
    void operator()(gpointer memory) const { g_free(memory); }
};
using OwnedText = std::unique_ptr<gchar, GFree>;

struct Unref {
    void operator()(gpointer object) const { g_object_unref(object); }
};

constexpr int kRequests = 3;
using vorlix::formats::kEndOfFile;

// What is written out: as it is for one file, in frames when serving.
class Output {
public:
    void Serving() { FFramed = true; }

    void Put(const char* text)
    {
        if (text == nullptr || *text == '\0') return;
        FPending.append(text).append("\n");
    }

    // A page at a time: the reader takes it as it comes.
    void Flush()
    {
        if (FPending.empty()) return;
        if (FFramed) WriteLength(static_cast<std::uint32_t>(FPending.size()));
        WriteAll(FPending.data(), FPending.size());
        FPending.clear();
    }

    void EndFile(char status)
    {
        Flush();
        WriteLength(kEndOfFile);
        WriteAll(&status, 1);
    }

private:
    void WriteLength(std::uint32_t length)
    {
        const std::array<char, 4> bytes = {static_cast<char>(length & 0xFF), static_cast<char>((length >> 8) & 0xFF),
                                           static_cast<char>((length >> 16) & 0xFF), static_cast<char>(length >> 24)};
        WriteAll(bytes.data(), bytes.size());
    }

    // The reader gone, there is nobody to write for.
    static void WriteAll(const char* bytes, std::size_t size)
    {
        while (size > 0) {
            const ssize_t written = ::write(STDOUT_FILENO, bytes, size);
            if (written < 0 && errno == EINTR) continue;
            if (written <= 0) std::_Exit(1);
            bytes += written;
            size -= static_cast<std::size_t>(written);
        }
    }

    bool FFramed = false;
    std::string FPending;
};

Output g_output;

void Put(const char* text)
{
    g_output.Put(text);
}

void Put(OwnedText text)
{
    Put(text.get());
}

bool IsAddressLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_';
}

// TeX's symbol fonts (CMSY and its kin, named with or without a subset's
// prefix) hold brackets and bars where a text font holds letters; without a
// map to Unicode in the file, the library reads them as those letters
// ("hann@example.orgi" for "⟨ann@example.org⟩"). What a person sees of them:
std::string_view SymbolFontCharacter(char letter)
{
    switch (letter) {
    case 'f': return "{";
    case 'g': return "}";
    case 'h': return "\u27E8";
    case 'i': return "\u27E9";
    case 'j': return "|";
    default: return {};
    }
}

bool IsTexSymbolFont(const char* name)
{
    return name != nullptr && std::strstr(name, "CMSY") != nullptr;
}

// The page's text with the characters in TeX's symbol fonts read as what
// they show. The attributes' ranges count characters, inclusive at both ends.
std::string WithSymbolsShown(PopplerPage* page, const char* text)
{
    GList* attributes = poppler_page_get_text_attributes(page);
    std::vector<std::pair<gint, gint>> symbols;
    for (GList* item = attributes; item != nullptr; item = item->next) {
        const auto* range = static_cast<PopplerTextAttributes*>(item->data);
        if (IsTexSymbolFont(range->font_name)) symbols.emplace_back(range->start_index, range->end_index);
    }
    poppler_page_free_text_attributes(attributes);
    if (symbols.empty()) return text;
    std::string shown;
    auto symbol = symbols.begin();
    gint character = 0;
    for (const char* at = text; *at != '\0'; ++at) {
        if ((static_cast<unsigned char>(*at) & 0xC0) == 0x80) { // a character's later bytes
            shown += *at;
            continue;
        }
        while (symbol != symbols.end() && symbol->second < character) ++symbol;
        const std::string_view stands = symbol != symbols.end() && symbol->first <= character
                                            ? SymbolFontCharacter(*at)
                                            : std::string_view();
        if (stands.empty()) {
            shown += *at;
        } else {
            shown += stands;
        }
        ++character;
    }
    return shown;
}

// Whether `label` (a domain's last) ends domains of the list of public
// suffixes ("org", "au", "de"); a name it does not hold ("exam") does not.
bool IsPublicSuffix(std::string_view label)
{
    static const psl_ctx_t* const suffixes = [] {
        const psl_ctx_t* latest = psl_latest(nullptr);
        return latest != nullptr ? latest : psl_builtin();
    }();
    if (suffixes == nullptr || label.empty()) return false;
    std::string lower(label);
    for (char& c : lower) c = vorlix::LowerAscii(c);
    return psl_is_public_suffix2(suffixes, lower.c_str(), PSL_TYPE_ANY | PSL_TYPE_NO_STAR_RULE) != 0;
}

std::string_view LastLabel(std::string_view domain)
{
    const std::size_t dot = domain.rfind('.');
    return dot == std::string_view::npos ? domain : domain.substr(dot + 1);
}

// An address cut at a line's end without a hyphen, as in a narrow column
// ("walter96@sub.dept.exam" over "ple.org"): the line's last run holds an
// '@', the next line's first run none, and only joined do they end in a
// public suffix. `at` is the line break in `text`.
bool JoinsACutAddress(std::string_view text, std::size_t at)
{
    std::size_t start = at;
    while (start > 0 && (vorlix::IsAddressChar(text[start - 1]) || text[start - 1] == '@')) --start;
    std::size_t end = at + 1;
    while (end < text.size() && vorlix::IsAddressChar(text[end])) ++end;
    if (end == at + 1 || (end < text.size() && text[end] == '@')) return false;
    const std::string_view left = text.substr(start, at - start);
    const std::size_t sign = left.rfind('@');
    // A line that ends in a dot or a hyphen ends a sentence or a word, not a cut name.
    const auto isLetterOrDigit = [](char c) { return IsAddressLetter(c) && c != '.' && c != '_'; };
    if (sign == std::string_view::npos || sign + 1 == left.size() || !isLetterOrDigit(left.back()) ||
        !isLetterOrDigit(text[at + 1])) {
        return false;
    }
    const std::string joined = std::string(left.substr(sign + 1)) + std::string(text.substr(at + 1, end - at - 1));
    return !IsPublicSuffix(LastLabel(left.substr(sign + 1))) && IsPublicSuffix(LastLabel(joined));
}

bool IsLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Whether a typesetter breaks the word made of `left` and `right` between
// them, by the patterns it hyphenates English by (TeX's, which groff uses
// too): "exam|ple" and "rober|tle" it does, "ops|team" ("op-steam") not.
// Without the patterns, or for a run of letters longer than any word they
// hyphenate, no break is taken for one.
bool IsHyphenationPoint(std::string_view left, std::string_view right)
{
    constexpr std::size_t kLongestWord = 100;
    static HyphenDict* const patterns = hnj_hyphen_load("/usr/share/hyphen/hyph_en_US.dic");
    if (patterns == nullptr || left.empty() || right.empty() || left.size() + right.size() > kLongestWord) return false;
    std::string word = std::string(left) + std::string(right);
    for (char& c : word) c = vorlix::LowerAscii(c);
    std::vector<char> breaks(word.size() + 5);
    char** replacements = nullptr;
    int* positions = nullptr;
    int* cuts = nullptr;
    hnj_hyphen_hyphenate2(patterns, word.c_str(), static_cast<int>(word.size()), breaks.data(), nullptr,
                          &replacements, &positions, &cuts);
    if (replacements != nullptr) {
        for (std::size_t i = 0; i < word.size(); ++i) std::free(replacements[i]);
        std::free(replacements);
    }
    std::free(positions);
    std::free(cuts);
    return (breaks[left.size() - 1] & 1) != 0;
}

// Whether the hyphen before the line break at `at` is a typesetter's own:
// the letters around it, joined, break there by its patterns.
bool IsTypesettersHyphen(std::string_view text, std::size_t at)
{
    std::size_t start = at - 1;
    while (start > 0 && IsLetter(text[start - 1])) --start;
    std::size_t end = at + 1;
    while (end < text.size() && IsLetter(text[end])) ++end;
    return IsHyphenationPoint(text.substr(start, at - 1 - start), text.substr(at + 1, end - at - 1));
}

// Typesetters hyphenate words at a line's end by themselves, addresses
// among them ("attesting_user@exam-" over "ple.com"); office programs, as
// they come, break a line only after a hyphen the text holds. The document
// tells which made it.
bool HyphenatesByItself(PopplerDocument* document)
{
    static constexpr std::array<const char*, 4> kTypesetters = {"groff", "TeX", "dvipdf", "dvips"};
    for (auto* field : {poppler_document_get_producer, poppler_document_get_creator}) {
        const OwnedText name(field(document));
        if (!name) continue;
        for (const char* typesetter : kTypesetters) {
            if (std::strstr(name.get(), typesetter) != nullptr) return true;
        }
    }
    return false;
}

// A line that ends in a hyphen right after a letter goes on with the next
// line, as a person reads it: "sokolov-" over "natalia@example.net" is one
// address. Its hyphen is the address's own, unless the document's maker
// hyphenates by itself (`hyphenated`) and would have broken the word there.
// A page with an '@' has its symbol fonts read as what they show, and its
// table cells' texts kept apart, where `cells` (null when there is none)
// finds their edges.
void PutPageText(PopplerPage* page, int index, CellFinder* cells, bool hyphenated)
{
    const OwnedText text(poppler_page_get_text(page));
    if (!text) return;
    // The text's attributes cost about as much again as the text: only a page with an '@' needs them.
    const bool mayHoldAnAddress = std::strchr(text.get(), '@') != nullptr;
    std::string shown = mayHoldAnAddress ? WithSymbolsShown(page, text.get()) : std::string(text.get());
    if (mayHoldAnAddress && cells != nullptr) shown = WithCellsApart(std::move(shown), cells->EdgesOf(index));
    std::string lines;
    lines.reserve(shown.size());
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const bool joined = shown[i] == '\n' && i >= 2 && shown[i - 1] == '-' && IsAddressLetter(shown[i - 2]) &&
                            i + 1 < shown.size() && IsAddressLetter(shown[i + 1]);
        if (joined) {
            if (hyphenated && IsTypesettersHyphen(shown, i)) lines.pop_back();
        } else if (!(shown[i] == '\n' && mayHoldAnAddress && JoinsACutAddress(shown, i))) {
            lines += shown[i];
        }
    }
    Put(lines.c_str());
}

void PutAnnotations(PopplerPage* page)
{
    GList* mappings = poppler_page_get_annot_mapping(page);
    for (GList* item = mappings; item != nullptr; item = item->next) {
        PopplerAnnot* annot = static_cast<PopplerAnnotMapping*>(item->data)->annot;
        Put(OwnedText(poppler_annot_get_contents(annot)));
        if (POPPLER_IS_ANNOT_MARKUP(annot)) Put(OwnedText(poppler_annot_markup_get_label(POPPLER_ANNOT_MARKUP(annot))));
    }
    poppler_page_free_annot_mapping(mappings);
}

void PutLinks(PopplerPage* page)
{
    GList* mappings = poppler_page_get_link_mapping(page);
    for (GList* item = mappings; item != nullptr; item = item->next) {
        const PopplerAction* action = static_cast<PopplerLinkMapping*>(item->data)->action;
        if (action != nullptr && action->type == POPPLER_ACTION_URI) Put(action->uri.uri);
    }
    poppler_page_free_link_mapping(mappings);
}

void PutChoices(PopplerFormField* field)
{
    const gint items = poppler_form_field_choice_get_n_items(field);
    for (gint i = 0; i < items; ++i) {
        if (poppler_form_field_choice_is_item_selected(field, i)) Put(OwnedText(poppler_form_field_choice_get_item(field, i)));
    }
    Put(OwnedText(poppler_form_field_choice_get_text(field)));
}

void PutFormFields(PopplerPage* page)
{
    GList* mappings = poppler_page_get_form_field_mapping(page);
    for (GList* item = mappings; item != nullptr; item = item->next) {
        PopplerFormField* field = static_cast<PopplerFormFieldMapping*>(item->data)->field;
        switch (poppler_form_field_get_field_type(field)) {
        case POPPLER_FORM_FIELD_TEXT: Put(OwnedText(poppler_form_field_text_get_text(field))); break;
        case POPPLER_FORM_FIELD_CHOICE: PutChoices(field); break;
        default: break;
        }
    }
    poppler_page_free_form_field_mapping(mappings);
}

void PutPages(PopplerDocument* document, CellFinder* finder)
{
    const int pages = poppler_document_get_n_pages(document);
    const bool hyphenated = HyphenatesByItself(document);
    // A typesetter sets lines, and clips no table cells.
    CellFinder* const cells = hyphenated ? nullptr : finder;
    for (int i = 0; i < pages; ++i) {
        const std::unique_ptr<PopplerPage, Unref> page(poppler_document_get_page(document, i));
        if (!page) continue;
        PutPageText(page.get(), i, cells, hyphenated);
        PutAnnotations(page.get());
        PutLinks(page.get());
        PutFormFields(page.get());
        g_output.Flush();
    }
}

void PutOutline(PopplerIndexIter* level, int depth, long& items)
{
    if (level == nullptr || depth > kDeepestOutline) return;
    do {
        if (++items > kMostOutlineItems) return;
        PopplerAction* action = poppler_index_iter_get_action(level);
        if (action != nullptr) {
            Put(action->any.title);
            poppler_action_free(action);
        }
        PopplerIndexIter* child = poppler_index_iter_get_child(level);
        PutOutline(child, depth + 1, items);
        if (child != nullptr) poppler_index_iter_free(child);
    } while (poppler_index_iter_next(level));
}

void PutInformation(PopplerDocument* document)
{
    for (auto* field : {poppler_document_get_title, poppler_document_get_author, poppler_document_get_subject,
                        poppler_document_get_keywords, poppler_document_get_creator, poppler_document_get_producer}) {
        Put(OwnedText(field(document)));
    }
    Put(OwnedText(poppler_document_get_metadata(document)));
}

void Quiet(const gchar*, GLogLevelFlags, const gchar*, gpointer) {}

void PutDocument(PopplerDocument* document, CellFinder* cells)
{
    PutPages(document, cells);
    long items = 0;
    PopplerIndexIter* outline = poppler_index_iter_new(document);
    PutOutline(outline, 0, items);
    if (outline != nullptr) poppler_index_iter_free(outline);
    PutInformation(document);
    g_output.Flush();
}

struct Mapping {
    void* start;
    std::size_t size;
};

void Unmap(gpointer data)
{
    const std::unique_ptr<Mapping> mapping(static_cast<Mapping*>(data));
    ::munmap(mapping->start, mapping->size);
}

struct UnrefBytes {
    void operator()(GBytes* bytes) const { g_bytes_unref(bytes); }
};

// A PDF as poppler reads it through its GLib API (text, annotations,
// fields, outline, information) and, over the same bytes, through its own
// classes (where each glyph lies). Members end in reverse order: the bytes last.
struct OpenPdf {
    std::unique_ptr<GBytes, UnrefBytes> bytes;
    std::unique_ptr<PopplerDocument, Unref> document;
    std::unique_ptr<CellFinder> cells; // null when the file could not be mapped
    bool encrypted = false;            // no document: it needs a password
};

// How a file's reading ended, as the serving protocol tells it.
char Status(const OpenPdf& pdf)
{
    if (pdf.document) return vorlix::formats::kFileRead;
    return pdf.encrypted ? vorlix::formats::kFileEncrypted : vorlix::formats::kFileNotReadable;
}

// Keeps whether the library refused the file for want of its password.
void NoteError(GError* error, OpenPdf& pdf)
{
    if (error == nullptr) return;
    pdf.encrypted = error->domain == POPPLER_ERROR && error->code == POPPLER_ERROR_ENCRYPTED;
    g_error_free(error);
}

// The document over the file's bytes mapped into memory: the library reads
// a file through a descriptor in reads of a few bytes each, about one for
// every 9 bytes of the file, and those calls cost a tenth of its time. A
// file that cannot be mapped (empty, or no regular file) is read through
// its descriptor. Either way the descriptor is the document's to close.
OpenPdf OpenDocument(int file)
{
    OpenPdf pdf;
    struct stat st {};
    if (::fstat(file, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
        const auto size = static_cast<std::size_t>(st.st_size);
        void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, file, 0);
        if (mapped != MAP_FAILED) {
            ::close(file);
            pdf.bytes.reset(g_bytes_new_with_free_func(mapped, size, Unmap, new Mapping{mapped, size}));
            GError* error = nullptr;
            pdf.document.reset(poppler_document_new_from_bytes(pdf.bytes.get(), nullptr, &error));
            NoteError(error, pdf);
            pdf.cells = std::make_unique<CellFinder>(static_cast<const char*>(mapped), size);
            return pdf;
        }
    }
    GError* error = nullptr;
    pdf.document.reset(poppler_document_new_from_fd(file, nullptr, &error));
    NoteError(error, pdf);
    return pdf;
}

int Serve()
{
    g_output.Serving();
    for (;;) {
        vorlix::formats::DescriptorMessage request;
        const int file = request.Receive(kRequests);
        if (file == -1) return 0;
        const OpenPdf pdf = file >= 0 ? OpenDocument(file) : OpenPdf{};
        if (pdf.document) PutDocument(pdf.document.get(), pdf.cells.get());
        g_output.EndFile(Status(pdf));
    }
}
} // namespace

int main(int argc, char** argv)
{
    g_log_set_default_handler(Quiet, nullptr);
    if (argc == 2 && std::strcmp(argv[1], "--serve") == 0) return Serve();
    if (argc != 2) {
        std::fputs("usage: vorlix-pdf-text FILE | --serve\n", stderr);
        return 2;
    }
    const int file = ::open(argv[1], O_RDONLY | O_CLOEXEC);
    if (file < 0) return 1;
    const OpenPdf pdf = OpenDocument(file);
    if (pdf.encrypted) return 3;
    if (!pdf.document) return 1;
    PutDocument(pdf.document.get(), pdf.cells.get());
    return 0;
}
