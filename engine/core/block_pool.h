#pragma once

#include "engine/core/thread_annotations.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

namespace tq {

// Where a pool's chunks come from: map answers BlockPool::kChunkBytes aligned to as many, or null
// when no memory is left; unmap takes back what map gave.
struct ChunkSource {
    void* (*map)();
    void (*unmap)(void* chunk);
};

// Anonymous 2 MiB-aligned mappings offered to the kernel for transparent huge pages. A refusal
// of the advice leaves ordinary pages, which work the same, only with more address translation.
ChunkSource hugePageChunks();

// What a pool holds, read for memory reports.
struct BlockPoolStats {
    std::size_t chunks = 0;
    std::size_t bytesInUse = 0;
    std::size_t blocksMade = 0;
};

// A thread-safe pool of fixed size classes (multiples of kBlockAlign) carved from chunks that
// are never returned while the pool lives. A freed block goes back to its class's free list and
// is the next one that class hands out, so a long match keeps the same memory.
//
// Blocks larger than kLargestBlock, and a block for which the source refused a new chunk, come
// from ::operator new; release tells them apart by the chunks' address ranges.
class BlockPool {
public:
    static constexpr std::size_t kChunkBytes = std::size_t{2} << 20;
    static constexpr std::size_t kBlockAlign = 64;
    static constexpr std::size_t kLargestBlock = 16384;
    static_assert(kBlockAlign % alignof(std::max_align_t) == 0);

    explicit BlockPool(ChunkSource source);
    // Unmaps every chunk: whatever is still allocated from them goes with them.
    ~BlockPool();
    BlockPool(const BlockPool&) = delete;
    BlockPool& operator=(const BlockPool&) = delete;

    // Never null: a refused chunk falls back to ::operator new, which throws as it always does.
    void* allocate(std::size_t bytes) TQ_EXCLUDES(mutex_);
    // bytes is what allocate was given for the block.
    void release(void* block, std::size_t bytes) noexcept TQ_EXCLUDES(mutex_);

    bool owns(const void* block) const TQ_EXCLUDES(mutex_);
    BlockPoolStats stats() const TQ_EXCLUDES(mutex_);

    // The process's pool over huge-page chunks, never destroyed: objects freed during static
    // destruction still find it.
    static BlockPool& shared();

private:
    static constexpr std::size_t kClassCount = kLargestBlock / kBlockAlign;
    static constexpr std::align_val_t kFallbackAlign{kBlockAlign};

    struct FreeBlock {
        FreeBlock* next;
    };

    static std::size_t classOf(std::size_t bytes) { return bytes == 0 ? 0 : (bytes - 1) / kBlockAlign; }
    static std::size_t classBytes(std::size_t index) { return (index + 1) * kBlockAlign; }

    void* takeBlock(std::size_t index) TQ_REQUIRES(mutex_);
    void* carve(std::size_t bytes) TQ_REQUIRES(mutex_);
    bool addChunk() TQ_REQUIRES(mutex_);
    bool ownsLocked(const void* block) const TQ_REQUIRES(mutex_);

    const ChunkSource source_;
    mutable Mutex mutex_;
    std::array<FreeBlock*, kClassCount> freeLists_ TQ_GUARDED_BY(mutex_) = {};
    // Sorted by address, for release's search.
    std::vector<std::uintptr_t> chunks_ TQ_GUARDED_BY(mutex_);
    std::byte* cursor_ TQ_GUARDED_BY(mutex_) = nullptr;
    std::byte* chunkEnd_ TQ_GUARDED_BY(mutex_) = nullptr;
    std::size_t bytesInUse_ TQ_GUARDED_BY(mutex_) = 0;
    std::size_t blocksMade_ TQ_GUARDED_BY(mutex_) = 0;
};

// Sanitizer builds keep pooled classes on the ordinary heap, where the sanitizers see
// use-after-free and races; the pool itself is still built and tested there.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TQ_POOLED_OBJECTS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define TQ_POOLED_OBJECTS 0
#endif
#endif
#ifndef TQ_POOLED_OBJECTS
#define TQ_POOLED_OBJECTS 1
#endif

// A base that gives a class hierarchy (through its virtual destructor, every derived class) the
// shared pool for its objects: the objects every frame reaches for each unit sit together on
// huge pages instead of among the heap's small allocations.
class PooledObject {
public:
    static void* operator new(std::size_t bytes) {
        if constexpr (TQ_POOLED_OBJECTS)
            return BlockPool::shared().allocate(bytes);
        else
            return ::operator new(bytes);
    }
    static void operator delete(void* block, std::size_t bytes) noexcept {
        if constexpr (TQ_POOLED_OBJECTS)
            BlockPool::shared().release(block, bytes);
        else
            ::operator delete(block);
    }
};

} // namespace tq
