#pragma once

#include "core/lists/AddressList.h"
#include "core/lists/ExclusionList.h"
#include "core/walk/RunControl.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vorlix {

// One record of a list written as Tsv (address, times met, first source).
struct ListRecord {
    std::string address;
    std::uint64_t times = 0;
    std::string source;
};

// Why a line is no record of a Tsv list.
enum class RecordFault {
    FieldCount, // not three fields parted by TABs
    Escape,     // a backslash not followed by \, t, n or r
    NoAddress,  // an empty address, or one without an '@'
    Count,      // the times met not a whole number from 1 up
    LineEnd,    // the last line has no line end: the list was cut short
    TooLong,    // a line longer than the bound of a record
};

// Reads one record line (without its LF) back as it was written.
std::optional<RecordFault> ParseTsvRecord(std::string_view line, ListRecord& record);

// Where a list could not be read: the fault, and its line (from 1).
struct RecordFaultAt {
    RecordFault fault;
    std::uint64_t line;
};

// Puts the lists that runs over consecutive parts of one input wrote as Tsv
// together into the lists one run over the whole input would have made: fed
// the parts' records in part order, each address is filed once, in the
// order first met, its meetings added up, its first source kept; good and
// bad are told apart again by the address rule, and the good addresses on
// the do-not-mail list are left out.
class ListMerge {
public:
    ListMerge(AddressList& good, AddressList& bad, const ExclusionList* exclusions);

    void Add(const ListRecord& record);
    // The longest line of a record read, its line end included: far beyond
    // any address and source a run writes, and far short of what would
    // take a machine's memory.
    static constexpr std::size_t kMostLineBytes = std::size_t{256} << 20;
    // Reads every record of `fd` (a Tsv list), from where it stands, up to
    // its end; the first fault ends the reading, a line past `mostLineBytes`
    // among them. A failed read throws std::system_error, a failed
    // allocation std::bad_alloc. The control's Cancel ends the reading, a
    // wait for a pipe too, after the last whole record read: Stopped() tells.
    std::optional<RecordFaultAt> AddAll(int fd, RunControl& control, std::size_t mostLineBytes = kMostLineBytes);
    bool Stopped() const { return FStopped; }
    // Distinct good addresses the do-not-mail list kept out.
    std::int64_t Excluded() const { return FExcluded.Count(); }

private:
    AddressList& FGood;
    AddressList& FBad;
    KeptOutAddresses FExcluded;
    bool FStopped = false;
};

} // namespace vorlix
