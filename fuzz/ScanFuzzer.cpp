// Any text, fed whole or in two pieces, gives one candidate per '@' exactly
// as the scanner extracts it, and filing them keeps each list free of doubles
// and every candidate in the list its verdict names.
#include "WorkBound.h"
#include "TestText.h"
#include "core/lists/AddressList.h"
#include "core/scan/Scanner.h"

#include <cstdint>
#include <cstdlib>
#include <set>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const WorkBound bound(size);
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const Candidates expected = CandidatesOf(text);
    if (StreamedCandidates({text}) != expected) std::abort();
    const std::size_t cut = size == 0 ? 0 : data[0] % (size + 1);
    if (StreamedCandidates({text.substr(0, cut), text.substr(cut)}) != expected) std::abort();

    vorlix::AddressList good;
    vorlix::AddressList bad;
    std::vector<std::string_view> goodItems;
    std::vector<std::string_view> badItems;
    for (const std::string& candidate : expected) {
        (vorlix::IsValidAddress(candidate) ? goodItems : badItems).push_back(candidate);
    }
    good.AddAll(goodItems);
    for (std::string_view item : badItems) bad.Add(item);
    for (const std::string& candidate : expected) {
        const bool valid = vorlix::IsValidAddress(candidate);
        if (!(valid ? good : bad).IsInList(candidate) || (valid ? bad : good).IsInList(candidate)) std::abort();
    }
    const std::set<std::string_view> distinctGood(goodItems.begin(), goodItems.end());
    const std::set<std::string_view> distinctBad(badItems.begin(), badItems.end());
    if (good.Count() != distinctGood.size() || bad.Count() != distinctBad.size()) std::abort();
    return 0;
}
