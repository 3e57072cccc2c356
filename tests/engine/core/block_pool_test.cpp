#include "engine/core/block_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>
#include <thread>
#include <vector>

namespace tq {
namespace {

// Chunks from the aligned heap, counted, with a switch that makes the source refuse as mmap
// does when memory runs out.
struct TestChunks {
    static inline int mapped = 0;
    static inline int unmapped = 0;
    static inline bool refuse = false;

    static void* map() {
        if (refuse)
            return nullptr;
        ++mapped;
        return std::aligned_alloc(BlockPool::kChunkBytes, BlockPool::kChunkBytes);
    }
    static void unmap(void* chunk) {
        ++unmapped;
        std::free(chunk);
    }
    static ChunkSource source() {
        mapped = unmapped = 0;
        refuse = false;
        return {map, unmap};
    }
};

bool aligned(const void* block) { return reinterpret_cast<std::uintptr_t>(block) % BlockPool::kBlockAlign == 0; }

TEST(BlockPoolTest, FreedBlocksAreReusedAndChunksGoBackWithThePool) {
    {
        BlockPool pool(TestChunks::source());
        void* first = pool.allocate(100);
        void* second = pool.allocate(100);
        EXPECT_TRUE(pool.owns(first));
        EXPECT_EQ(static_cast<std::byte*>(second) - static_cast<std::byte*>(first), 128);
        pool.release(first, 100);
        // The class's free list hands the freed block out again, to any size of the same class.
        EXPECT_EQ(pool.allocate(65), first);
        EXPECT_EQ(pool.stats().bytesInUse, 256u);
        pool.release(first, 65);
        pool.release(second, 100);
        EXPECT_EQ(pool.stats().bytesInUse, 0u);
        EXPECT_EQ(pool.stats().blocksMade, 3u);
        EXPECT_EQ(TestChunks::mapped, 1);
    }
    EXPECT_EQ(TestChunks::unmapped, 1);
}

// A long run of making and freeing keeps the same chunk: memory stays flat.
TEST(BlockPoolTest, ChurnStaysInOneChunk) {
    BlockPool pool(TestChunks::source());
    const std::size_t sizes[] = {40, 200, 900, 3000};
    for (int round = 0; round < 1000; ++round) {
        void* blocks[4];
        for (int i = 0; i < 4; ++i)
            blocks[i] = pool.allocate(sizes[i]);
        for (int i = 0; i < 4; ++i)
            pool.release(blocks[i], sizes[i]);
    }
    EXPECT_EQ(pool.stats().chunks, 1u);
    EXPECT_EQ(pool.stats().bytesInUse, 0u);
}

// Each size lands in the class of the next multiple of 64: blocks of one class are 64 apart at
// the class's size, and the first size past a boundary starts the next class.
TEST(BlockPoolTest, SizesRoundUpToTheirClass) {
    struct Case {
        std::size_t bytes;
        std::size_t classBytes;
    };
    const Case cases[] = {{0, 64},     {1, 64},       {64, 64},       {65, 128},
                          {128, 128},  {129, 192},    {4095, 4096},   {4096, 4096},
                          {4097, 4160}, {16320, 16320}, {16321, 16384}, {16384, 16384}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        BlockPool pool(TestChunks::source());
        auto* first = static_cast<std::byte*>(pool.allocate(c.bytes));
        auto* second = static_cast<std::byte*>(pool.allocate(c.bytes));
        EXPECT_TRUE(aligned(first));
        EXPECT_EQ(second - first, static_cast<std::ptrdiff_t>(c.classBytes));
        EXPECT_EQ(pool.stats().bytesInUse, 2 * c.classBytes);
        pool.release(first, c.bytes);
        pool.release(second, c.bytes);
    }
}

// A block past the largest class, or one asked for while the source refuses chunks, comes from
// the heap, still aligned, and goes back to the heap (the leak checker sees it freed).
TEST(BlockPoolTest, HeapFallbackBlocksAreReleasedToTheHeap) {
    BlockPool pool(TestChunks::source());
    void* large = pool.allocate(BlockPool::kLargestBlock + 1);
    EXPECT_TRUE(aligned(large));
    EXPECT_FALSE(pool.owns(large));
    EXPECT_EQ(TestChunks::mapped, 0);
    std::memset(large, 1, BlockPool::kLargestBlock + 1);
    pool.release(large, BlockPool::kLargestBlock + 1);

    TestChunks::refuse = true;
    void* refused = pool.allocate(100);
    EXPECT_TRUE(aligned(refused));
    EXPECT_FALSE(pool.owns(refused));
    TestChunks::refuse = false;
    // The source is asked again for the next block.
    void* pooled = pool.allocate(100);
    EXPECT_TRUE(pool.owns(pooled));
    pool.release(refused, 100);
    pool.release(pooled, 100);
    pool.release(nullptr, 100);
    EXPECT_EQ(pool.stats().bytesInUse, 0u);
}

// A chunk that is full moves the pool to a new one; blocks of both are told as the pool's.
TEST(BlockPoolTest, FullChunkStartsAnother) {
    BlockPool pool(TestChunks::source());
    const std::size_t perChunk = BlockPool::kChunkBytes / BlockPool::kLargestBlock;
    std::vector<void*> blocks;
    for (std::size_t i = 0; i <= perChunk; ++i)
        blocks.push_back(pool.allocate(BlockPool::kLargestBlock));
    EXPECT_EQ(pool.stats().chunks, 2u);
    for (void* block : blocks) {
        EXPECT_TRUE(pool.owns(block));
        pool.release(block, BlockPool::kLargestBlock);
    }
    int local = 0;
    EXPECT_FALSE(pool.owns(&local));
}

// The huge-page source itself: aligned chunks that can be written end to end.
TEST(BlockPoolTest, HugePageChunksAreAlignedAndWritable) {
    BlockPool pool(hugePageChunks());
    auto* block = static_cast<std::byte*>(pool.allocate(BlockPool::kLargestBlock));
    ASSERT_TRUE(pool.owns(block));
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % BlockPool::kChunkBytes, 0u);
    std::memset(block, 7, BlockPool::kLargestBlock);
    pool.release(block, BlockPool::kLargestBlock);
}

TEST(BlockPoolThreadsTest, ThreadsAllocateAndFreeAtOnce) {
    BlockPool pool(TestChunks::source());
    constexpr int kThreads = 4;
    constexpr int kRounds = 2000;
    std::atomic<int> overlaps{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&pool, &overlaps, t] {
            std::vector<std::pair<unsigned char*, std::size_t>> held;
            for (int round = 0; round < kRounds; ++round) {
                const std::size_t bytes = 64 + static_cast<std::size_t>((round * 37 + t) % 512);
                auto* block = static_cast<unsigned char*>(pool.allocate(bytes));
                std::memset(block, t + 1, bytes);
                held.emplace_back(block, bytes);
                if (held.size() == 16) {
                    // Another thread writing into one of our blocks shows as a changed byte.
                    for (auto [h, size] : held) {
                        overlaps += h[0] != t + 1 || h[size - 1] != t + 1;
                        pool.release(h, size);
                    }
                    held.clear();
                }
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(overlaps.load(), 0);
    EXPECT_EQ(pool.stats().bytesInUse, 0u);
}

} // namespace
} // namespace tq
