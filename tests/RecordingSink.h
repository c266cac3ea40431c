#pragma once

#include "core/decode/DeepRead.h"

#include <random>
#include <string>
#include <utility>
#include <vector>

// Keeps the named texts a reader hands on, and checks that they come whole:
// begun, filled, ended, one at a time.
class RecordingSink : public vorlix::TextSink {
public:
    using Texts = std::vector<std::pair<std::string, std::string>>;

    void BeginText(const std::string& name) override
    {
        if (FOpen) texts.emplace_back("<not ended>", "");
        texts.emplace_back(name, "");
        FOpen = true;
    }
    vorlix::Flow Text(std::string_view piece) override
    {
        if (!FOpen) texts.emplace_back("<not begun>", "");
        texts.back().second.append(piece);
        return vorlix::Flow::Continue;
    }
    void EndText() override
    {
        if (!FOpen) texts.emplace_back("<ended twice>", "");
        FOpen = false;
    }
    void Skipped(vorlix::SkipReason reason, vorlix::LossOf of) override
    {
        skipped.push_back(reason);
        places.push_back(of);
    }

    void FileRead(std::uint64_t bytes) override { fileRead.push_back(bytes); }

    Texts texts;
    std::vector<vorlix::SkipReason> skipped;
    std::vector<std::uint64_t> fileRead; // each progress the reader told
    std::vector<vorlix::LossOf> places; // of each of `skipped`

private:
    bool FOpen = false;
};

// What `kinds` (the core's unless told) make of `bytes`, pushed in pieces of
// the given sizes (repeated), read as a file named `name`.
inline RecordingSink::Texts DeepTexts(const std::string& bytes, std::vector<std::size_t> pieces = {1 << 20},
                                      const std::string& name = "f",
                                      const vorlix::FileKinds& kinds = vorlix::CoreFileKinds())
{
    RecordingSink sink;
    auto reader = vorlix::MakeSniffingDecoder(name, sink, kinds, 0);
    std::size_t next = 0;
    // The sink never asks to stop, so neither may the reader.
    bool stopped = false;
    for (std::size_t at = 0; at < bytes.size(); next = (next + 1) % pieces.size()) {
        const std::size_t size = std::min(pieces[next], bytes.size() - at);
        stopped = reader->Push(std::string_view(bytes).substr(at, size)) != vorlix::Flow::Continue || stopped;
        at += size;
    }
    stopped = reader->Finish() != vorlix::Flow::Continue || stopped;
    if (stopped) sink.texts.emplace_back("<stopped>", "");
    return sink.texts;
}
