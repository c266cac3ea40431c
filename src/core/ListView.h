#pragma once

#include "core/AddressList.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vorlix {

// A list as it is shown: all of it, or only the rows a filter let through,
// in list order.
class ListView {
public:
    // All of `list`.
    ListView(const AddressList& list) // implicit: a whole list is a view of itself
        : FList(list)
    {
    }
    // The rows of `list` at `rows` (ascending); `rows` must outlive the view.
    ListView(const AddressList& list, const std::vector<std::size_t>& rows)
        : FList(list)
        , FRows(&rows)
    {
    }

    std::size_t Count() const { return FRows ? FRows->size() : FList.Count(); }
    std::string_view At(std::size_t i) const { return FList.At(FRows ? (*FRows)[i] : i); }

private:
    const AddressList& FList;
    const std::vector<std::size_t>* FRows = nullptr;
};

// The indices of the items that contain `text`, ignoring the case of ASCII
// letters, in list order.
std::vector<std::size_t> RowsContaining(const AddressList& list, std::string_view text);

} // namespace vorlix
