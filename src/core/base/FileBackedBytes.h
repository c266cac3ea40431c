#pragma once

#include "core/base/FileSystem.h"

#include <cstddef>

namespace vorlix {

// Room for bytes of which there may be gigabytes: an unnamed temporary file
// mapped into memory, so that they take the system's page cache, which it
// can write out, rather than the program's own memory. The room grows at
// its end; growing may move it.
class FileBackedBytes {
public:
    FileBackedBytes() = default;
    ~FileBackedBytes();
    FileBackedBytes(FileBackedBytes&& other) noexcept;
    FileBackedBytes& operator=(FileBackedBytes&& other) noexcept;
    FileBackedBytes(const FileBackedBytes&) = delete;
    FileBackedBytes& operator=(const FileBackedBytes&) = delete;

    // Room for at least `size` bytes, what was there kept; false (and the
    // room as it was) when no temporary file could be made or grown (the
    // room is taken on the file system before it is mapped).
    bool Reserve(std::size_t size);
    char* Data() const { return FData; }
    std::size_t Capacity() const { return FCapacity; }

private:
    void Release() noexcept;

    UniqueFd FFile;
    char* FData = nullptr;
    std::size_t FCapacity = 0;
};

} // namespace vorlix
