/*
 * Filters, renumbers and sorts the rows of a list as plain indices, leaving the list itself
 * untouched, and counts its domains. RowsContaining tests every item with Holds;
 * RowsStillContaining repeats that test on rows already found, which gives the full answer when
 * Narrows holds for the two texts. RowsSortedBy collects one key per item in list order and then
 * sorts the indices by those keys. Indices and keys are matched by position, so the list must not
 * change in between.
 */
#include "core/lists/ListView.h"

#include "core/base/AsciiText.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <string>
#include <unordered_map>

namespace vorlix {

namespace {
// Whether `item` holds `needle` (in lower case), ASCII letters' case aside.
// The places of its first letter are found with memchr, in either case.
bool Holds(std::string_view item, const std::string& needle)
{
    // An empty needle is in every item, and front() below needs at least one character.
    if (needle.empty()) return true;
    // Also keeps the subtraction that sets `end` from wrapping round.
    if (needle.size() > item.size()) return false;
    const char lower = needle.front();
    const char upper = lower >= 'a' && lower <= 'z' ? static_cast<char>(lower - 'a' + 'A') : lower;
    const std::string_view rest = std::string_view(needle).substr(1);
    const char* from = item.data();
    // With an item of 10 bytes and a needle of 4, a match may start at 0 to 6, so `end` is at 7.
    // The comparison of the rest then never reads past the item.
    const char* const end = item.data() + (item.size() - needle.size() + 1); // where a match may start
    while (from < end) {
        const auto left = static_cast<std::size_t>(end - from);
        const char* at = static_cast<const char*>(std::memchr(from, lower, left));
        if (upper != lower) {
            // The capital is sought only before the small letter's place, so if found it is the
            // earlier of the two. For b in aBcb the small letter is at 3, the capital at 1, and 1
            // is tried first.
            const char* capital = static_cast<const char*>(std::memchr(from, upper, at ? static_cast<std::size_t>(at - from) : left));
            if (capital != nullptr) at = capital;
        }
        if (at == nullptr) return false;
        if (std::equal(rest.begin(), rest.end(), at + 1, [](char wanted, char c) { return LowerAscii(c) == wanted; })) {
            return true;
        }
        // Goes on just one byte further, as matches may overlap a failed start: aab is found in
        // aaab at 1 after failing at 0.
        from = at + 1;
    }
    return false;
}
} // namespace

std::vector<std::size_t> RowsContaining(const AddressList& list, std::string_view text)
{
    const std::string needle = LowerAscii(text);
    std::vector<std::size_t> rows;
    // Room for every row, only reserved: the pages that stay unused are never
    // touched, and growing would copy the rows (and fault their pages in) again and again.
    rows.reserve(list.Count());
    ListView(list).ForEach([&](std::size_t i, std::string_view item) {
        if (Holds(item, needle)) rows.push_back(i);
    });
    return rows;
}

std::vector<std::size_t> RowsStillContaining(const AddressList& list, std::vector<std::size_t> rows,
                                             std::string_view text)
{
    const std::string needle = LowerAscii(text);
    // The rows must be indices into this same list as it is now; after a removal they need
    // RowsAfterRemoval first.
    std::erase_if(rows, [&](std::size_t row) { return !Holds(list.At(row), needle); });
    return rows;
}

std::vector<std::size_t> RowsAfterRemoval(std::vector<std::size_t> rows, std::span<const std::size_t> removed)
{
    std::erase_if(rows, [&](std::size_t& row) {
        // The distance to this place is the number of removed items before the row, by which it
        // moves up. With 2 and 5 removed, row 7 becomes 5, row 4 becomes 3, and row 2 is dropped.
        const auto before = std::lower_bound(removed.begin(), removed.end(), row);
        if (before != removed.end() && *before == row) return true;
        row -= static_cast<std::size_t>(before - removed.begin());
        return false;
    });
    return rows;
}

bool Narrows(std::string_view shorter, std::string_view longer)
{
    // Whatever contains the longer text contains each piece of it, so finding the shorter one
    // inside is enough. An empty shorter text gives true for any longer one.
    return LowerAscii(longer).find(LowerAscii(shorter)) != std::string::npos;
}

std::vector<std::pair<std::string, std::size_t>> TopDomains(const AddressList& list, std::size_t count)
{
    std::unordered_map<std::string, std::size_t> perDomain;
    ListView(list).ForEach([&](std::size_t, std::string_view item) {
        const std::size_t at = item.rfind('@');
        // An item without an '@' counts towards no domain.
        if (at != std::string_view::npos) ++perDomain[LowerAscii(item.substr(at + 1))];
    });
    std::vector<std::pair<std::string, std::size_t>> domains(perDomain.begin(), perDomain.end());
    // The tie by name makes the result definite: the map yields its entries in no set order, and
    // partial_sort does not keep the order of equals.
    const auto more = [](const auto& a, const auto& b) { return a.second != b.second ? a.second > b.second : a.first < b.first; };
    // partial_sort must not be given a middle past the end, so a count above the number of domains
    // keeps them all.
    const std::size_t kept = std::min(count, domains.size());
    std::partial_sort(domains.begin(), domains.begin() + static_cast<std::ptrdiff_t>(kept), domains.end(), more);
    domains.resize(kept);
    return domains;
}

namespace {
// Sorts `rows` by key(row), ties in list order.
template <typename Key>
void SortByKey(std::vector<std::size_t>& rows, const std::vector<Key>& keys)
{
    // Keys are looked up by row number, so `keys` needs an entry for every row in `rows`. Ties
    // stay in list order because the caller passes the rows ascending.
    std::stable_sort(rows.begin(), rows.end(), [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
}

// Each item's source as its rank among the distinct sources: a source's
// items follow each other in the list and share one name, so each run's
// name is compared once, not each item's.
std::vector<std::uint32_t> SourceRanks(const AddressList& list)
{
    std::vector<const std::string*> names;
    std::vector<std::uint32_t> runOf(list.Count());
    AddressList::InOrder items(list);
    for (std::size_t i = 0; i < runOf.size(); ++i) {
        items.Next();
        const std::string* source = &items.Source();
        // Compares addresses, not texts: a new pointer starts a new run, even if its name equals
        // an earlier one.
        if (names.empty() || names.back() != source) names.push_back(source);
        runOf[i] = static_cast<std::uint32_t>(names.size() - 1);
    }
    std::vector<std::size_t> byName(names.size());
    std::iota(byName.begin(), byName.end(), std::size_t{0});
    std::stable_sort(byName.begin(), byName.end(), [&](std::size_t a, std::size_t b) { return *names[a] < *names[b]; });
    std::vector<std::uint32_t> rankOfRun(names.size());
    for (std::size_t rank = 0; rank < byName.size(); ++rank) {
        // Equal names (a source met again later) share a rank.
        const bool same = rank > 0 && *names[byName[rank]] == *names[byName[rank - 1]];
        // Runs named b, a, b sort as 1, 0, 2 and get the ranks 1, 0, 1. Ranks may skip numbers
        // after a tie, which is harmless as only their order counts.
        rankOfRun[byName[rank]] = same ? rankOfRun[byName[rank - 1]] : static_cast<std::uint32_t>(rank);
    }
    // Up to here each entry held its run's number, which is now exchanged for that run's rank.
    for (std::uint32_t& rank : runOf) rank = rankOfRun[rank];
    return runOf;
}
} // namespace

std::vector<std::size_t> RowsSortedBy(const AddressList& list, ListColumn column)
{
    std::vector<std::size_t> rows(list.Count());
    std::iota(rows.begin(), rows.end(), std::size_t{0});
    switch (column) {
    case ListColumn::Address: {
        // The views point into the list's own text, so sorting copies no address.
        std::vector<std::string_view> items;
        items.reserve(rows.size());
        ListView(list).ForEach([&](std::size_t, std::string_view item) { items.push_back(item); });
        SortByKey(rows, items);
        break;
    }
    case ListColumn::TimesMet: {
        std::vector<std::uint64_t> times;
        times.reserve(rows.size());
        AddressList::InOrder items(list);
        for (std::size_t i = 0; i < rows.size(); ++i) {
            // Next() comes first, as TimesMet() tells of the item it moved to.
            items.Next();
            times.push_back(items.TimesMet());
        }
        SortByKey(rows, times);
        break;
    }
    case ListColumn::Source:
        // Comparing ranks spares the sort a string comparison for each pair of rows.
        SortByKey(rows, SourceRanks(list));
        break;
    }
    return rows;
}

} // namespace vorlix
