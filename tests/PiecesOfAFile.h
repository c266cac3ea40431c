#pragma once

#include "ImportFixture.h"

#include <algorithm>
#include <thread>
#include <utility>

// A large file read deeply by several readers at once, in pieces: what one
// reader reading it whole gives, and what a stop on the way keeps.
namespace pieces {

using Lists = std::pair<std::vector<Filed>, std::vector<Filed>>;

// A deep read of `path` by `readers`, a large file cut into pieces of `pieceBytes`.
inline vorlix::ImportRequest DeepRead(const std::string& path, std::uint64_t pieceBytes, unsigned readers)
{
    vorlix::ImportRequest request;
    request.FFiles = {path};
    request.FDeepRead = true;
    request.FThreads = readers;
    request.FPieceBytes = pieceBytes;
    return request;
}

// The lists of that read, with `kinds` (the core's when null); `files` gets the files it counted.
inline Lists Read(const std::string& path, std::uint64_t pieceBytes, unsigned readers,
                  const vorlix::FileKinds* kinds = nullptr, std::int64_t* files = nullptr)
{
    vorlix::AddressList good;
    vorlix::AddressList bad;
    vorlix::ImportRun import(good, bad, kinds);
    EXPECT_EQ(import.Run(DeepRead(path, pieceBytes, readers)), vorlix::RunOutcome::Finished);
    if (files != nullptr) *files = import.FileCount();
    return {Contents(good), Contents(bad)};
}

// The lists of that read, stopped from another thread once the good list has 100 addresses.
inline Lists ReadStopped(const std::string& path, std::uint64_t pieceBytes, unsigned readers,
                         const vorlix::FileKinds* kinds = nullptr)
{
    vorlix::AddressList good;
    vorlix::AddressList bad;
    vorlix::ImportRun import(good, bad, kinds);
    std::thread running([&] { import.Run(DeepRead(path, pieceBytes, readers)); });
    while (good.Count() < 100 && import.FileCount() == 0) std::this_thread::yield();
    import.Cancel();
    running.join();
    return {Contents(good), Contents(bad)};
}

// Whether `part` holds the first items of `whole`, each first met where it was there.
inline bool IsAPrefix(const std::vector<Filed>& part, const std::vector<Filed>& whole)
{
    return part.size() <= whole.size() &&
           std::equal(part.begin(), part.end(), whole.begin(),
                      [](const Filed& a, const Filed& b) { return a.item == b.item && a.source == b.source; });
}

} // namespace pieces
