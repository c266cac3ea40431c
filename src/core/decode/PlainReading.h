#pragma once

#include "core/base/Flow.h"
#include "core/decode/DeepRead.h"
#include "core/decode/TextFilter.h"

#include <string_view>

namespace vorlix {

// The plain reading: a text file's bytes, arriving in blocks of any size,
// read by the line rules (TextFilter), their text handed to a sink as it
// comes. Every plain reading goes through here: a file on disk, a file found
// inside another one, and the rest of a file a decoder gave up on. Bytes read
// into the room the sink reserved (TextSink::Reserve) come back to it in
// place, not copied.
class PlainReading {
public:
    explicit PlainReading(TextSink& sink)
        : FSink(sink)
    {
    }

    // Hands on the text of `bytes` and passes back the sink's answer; after
    // anything but Continue, nothing more is handed on.
    Flow Push(std::string_view bytes);
    // The sink's last answer.
    Flow Answer() const { return FFlow; }
    // The text has ended: at a 0x1A byte, or because the sink asked to stop.
    bool Ended() const { return FFlow != Flow::Continue || FFilter.Ended(); }

private:
    TextSink& FSink;
    TextFilter FFilter;
    Flow FFlow = Flow::Continue;
};

} // namespace vorlix
