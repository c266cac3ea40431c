#pragma once

#include "core/decode/DeepRead.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace vorlix {

// Gathers the pieces of a file of `size` bytes as its cutter meets, in the
// file's order, the places where a piece may start (a mailbox's messages, a
// tar's entries): a piece ends where the first such place at or after its
// share of `pieceBytes` lies. One piece, the whole, until a place is met.
class PieceCuts {
public:
    PieceCuts(std::uint64_t size, std::uint64_t pieceBytes)
        : FSize(size)
        , FShare(std::max<std::uint64_t>(pieceBytes, 1))
        , FNextCut(FShare)
        , FPieces{FilePiece{0, size, 0}}
    {
    }

    // `place` may start a piece, with `itemsBefore` of the kind's numbered items before it.
    void MayStartAt(std::uint64_t place, std::uint64_t itemsBefore = 0)
    {
        if (place < FNextCut) return;
        FPieces.push_back({place, 0, itemsBefore});
        FNextCut = place + FShare;
    }

    // Hands each piece whose end is known (all but the last) to `found`, in
    // order, and keeps only the last; false once `found` says no.
    bool HandOnEnded(const FileKind::PieceFound& found)
    {
        std::size_t handed = 0;
        for (; handed + 1 < FPieces.size(); ++handed) {
            FilePiece piece = FPieces[handed];
            piece.end = FPieces[handed + 1].start;
            if (!found(piece)) return false;
        }
        FHandedAny = FHandedAny || handed > 0;
        FPieces.erase(FPieces.begin(), FPieces.begin() + static_cast<std::ptrdiff_t>(handed));
        return true;
    }
    bool HandedAny() const { return FHandedAny; }

    // The pieces not handed on.
    std::vector<FilePiece> Done() &&
    {
        for (std::size_t i = 0; i + 1 < FPieces.size(); ++i) FPieces[i].end = FPieces[i + 1].start;
        FPieces.back().end = FSize;
        return std::move(FPieces);
    }

private:
    const std::uint64_t FSize;
    const std::uint64_t FShare;
    std::uint64_t FNextCut;
    std::vector<FilePiece> FPieces;
    bool FHandedAny = false;
};

} // namespace vorlix
