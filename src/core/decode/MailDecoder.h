#pragma once

#include "core/decode/DeepRead.h"
#include "core/decode/MailParts.h"
#include "core/decode/Utf16.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorlix {

// Reads saved mail, one message or a mailbox of messages each starting with a
// "From " line, in bounded memory: header fields unfolded and their encoded
// words decoded, each body part decoded by its transfer encoding, multiparts
// followed in message order. A message's headers and the parts a mail reader
// shows in place make one text per message (coded as the mailbox's message N); an
// attachment is read like a file of its own kind, as a text named after it.
class MailDecoder final : public Decoder {
public:
    // Multiparts nested deeper than this are read as the text they hold.
    static constexpr std::size_t kMaxMultipartDepth = 64;
    // Longer lines are handed on in pieces; a header field is cut there.
    static constexpr std::size_t kMaxLine = 64 * 1024;

    // `messagesBefore`: a piece of a mailbox, cut where a message starts,
    // numbers its messages on from there.
    MailDecoder(bool mailbox, std::string name, TextSink& sink, const FileKinds& kinds, int depth,
                std::uint64_t messagesBefore = 0);
    ~MailDecoder() override;
    Flow Push(std::string_view bytes) override;
    Flow Finish() override;

    // A file that starts like a message (header fields up to a blank line,
    // one of them a field every message has), or like a mailbox ("From ").
    static bool LooksLikeMessage(std::string_view head);
    static bool LooksLikeMailbox(std::string_view head);

private:
    enum class Mode { Headers, Body, Between };

    std::size_t BodyRun(std::string_view bytes) const;
    void Line(std::string_view content, bool ended);
    bool Boundary(std::string_view content);
    void HeaderLine(std::string_view text, bool startsLine, bool ended);
    void EndField();
    static bool HoldsMessageIdentifiers(std::string_view line);
    void HandOnFieldStart();
    void HeadersDone();
    void BodyLine(std::string_view content);
    void StartMessage();
    void EndPart();
    void InlineText(std::string_view text);
    void EnsureText();
    void EndText();
    void FlushText();
    void FlushAttachment();
    std::string MessageName() const;

    const bool FMailbox;
    const std::string FName;
    TextSink& FSink;
    const FileKinds& FKinds;
    const int FDepth;

    std::string FLine;
    bool FLastLineBlank = true;
    bool FLineStart = true; // the next piece starts a line
    Mode FMode = Mode::Headers;
    std::vector<std::string> FBoundaries; // innermost last
    std::string FField;
    bool FDroppingField = false; // the field being read holds message identifiers
    PartHeaders FPart;
    std::optional<BodyDecoder> FBody;
    std::optional<Utf16ToUtf8> FUtf16;
    std::unique_ptr<Decoder> FAttachment;
    std::string FDecoded;
    std::string FOutput;          // text not yet handed on
    std::string FAttachmentBytes; // an attachment's bytes not yet handed on
    std::string FConverted;
    std::uint64_t FMessages = 0;
    int FAttachments = 0; // of the message being read
    bool FTextOpen = false;
    Flow FFlow = Flow::Continue; // what the sink or an attachment's reader last answered
};

} // namespace vorlix
