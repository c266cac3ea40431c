#include "core/base/FileBackedBytes.h"

#include <algorithm>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#include <utility>

namespace vorlix {

namespace {
constexpr std::size_t kGranule = std::size_t{1} << 21;
} // namespace

FileBackedBytes::~FileBackedBytes()
{
    Release();
}

FileBackedBytes::FileBackedBytes(FileBackedBytes&& other) noexcept
    : FFile(std::move(other.FFile))
    , FData(std::exchange(other.FData, nullptr))
    , FCapacity(std::exchange(other.FCapacity, 0))
{
}

FileBackedBytes& FileBackedBytes::operator=(FileBackedBytes&& other) noexcept
{
    if (this != &other) {
        Release();
        FFile = std::move(other.FFile);
        FData = std::exchange(other.FData, nullptr);
        FCapacity = std::exchange(other.FCapacity, 0);
    }
    return *this;
}

void FileBackedBytes::Release() noexcept
{
    if (FData != nullptr) ::munmap(FData, FCapacity);
    FData = nullptr;
    FCapacity = 0;
    FFile.Close();
}

bool FileBackedBytes::Reserve(std::size_t size)
{
    if (size <= FCapacity) return true;
    if (!FFile.Valid()) FFile = MakeTemporaryFile();
    if (!FFile.Valid()) return false;
    const std::size_t capacity = (std::max(size, FCapacity * 2) + kGranule - 1) / kGranule * kGranule;
    // The room is taken on the file system now: a file merely made longer
    // would fail only when its pages are written, and a write to a mapped
    // page that has no room ends the program (SIGBUS).
    if (::posix_fallocate(FFile.Get(), static_cast<off_t>(FCapacity), static_cast<off_t>(capacity - FCapacity)) != 0) {
        return false;
    }
    void* mapped = FData == nullptr ? ::mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_SHARED, FFile.Get(), 0)
                                    : ::mremap(FData, FCapacity, capacity, MREMAP_MAYMOVE);
    if (mapped == MAP_FAILED) return false;
    FData = static_cast<char*>(mapped);
    FCapacity = capacity;
    return true;
}

} // namespace vorlix
