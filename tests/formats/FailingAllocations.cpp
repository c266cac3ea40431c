/*
 * Replaces the global operator new and delete with malloc and free, so that a living
 * FailingAllocations can make large requests throw on the threads it chose.
 */
#include "FailingAllocations.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <pthread.h>

namespace {
std::atomic<std::size_t> gFailFrom{0}; // 0: nothing fails
char gThreadName[16];
thread_local bool tMadeHere = false;

bool ShouldFail(std::size_t size)
{
    const std::size_t from = gFailFrom.load(std::memory_order_acquire);
    if (from == 0 || size < from) return false;
    if (gThreadName[0] == '\0') return tMadeHere;
    char name[16] = {};
    ::pthread_getname_np(::pthread_self(), name, sizeof name);
    return std::strcmp(name, gThreadName) == 0;
}
} // namespace

FailingAllocations::FailingAllocations(std::size_t bytes, std::string threadName)
{
    // Copies at most 15 characters, so the last byte stays zero.
    std::strncpy(gThreadName, threadName.c_str(), sizeof gThreadName - 1);
    tMadeHere = true;
    // Stored last: a thread that acquires this limit in ShouldFail also sees the name written
    // before it.
    gFailFrom.store(bytes, std::memory_order_release);
}

FailingAllocations::~FailingAllocations()
{
    gFailFrom.store(0, std::memory_order_release);
    tMadeHere = false;
    gThreadName[0] = '\0';
}

void* operator new(std::size_t size)
{
    if (ShouldFail(size)) throw std::bad_alloc();
    // malloc(0) may return null, which would pass for exhausted memory.
    if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
    throw std::bad_alloc();
}

void operator delete(void* memory) noexcept
{
    std::free(memory);
}

void operator delete(void* memory, std::size_t) noexcept
{
    std::free(memory);
}
