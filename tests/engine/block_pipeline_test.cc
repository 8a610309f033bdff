// The ordered block pipeline: blocks come out in order whatever the thread
// count, a consumer can stop it early, and a failure on any thread ends it.
#include "engine/block_pipeline.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace groupsynth {

namespace {

// Carries one block from stage to stage. The first callback stores the block number and the later
// ones read it. Blocks count from 0, so the initial -1 can't pass for a real one.
struct Slot {
  std::int64_t Block = -1;
  std::int64_t Square = 0;
};

TEST(BlockPipelineTest, ConsumesEveryBlockInOrder) {
  for (const int threads : {1, 2, 3, 8}) {
    SCOPED_TRACE(threads);
    std::vector<Slot> slots(CountPipelineSlots(threads));
    std::vector<std::int64_t> seen;
    RunBlockPipeline(
        threads, slots,
        [](Slot& slot, std::int64_t k) {
          slot.Block = k;
          // Returning false at k = 1000 ends the input. That block isn't consumed, although the
          // slot was already given its number, so 0 to 999 are seen.
          return k < 1000;
        },
        [](Slot& slot) { slot.Square = slot.Block * slot.Block; },
        [&](Slot& slot, std::int64_t k) {
          // The number passed in and the one stored in the slot must agree, which shows that the
          // consumer got the slot filled for this very block.
          EXPECT_EQ(slot.Block, k);
          EXPECT_EQ(slot.Square, k * k);
          // The vector has no lock, so this relies on consumer calls never overlapping.
          seen.push_back(k);
          return true;
        });
    ASSERT_EQ(seen.size(), 1000u);
    for (std::int64_t k = 0; k < 1000; ++k) EXPECT_EQ(seen[k], k);
  }
}

TEST(BlockPipelineTest, StopsWhenTheConsumerSaysSo) {
  for (const int threads : {1, 4}) {
    SCOPED_TRACE(threads);
    std::vector<Slot> slots(CountPipelineSlots(threads));
    std::int64_t last = -1;
    RunBlockPipeline(
        threads, slots,
        [](Slot& slot, std::int64_t k) {
          slot.Block = k;
          return true;  // endless: only the consumer ends it
        },
        [](Slot&) {},
        [&](Slot& slot, std::int64_t) {
          last = slot.Block;
          // The consumer returns false at block 57, after recording it. If a later block were
          // still consumed, `last` would be higher.
          return slot.Block < 57;
        });
    EXPECT_EQ(last, 57);
  }
}

TEST(BlockPipelineTest, RethrowsAFailureFromAnyStage) {
  for (const int threads : {1, 3}) {
    for (const int failing : {0, 1, 2}) {
      SCOPED_TRACE(std::to_string(threads) + " threads, stage " +
                   std::to_string(failing));
      std::vector<Slot> slots(CountPipelineSlots(threads));
      // Stage 0 is the filling callback, 1 the work on a slot and 2 the consumer. Only the chosen
      // stage throws, and only at block 20.
      const auto fails = [&](int stage, std::int64_t block) {
        if (stage == failing && block == 20) throw std::runtime_error("boom");
      };
      EXPECT_THROW(RunBlockPipeline(
                       threads, slots,
                       [&](Slot& slot, std::int64_t k) {
                         // This check uses k because the slot doesn't hold the block's number yet.
                         // The filling never returns false, so only the exception can end the run.
                         fails(0, k);
                         slot.Block = k;
                         return true;
                       },
                       [&](Slot& slot) { fails(1, slot.Block); },
                       [&](Slot& slot, std::int64_t) {
                         fails(2, slot.Block);
                         return true;
                       }),
                   std::runtime_error);
    }
  }
}

// Blocks of k % 7 + 1 bytes, each the letter of its block: placed at their
// offsets they spell the blocks in order.
std::string SpellBlocks(std::int64_t count) {
  std::string text;
  // Block 0 gives "a", block 1 "bb" and block 2 "ccc", so SpellBlocks(3) has 6 bytes, which is
  // also the offset of block 3. The size of SpellBlocks(k) thus serves below as the expected
  // offset of block k.
  for (std::int64_t k = 0; k < count; ++k) {
    text.append(static_cast<std::size_t>(k % 7 + 1),
                static_cast<char>('a' + k % 26));
  }
  return text;
}

TEST(PlacedBlockPipelineTest, PlacesEveryBlockAtTheOffsetOfItsPredecessors) {
  const std::string expected = SpellBlocks(2000);
  for (const int threads : {1, 2, 3, 8}) {
    SCOPED_TRACE(threads);
    std::vector<Slot> slots(CountPipelineSlots(threads));
    // The text has its full size before the run, since growing it would move the bytes while
    // threads write to them. No block is spelled with '?', so a byte that was never written shows
    // up in the comparison.
    std::string text(expected.size(), '?');
    const std::uint64_t total = RunPlacedBlockPipeline(
        threads, slots,
        [](Slot& slot, std::int64_t k) {
          slot.Block = k;
          return k < 2000;
        },
        [](Slot& slot) {
          // This callback only reports the block's size. The pipeline adds up the sizes to get the
          // offsets and the total it returns.
          return static_cast<std::uint64_t>(slot.Block % 7 + 1);
        },
        [&](Slot& slot, std::int64_t k, std::uint64_t offset) {
          EXPECT_EQ(slot.Block, k);
          // Disjoint ranges: no two threads touch the same bytes.
          for (std::int64_t i = 0; i < k % 7 + 1; ++i) {
            text[offset + static_cast<std::uint64_t>(i)] =
                static_cast<char>('a' + k % 26);
          }
          return true;
        });
    EXPECT_EQ(total, expected.size());
    EXPECT_EQ(text, expected);
  }
}

TEST(PlacedBlockPipelineTest, ArrangesInOrderAndEndsWhereArrangeSays) {
  for (const int threads : {1, 2, 5}) {
    SCOPED_TRACE(threads);
    std::vector<Slot> slots(CountPipelineSlots(threads));
    std::vector<std::int64_t> arranged;
    // There are counters well beyond block 100, so a block placed after the end shows up as a
    // count other than 0.
    std::vector<int> placed(400, 0);
    std::mutex placing;
    const std::uint64_t total = RunPlacedBlockPipeline(
        threads, slots,
        [](Slot& slot, std::int64_t k) {
          slot.Block = k;
          return true;  // endless: arrange ends it
        },
        [](Slot& slot) {
          return static_cast<std::uint64_t>(slot.Block % 7 + 1);
        },
        [&](Slot& slot, std::int64_t k, std::uint64_t offset) {
          EXPECT_EQ(slot.Block, k);
          EXPECT_EQ(offset, SpellBlocks(k).size());
          // Appending without a lock relies on arrange calls coming one at a time. Placing may
          // happen on several threads at once, so the counters below are guarded by a mutex.
          arranged.push_back(k);
          return k < 100;
        },
        [&](Slot& slot, std::int64_t k, std::uint64_t offset) {
          EXPECT_EQ(offset, SpellBlocks(k).size());
          std::lock_guard<std::mutex> lock(placing);
          if (slot.Block < 400) ++placed[static_cast<std::size_t>(slot.Block)];
          return true;
        });
    // Block 100, for which arrange returned false, is still placed and counted. The total is
    // therefore that of 101 blocks: 14 rounds of 28 bytes plus 1 + 2 + 3, or 398.
    EXPECT_EQ(total, SpellBlocks(101).size());
    ASSERT_EQ(arranged.size(), 101u);
    for (std::int64_t k = 0; k <= 100; ++k) {
      EXPECT_EQ(arranged[static_cast<std::size_t>(k)], k);
      EXPECT_EQ(placed[static_cast<std::size_t>(k)], 1) << k;
    }
    for (std::size_t k = 101; k < placed.size(); ++k)
      EXPECT_EQ(placed[k], 0) << k;
  }
}

TEST(PlacedBlockPipelineTest, StopsWhenABlockCannotBePlacedOrAStageFails) {
  for (const int threads : {1, 4}) {
    SCOPED_TRACE(threads);
    std::vector<Slot> slots(CountPipelineSlots(threads));
    // Both are atomic because the placing callback may run on several threads at the same time.
    std::atomic<int> placedAfterFailure{0};
    std::atomic<bool> failed{false};
    RunPlacedBlockPipeline(
        threads, slots,
        [](Slot& slot, std::int64_t k) {
          slot.Block = k;
          return true;  // endless: only the failure ends it
        },
        [](Slot&) { return std::uint64_t{1}; },
        [&](Slot& slot, std::int64_t, std::uint64_t) {
          // The flag is tested before it is set, so block 300 doesn't count itself among the
          // blocks placed after the failure.
          if (failed) ++placedAfterFailure;
          if (slot.Block == 300) failed = true;
          return slot.Block != 300;
        });
    EXPECT_TRUE(failed);
    // Blocks already on their way may still be placed, but not many.
    EXPECT_LT(placedAfterFailure, 64);

    // The second run reuses the slots that the stopped run left behind; its filling callback sets
    // the block number afresh.
    EXPECT_THROW(RunPlacedBlockPipeline(
                     threads, slots,
                     [](Slot& slot, std::int64_t k) {
                       slot.Block = k;
                       return true;
                     },
                     [](Slot& slot) -> std::uint64_t {
                       if (slot.Block == 50) throw std::runtime_error("boom");
                       return 1;
                     },
                     [](Slot&, std::int64_t, std::uint64_t) { return true; }),
                 std::runtime_error);
  }
}

}  // namespace

}  // namespace groupsynth
