/*
 * Keeps one helper process running between PDFs and turns its framed output back into plain text.
 * Read passes the file's descriptor over a socket, then Await polls the helper's output and gives
 * each chunk to TakeFrames, whose parsing state lives in members because a frame may span several
 * reads. A file that ends with a status byte leaves the helper ready for the next one. Other
 * outcomes go through Ended, which drops process and socket together, so the rest of one file's
 * output is never read as the next one's.
 */
#include "formats/pdf/PdfHelperSession.h"

#include "formats/pdf/DescriptorPassing.h"
#include "formats/pdf/HelperProtocol.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <map>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vorlix::formats {

namespace {
constexpr int kPollMs = 100;
constexpr std::size_t kChunk = 64 * 1024;

// Needs at least four bytes. The casts to unsigned char keep bytes from 0x80 up from being
// sign-extended into the higher ones: 2C 01 00 00 gives 300.
std::uint32_t LengthOf(std::string_view bytes)
{
    return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[0])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[3])) << 24;
}
} // namespace

PdfHelperSession::PdfHelperSession(std::string program)
    : FProgram(std::move(program))
{
}

PdfHelperSession& PdfHelperSession::For(const std::string& program)
{
    thread_local std::map<std::string, std::unique_ptr<PdfHelperSession>> sessions;
    auto& session = sessions[program];
    if (!session) session = std::make_unique<PdfHelperSession>(program);
    return *session;
}

bool PdfHelperSession::Start()
{
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return false;
    FRequests = UniqueFd(ends[0]);
    // Our copy of the helper's end closes on return, so the helper alone holds it and its exit
    // shows on our end.
    const UniqueFd helperEnd(ends[1]);
    FProcess = std::make_unique<HelperProcess>(std::vector<std::string>{FProgram, "--serve"}, helperEnd.Get());
    if (!FProcess->Started()) {
        FProcess.reset();
        static_cast<void>(FRequests.Close());
        return false;
    }
    return true;
}

bool PdfHelperSession::Send(int pdf)
{
    DescriptorMessage message;
    return message.Send(FRequests.Get(), pdf);
}

PdfHelperSession::Result PdfHelperSession::Read(int pdf, HelperClock& clock,
                                                const std::function<bool(std::string_view)>& text,
                                                const std::function<bool()>& idle)
{
    // A helper that ended since the last file is started afresh, once.
    bool sent = FProcess && Send(pdf);
    // The first file comes this way too. The reset goes first so that the old process ends before
    // Start launches another.
    if (!sent) {
        FProcess.reset();
        if (!Start()) return Ended(Result::NotStarted);
        sent = Send(pdf);
    }
    if (!sent) return Ended(Result::Crashed);
    // After a finished file FEnding is still true and FHeader holds its status byte; left so, the
    // next file would end at once with the old status.
    FHeader.clear();
    FFrameLeft = 0;
    FEnding = false;
    clock.Follow(FProcess->Pid());
    return Await(clock, text, idle);
}

PdfHelperSession::Result PdfHelperSession::Await(HelperClock& clock,
                                                 const std::function<bool(std::string_view)>& text,
                                                 const std::function<bool()>& idle)
{
    std::string chunk(kChunk, '\0');
    pollfd output{FProcess->Output(), POLLIN, 0};
    for (;;) {
        // Checked on each round, not just the quiet ones, so a helper that writes without end is
        // stopped too.
        if (clock.TimeIsUp()) return Ended(Result::TooSlow);
        const int ready = ::poll(&output, 1, kPollMs);
        if (ready <= 0) {
            if (!idle()) return Ended(Result::Stopped);
            continue;
        }
        const ssize_t got = ::read(FProcess->Output(), chunk.data(), chunk.size());
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            // Gone mid-file: a crash, or a helper that ends its output and lingers.
            const HelperProcess::Ending ending = FProcess->WaitUntil(clock, idle);
            if (ending == HelperProcess::Ending::Stopped) return Ended(Result::Stopped);
            return Ended(ending == HelperProcess::Ending::TooLate ? Result::TooSlow : Result::Crashed);
        }
        Result result = Result::Read;
        if (!TakeFrames(std::string_view(chunk.data(), static_cast<std::size_t>(got)), text, result)) continue;
        // A file ended; a stop asked for by the text's reader ends the helper too.
        if (result == Result::Stopped) return Ended(result);
        return result;
    }
}

// Returns true once the file is over, with `result` set; false asks for more bytes. If a chunk
// ends two bytes into a five-byte frame, FFrameLeft stays 3 and the next chunk goes on there, so
// `text` may get a character in two pieces.
bool PdfHelperSession::TakeFrames(std::string_view bytes, const std::function<bool(std::string_view)>& text,
                                  Result& result)
{
    while (!bytes.empty()) {
        if (FFrameLeft > 0) { // inside a frame's text
            const std::size_t take = std::min<std::size_t>(FFrameLeft, bytes.size());
            FFrameLeft -= static_cast<std::uint32_t>(take);
            if (!text(bytes.substr(0, take))) {
                result = Result::Stopped;
                return true;
            }
            bytes.remove_prefix(take);
            continue;
        }
        const std::size_t wanted = FEnding ? 1 : 4;
        const std::size_t take = std::min(wanted - FHeader.size(), bytes.size());
        FHeader.append(bytes.substr(0, take));
        bytes.remove_prefix(take);
        if (FHeader.size() < wanted) continue;
        if (FEnding) {
            // Nothing more comes before the next request.
            result = FHeader[0] == kFileRead ? Result::Read
                     : FHeader[0] == kFileEncrypted ? Result::Encrypted
                                                    : Result::Unreadable;
            return true;
        }
        const std::uint32_t length = LengthOf(FHeader);
        FHeader.clear();
        // Tested before use as a length, or the mark would announce almost 4 GiB of text.
        if (length == kEndOfFile) {
            FEnding = true;
            continue;
        }
        FFrameLeft = length;
    }
    return false;
}

// Works with nothing started as well; the null FProcess it leaves makes the next Read start a
// helper.
PdfHelperSession::Result PdfHelperSession::Ended(Result result)
{
    FProcess.reset(); // the whole group ended and collected
    static_cast<void>(FRequests.Close());
    return result;
}

} // namespace vorlix::formats
