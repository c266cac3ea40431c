#pragma once

#include "core/base/FileSystem.h"
#include "formats/pdf/HelperProcess.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace vorlix::formats {

// Our own PDF helper kept running across files (`vorlix-pdf-text --serve`):
// each file goes to it as a descriptor over a socket, its text comes back in
// frames. A crash, a hang past the file's time or a stop ends the
// process; the next file starts a new one. One session per reading thread
// (SessionFor), so readers never share a helper.
class PdfHelperSession {
public:
    enum class Result { Read, Unreadable, Encrypted, Crashed, TooSlow, Stopped, NotStarted };

    explicit PdfHelperSession(std::string program);

    // Reads `pdf` (a readable descriptor) before the helper's time on
    // `clock` is up: its text goes to `text` as it comes (answering false
    // ends the reading: Stopped); `idle` is called while the helper works
    // (false: Stopped).
    Result Read(int pdf, HelperClock& clock, const std::function<bool(std::string_view)>& text,
                const std::function<bool()>& idle);

    // The session of this thread for `program`, started when first needed.
    static PdfHelperSession& For(const std::string& program);

private:
    bool Start();
    bool Send(int pdf);
    Result Await(HelperClock& clock, const std::function<bool(std::string_view)>& text,
                 const std::function<bool()>& idle);
    Result Ended(Result result);
    // What the frames read so far end with: a result once the file's end came.
    bool TakeFrames(std::string_view bytes, const std::function<bool(std::string_view)>& text, Result& result);

    const std::string FProgram;
    std::unique_ptr<HelperProcess> FProcess;
    UniqueFd FRequests;
    std::string FHeader;          // a frame's length, or the end's status, not yet whole
    std::uint32_t FFrameLeft = 0; // text bytes of the current frame still to come
    bool FEnding = false;         // the end-of-file mark came; its status byte is next
};

} // namespace vorlix::formats
