#include "core/decode/PlainReading.h"

namespace vorlix {

Flow PlainReading::Push(std::string_view bytes)
{
    FFilter.Push(bytes, [this](std::string_view piece) {
        if (FFlow == Flow::Continue) FFlow = FSink.Text(piece);
    });
    return FFlow;
}

} // namespace vorlix
