/*
 * Serves small requests from 2 MiB chunks: a size is rounded up to its class, taken from that
 * class's free list, else cut from the current chunk, else from a newly mapped one. Release goes
 * the other way, searching the chunk addresses to tell pool blocks from heap blocks. One mutex
 * covers the lists, the cursor and the counters, and the private helpers that touch them expect it
 * to be held already.
 */
#include "engine/core/block_pool.h"

#include <sys/mman.h>

#include <algorithm>

namespace tq {

namespace {

// Maps twice the chunk and trims both ends to one aligned chunk: the kernel only backs a range
// with huge pages where it covers whole 2 MiB-aligned pages.
void* mapAlignedChunk() {
    constexpr std::size_t size = BlockPool::kChunkBytes;
    void* mapped = mmap(nullptr, 2 * size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        return nullptr;
    const auto start = reinterpret_cast<std::uintptr_t>(mapped);
    // Rounds up to a multiple of the chunk size, which must be a power of two. With size 0x200000,
    // a start of 0x301000 gives 0x400000: 0xff000 bytes are trimmed in front and 0x101000 behind.
    const std::uintptr_t aligned = (start + size - 1) & ~(std::uintptr_t{size} - 1);
    if (aligned > start)
        munmap(mapped, aligned - start);
    const std::uintptr_t tail = start + 2 * size - (aligned + size);
    if (tail > 0)
        munmap(reinterpret_cast<void*>(aligned + size), tail);
    void* chunk = reinterpret_cast<void*>(aligned);
    madvise(chunk, size, MADV_HUGEPAGE);
    return chunk;
}

void unmapChunk(void* chunk) { munmap(chunk, BlockPool::kChunkBytes); }

} // namespace

ChunkSource hugePageChunks() { return {mapAlignedChunk, unmapChunk}; }

BlockPool::BlockPool(ChunkSource source) : source_(source) {}

BlockPool::~BlockPool() {
    LockGuard lock(mutex_);
    for (std::uintptr_t chunk : chunks_)
        source_.unmap(reinterpret_cast<void*>(chunk));
}

void* BlockPool::allocate(std::size_t bytes) {
    if (bytes <= kLargestBlock) {
        LockGuard lock(mutex_);
        if (void* block = takeBlock(classOf(bytes)))
            return block;
    }
    // Reached with the lock already dropped, by oversized requests and by those the chunk source
    // refused.
    return ::operator new(bytes, kFallbackAlign);
}

void BlockPool::release(void* block, std::size_t bytes) noexcept {
    if (!block)
        return;
    {
        LockGuard lock(mutex_);
        if (ownsLocked(block)) {
            // The size must fall in the class used at allocation, or the block joins a list of
            // another size. Sizes 100 and 128 both give index 1, a 128-byte block.
            const std::size_t index = classOf(bytes);
            // The link is written into the freed block itself, so the list needs no memory of its
            // own.
            freeLists_[index] = new (block) FreeBlock{freeLists_[index]};
            bytesInUse_ -= classBytes(index);
            return;
        }
    }
    ::operator delete(block, kFallbackAlign);
}

bool BlockPool::owns(const void* block) const {
    LockGuard lock(mutex_);
    return ownsLocked(block);
}

BlockPoolStats BlockPool::stats() const {
    LockGuard lock(mutex_);
    return {.chunks = chunks_.size(), .bytesInUse = bytesInUse_, .blocksMade = blocksMade_};
}

BlockPool& BlockPool::shared() {
    alignas(BlockPool) static std::byte storage[sizeof(BlockPool)];
    // Built in raw static storage, the pool has no destructor call registered for exit.
    static BlockPool* const pool = new (storage) BlockPool(hugePageChunks());
    return *pool;
}

void* BlockPool::takeBlock(std::size_t index) {
    void* block = freeLists_[index];
    if (block)
        freeLists_[index] = freeLists_[index]->next;
    else
        block = carve(classBytes(index));
    if (block) {
        bytesInUse_ += classBytes(index);
        // Counts reused blocks too and is not lowered by release, unlike bytesInUse_.
        ++blocksMade_;
    }
    return block;
}

// The rest of a chunk too short for a block is left unused: at most kLargestBlock of 2 MiB.
void* BlockPool::carve(std::size_t bytes) {
    // Both pointers start null, so the first request finds 0 bytes left and maps a chunk.
    if (static_cast<std::size_t>(chunkEnd_ - cursor_) < bytes && !addChunk())
        return nullptr;
    void* block = cursor_;
    cursor_ += bytes;
    return block;
}

bool BlockPool::addChunk() {
    void* chunk = source_.map();
    if (!chunk)
        return false;
    const auto address = reinterpret_cast<std::uintptr_t>(chunk);
    chunks_.insert(std::upper_bound(chunks_.begin(), chunks_.end(), address), address);
    cursor_ = static_cast<std::byte*>(chunk);
    chunkEnd_ = cursor_ + kChunkBytes;
    return true;
}

bool BlockPool::ownsLocked(const void* block) const {
    const auto address = reinterpret_cast<std::uintptr_t>(block);
    auto after = std::upper_bound(chunks_.begin(), chunks_.end(), address);
    // The only candidate is the last chunk starting at or below the address; when there is none,
    // nothing precedes after.
    return after != chunks_.begin() && address - *(after - 1) < kChunkBytes;
}

} // namespace tq
