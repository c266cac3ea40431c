#include "core/base/SpillableText.h"

#include <cstring>
#include <utility>

namespace vorlix {

void SpillableText::Append(std::string_view bytes)
{
    if (!FSpilled && (FSmall.size() + bytes.size() <= FInMemory || !Spill(FSmall.size() + bytes.size()))) {
        FSmall.append(bytes);
        return;
    }
    if (!FLarge.Reserve(FLargeSize + bytes.size())) {
        // The file cannot grow: the text goes back into memory.
        FSmall.assign(View());
        FLarge = FileBackedBytes();
        FSpilled = false;
        FLargeSize = 0;
        FSmall.append(bytes);
        return;
    }
    if (!bytes.empty()) std::memcpy(FLarge.Data() + FLargeSize, bytes.data(), bytes.size());
    FLargeSize += bytes.size();
}

// Moves what is in memory into the file, with room for `size` bytes.
bool SpillableText::Spill(std::size_t size)
{
    if (!FLarge.Reserve(size)) return false;
    if (!FSmall.empty()) std::memcpy(FLarge.Data(), FSmall.data(), FSmall.size());
    FLargeSize = FSmall.size();
    std::string().swap(FSmall);
    FSpilled = true;
    return true;
}

void SpillableText::Clear()
{
    FSmall.clear();
    if (FSpilled) FLarge = FileBackedBytes();
    FLargeSize = 0;
    FSpilled = false;
}

} // namespace vorlix
