#pragma once

#include <functional>
#include <string_view>

namespace vorlix {

// Turns the raw bytes of a text file, arriving in blocks of any size, into the
// text that its lines hold, as pieces to be read one after another:
// - a line ends at LF or CR LF; a CR that is not followed by LF is dropped and
//   the line goes on;
// - a 0x1A byte ends a line's content, and the rest of that line up to its LF
//   is passed over;
// - the file ends where a line would begin with 0x1A, or where a second 0x1A
//   turns up while the rest of a line is being passed over;
// - NUL and every other byte are kept.
// Line breaks are handed on too (they separate address runs like any other
// non-address byte), so the pieces need no line structure of their own.
class TextFilter {
public:
    using PieceSink = std::function<void(std::string_view piece)>;

    // Hands the text of `block` to `sink`, in one or more pieces.
    void Push(std::string_view block, const PieceSink& sink);
    // True once the file has ended at a 0x1A byte: further bytes are ignored.
    bool Ended() const { return FMode == Mode::Ended; }

private:
    enum class Mode { Content, PassOver, Ended };

    std::size_t PushContent(std::string_view block, std::size_t from, const PieceSink& sink);
    std::size_t PassOverRest(std::string_view block, std::size_t from);
    bool AtLineStart(std::string_view block, std::size_t pos) const;

    Mode FMode = Mode::Content;
    bool FLastBlockEndedLine = true; // the file starts with a line
};

} // namespace vorlix
