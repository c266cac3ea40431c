#pragma once

#include <cstdint>
#include <string_view>

namespace vorlix {

// Reads bytes of a file where they lie in the page cache, without copying
// them: for one fast pass over a large file.
//
// `scan` sees the `length` bytes from `from` on of the regular file open at
// `fd` in one view, and writes what it finds into `context`. A file that shrinks under
// the scan would end the program (SIGBUS); here it ends the scan, which
// jumps out of `scan` at once, and false comes back, as when the file cannot
// be mapped. So `scan` must own nothing that needs destroying: whatever it
// builds lives in `context`, and only its reads of `bytes` may fault.
using MappedScanner = void (*)(std::string_view bytes, void* context);
bool ScanMapped(int fd, std::uint64_t from, std::uint64_t length, MappedScanner scan, void* context);

} // namespace vorlix
