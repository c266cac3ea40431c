#pragma once

namespace vorlix::formats {

// Whether the directory of the OLE2 compound file open at `fd` can be handed
// to libgsf: libgsf walks the directory's tree (children and siblings) by
// recursion, so a crafted file of tens of thousands of nested storages, or a
// sibling chain as long, would overflow the stack and end the program. The
// tree must be at most kMaxOleDepth deep (some writers chain a storage's
// entries instead of balancing them, so a real file of a thousand streams is
// a thousand deep; at this depth libgsf takes about a MiB of stack), no
// entry may be reached twice, and the root may have no siblings. A header or
// a chain that cannot be followed is no safe directory either.
inline constexpr int kMaxOleDepth = 4096;
bool OleDirectoryIsSafe(int fd);

} // namespace vorlix::formats
