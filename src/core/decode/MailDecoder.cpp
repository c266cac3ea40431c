#include "core/decode/MailDecoder.h"
#include "core/decode/LineStarts.h"

#include "core/base/AsciiText.h"
#include "core/base/SourceNames.h"
#include "core/base/WorkCount.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace vorlix {

namespace {
// Boundary lines are short (RFC 2046: at most 70 characters and "--" twice).
constexpr std::size_t kMaxBoundaryLine = 1000;
// Text and attachments are handed on in pieces of about this size.
constexpr std::size_t kOutputPiece = 32 * 1024;

bool IsFieldName(std::string_view line)
{
    const std::size_t colon = line.find(':');
    if (colon == 0 || colon == std::string_view::npos) return false;
    return std::all_of(line.begin(), line.begin() + static_cast<std::ptrdiff_t>(colon), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    });
}

std::string_view WithoutLineBreak(std::string_view line)
{
    if (line.ends_with('\n')) line.remove_suffix(1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    return line;
}
} // namespace

MailDecoder::MailDecoder(bool mailbox, std::string name, TextSink& sink, const FileKinds& kinds, int depth,
                         std::uint64_t messagesBefore)
    : FMailbox(mailbox)
    , FName(std::move(name))
    , FSink(sink)
    , FKinds(kinds)
    , FDepth(depth)
    , FMessages(messagesBefore)
{
    if (!FMailbox) StartMessage();
}

MailDecoder::~MailDecoder() = default;

bool MailDecoder::LooksLikeMailbox(std::string_view head)
{
    return head.starts_with("From ");
}

bool MailDecoder::LooksLikeMessage(std::string_view head)
{
    // A message has some of these; a body part saved on its own, its Content- fields.
    static constexpr std::array<std::string_view, 10> kEveryMessageHas = {
        "from:",       "to:",          "subject:",      "date:", "received:", "return-path:",
        "message-id:", "mime-version:", "content-type:", "content-transfer-encoding:"};
    bool known = false;
    std::size_t pos = 0;
    while (pos < head.size()) {
        const std::size_t end = head.find('\n', pos);
        if (end == std::string_view::npos) break; // a line cut by the end of the head says nothing
        const std::string_view line = WithoutLineBreak(head.substr(pos, end + 1 - pos));
        if (line.empty()) return known && pos > 0;
        const bool continuation = pos > 0 && (line[0] == ' ' || line[0] == '\t');
        if (!continuation && !IsFieldName(line)) return false;
        known = known || std::any_of(kEveryMessageHas.begin(), kEveryMessageHas.end(),
                                     [&](std::string_view field) { return StartsWithIgnoringCase(line, field); });
        pos = end + 1;
    }
    return known;
}

// Body lines that cannot be a boundary ("--") or a mailbox's "From " line,
// up to the end of the last such whole line: they go to the body in one run.
std::size_t MailDecoder::BodyRun(std::string_view bytes) const
{
    const char special = FMailbox ? 'F' : '-';
    if (bytes[0] == '-' || bytes[0] == special) return 0;
    const std::size_t before = NextBreakBefore(bytes, 0, '-', special);
    if (before < bytes.size()) return before + 1;
    const void* last = ::memrchr(bytes.data(), '\n', bytes.size());
    return last == nullptr ? 0 : static_cast<std::size_t>(static_cast<const char*>(last) - bytes.data()) + 1;
}

Flow MailDecoder::Push(std::string_view bytes)
{
    CountWork(bytes.size());
    while (!bytes.empty() && FFlow == Flow::Continue) {
        if (FLine.empty() && FLineStart && FMode != Mode::Headers) {
            const std::size_t run = BodyRun(bytes);
            if (run > 0) {
                const std::string_view lines = bytes.substr(0, run);
                const std::size_t lastStart = run < 2 ? std::string_view::npos : lines.rfind('\n', run - 2);
                FLastLineBlank =
                    WithoutLineBreak(lines.substr(lastStart == std::string_view::npos ? 0 : lastStart + 1)).empty();
                BodyLine(lines);
                bytes.remove_prefix(run);
                continue;
            }
        }
        const std::size_t end = bytes.find('\n');
        const std::size_t take = end == std::string_view::npos ? bytes.size() : end + 1;
        if (FLine.empty() && end != std::string_view::npos && take <= kMaxLine) {
            // A whole line in the block: read where it lies.
            Line(bytes.substr(0, take), true);
            bytes.remove_prefix(take);
            continue;
        }
        const std::size_t room = kMaxLine - FLine.size();
        if (take > room) {
            // A line too long to hold goes on in pieces.
            FLine.append(bytes.substr(0, room));
            bytes.remove_prefix(room);
            Line(FLine, false);
            FLine.clear();
            continue;
        }
        FLine.append(bytes.substr(0, take));
        bytes.remove_prefix(take);
        if (end != std::string_view::npos) {
            Line(FLine, true);
            FLine.clear();
        }
    }
    return FFlow;
}

Flow MailDecoder::Finish()
{
    if (!FLine.empty()) Line(FLine, false);
    FLine.clear();
    if (FMode == Mode::Headers) HeadersDone();
    EndPart();
    EndText();
    return FFlow;
}

// `content` is one line with its break, or a piece of a longer one (`ended` false).
void MailDecoder::Line(std::string_view content, bool ended)
{
    CountWork(content.size());
    const std::string_view text = WithoutLineBreak(content);
    const bool startsLine = FLineStart;
    const bool wholeLine = startsLine && ended;
    FLineStart = ended;
    if (FMailbox && wholeLine && FLastLineBlank && text.starts_with("From ")) {
        EndPart();
        EndText();
        FBoundaries.clear();
        StartMessage();
        FLastLineBlank = false;
        // The envelope sender is part of what the file says, as it is to a plain reading.
        InlineText(text);
        InlineText("\n");
        return;
    }
    FLastLineBlank = wholeLine && text.empty();
    if (wholeLine && text.size() <= kMaxBoundaryLine && text.starts_with("--") && Boundary(text)) return;
    if (FMode == Mode::Headers) return HeaderLine(text, startsLine, ended);
    BodyLine(content);
}

// A line that opens the next part of an enclosing multipart, or closes one.
bool MailDecoder::Boundary(std::string_view text)
{
    for (std::size_t level = FBoundaries.size(); level-- > 0;) {
        const std::string& boundary = FBoundaries[level];
        if (text.size() < 2 + boundary.size() || text.compare(2, boundary.size(), boundary) != 0) continue;
        std::string_view rest = text.substr(2 + boundary.size());
        const bool closing = rest.starts_with("--");
        if (closing) rest.remove_prefix(2);
        if (rest.find_first_not_of(" \t") != std::string_view::npos) continue;
        EndPart();
        FBoundaries.resize(closing ? level : level + 1);
        FMode = closing ? Mode::Between : Mode::Headers;
        FPart = PartHeaders();
        return true;
    }
    return false;
}

// A piece of a header line: a whole line, its start, or the rest of a long one.
void MailDecoder::HeaderLine(std::string_view text, bool startsLine, bool ended)
{
    if (startsLine && ended && text.empty()) {
        EndField();
        HeadersDone();
        return;
    }
    const bool continuation = !text.empty() && (text[0] == ' ' || text[0] == '\t');
    if (startsLine && !continuation) {
        EndField();
        FDroppingField = HoldsMessageIdentifiers(text);
    }
    if (FDroppingField) return;
    // A Content- field is read for what it says of the body, and is held
    // whole up to a line's size; any other is text, handed on in pieces.
    if (StartsWithIgnoringCase(FField.empty() ? text : std::string_view(FField), "content-")) {
        FField.append(text.substr(0, kMaxLine - std::min(kMaxLine, FField.size())));
        return;
    }
    FField.append(text);
    if (FField.size() > kMaxLine) HandOnFieldStart();
}

// Message-ID, References and their kind name messages, not people: their
// "<1234.5678@host.example>" looks like an address but is none, and a
// thread's References repeat every identifier before it.
bool MailDecoder::HoldsMessageIdentifiers(std::string_view line)
{
    static constexpr std::string_view kFields[] = {"message-id", "in-reply-to", "references", "content-id",
                                                   "resent-message-id"};
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) return false;
    const std::string_view name = Trim(line.substr(0, colon));
    return std::any_of(std::begin(kFields), std::end(kFields),
                       [&](std::string_view field) { return EqualIgnoringCase(name, field); });
}

// A field longer than a line (a To: of thousands of recipients) hands on its
// start, up to its last blank or comma, so that memory stays bounded; the
// text goes on without a break, so nothing is cut.
void MailDecoder::HandOnFieldStart()
{
    const std::size_t cut = FField.find_last_of(" \t,", kMaxLine);
    const std::size_t length = cut == std::string::npos || cut == 0 ? kMaxLine : cut + 1;
    const std::string_view start(FField.data(), length);
    InlineText(start.find("=?") == std::string_view::npos ? std::string(start) : DecodeEncodedWords(start));
    FField.erase(0, length);
}

// An unfolded field: shown with its encoded words decoded, and read for what it says of the body.
void MailDecoder::EndField()
{
    if (FField.empty()) return;
    if (StartsWithIgnoringCase(FField, "content-")) FPart.Field(FField);
    if (FField.find("=?") == std::string::npos) {
        InlineText(FField);
    } else {
        InlineText(DecodeEncodedWords(FField));
    }
    InlineText("\n");
    FField.clear();
}

void MailDecoder::HeadersDone()
{
    EndField();
    FDroppingField = false;
    FMode = Mode::Body;
    if (FPart.Multipart() && FBoundaries.size() < kMaxMultipartDepth) {
        FBoundaries.push_back(FPart.boundary);
        FMode = Mode::Between; // the preamble, read as text in case no boundary ever comes
        FPart = PartHeaders();
        return;
    }
    FBody.emplace(FPart.transferEncoding);
    if (FPart.Inline() || FPart.Multipart()) {
        // A byte-order mark outweighs the label; "utf-16" without one is big-endian.
        if (FPart.Utf16()) {
            FUtf16.emplace(FPart.charset == "utf-16le" ? ByteOrder::LittleEndian : ByteOrder::BigEndian, true);
        }
        return;
    }
    if (FPart.Media()) return;
    EndText();
    const std::string name = FPart.fileName.empty() ? PlaceName(Place::Attachment, static_cast<std::uint64_t>(++FAttachments)) : FPart.fileName;
    FAttachment = MakeSniffingDecoder(JoinName(MessageName(), name), FSink, FKinds, FDepth + 1);
}

// Body text: a line with its break as it came (LF or CR LF part words
// alike), a run of such lines, or a piece of a long line.
void MailDecoder::BodyLine(std::string_view content)
{
    if (FMode == Mode::Between) return InlineText(content);
    if (!FBody) return;
    if (FPart.Media() && !FAttachment) return;
    FDecoded.clear();
    FBody->Decode(content, FDecoded);
    if (FAttachment) {
        FAttachmentBytes.append(FDecoded);
        if (FAttachmentBytes.size() >= kOutputPiece) FlushAttachment();
        return;
    }
    if (FUtf16) {
        FConverted.clear();
        FUtf16->Decode(FDecoded, FConverted);
        return InlineText(FConverted);
    }
    InlineText(FDecoded);
}

void MailDecoder::EndPart()
{
    if (FBody) {
        FDecoded.clear();
        FBody->Finish(FDecoded);
        if (FAttachment) {
            FAttachmentBytes.append(FDecoded);
            FlushAttachment();
        } else if (FUtf16) {
            FConverted.clear();
            FUtf16->Decode(FDecoded, FConverted);
            FUtf16->Finish(FConverted);
            InlineText(FConverted);
        } else if (!FPart.Media()) {
            InlineText(FDecoded);
        }
        // What comes next (the next part's headers) must not join this part's last word.
        if (!FAttachment && !FPart.Media()) InlineText("\n");
    }
    if (FAttachment && FFlow == Flow::Continue) FFlow = FAttachment->Finish();
    FAttachment.reset();
    FBody.reset();
    FUtf16.reset();
    FConverted.clear();
}

void MailDecoder::StartMessage()
{
    ++FMessages;
    FAttachments = 0;
    FMode = Mode::Headers;
    FPart = PartHeaders();
    FField.clear();
}

// Text is handed on in pieces of some size, not line by line: each piece
// costs a check point and a copy into the scanner's batch.
void MailDecoder::InlineText(std::string_view text)
{
    if (text.empty()) return;
    EnsureText();
    FOutput.append(text);
    if (FOutput.size() >= kOutputPiece) FlushText();
}

void MailDecoder::FlushText()
{
    if (FOutput.empty()) return;
    if (FFlow == Flow::Continue) FFlow = FSink.Text(FOutput);
    FOutput.clear();
}

void MailDecoder::FlushAttachment()
{
    if (!FAttachment || FAttachmentBytes.empty()) return;
    if (FFlow == Flow::Continue) FFlow = FAttachment->Push(FAttachmentBytes);
    FAttachmentBytes.clear();
}

void MailDecoder::EnsureText()
{
    if (FTextOpen) return;
    FSink.BeginText(MessageName());
    FTextOpen = true;
}

std::string MailDecoder::MessageName() const
{
    return FMailbox ? JoinName(FName, PlaceName(Place::Message, FMessages)) : FName;
}

void MailDecoder::EndText()
{
    if (!FTextOpen) return;
    FlushText();
    FSink.EndText();
    FTextOpen = false;
}

} // namespace vorlix
