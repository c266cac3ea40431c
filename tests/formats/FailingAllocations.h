#pragma once

#include <cstddef>
#include <string>

// Makes operator new fail (std::bad_alloc) for requests of at least `bytes`,
// while the object lives, on the threads it names: the one that made it, or
// those named `threadName` (pthread_setname_np). How a test shows that
// running out of memory in a callback or on a worker thread fails the import
// and leaves the program standing.
class FailingAllocations {
public:
    FailingAllocations(std::size_t bytes, std::string threadName = {});
    ~FailingAllocations();
    FailingAllocations(const FailingAllocations&) = delete;
    FailingAllocations& operator=(const FailingAllocations&) = delete;
};
