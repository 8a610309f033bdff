#include "engine/range_retries.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "generate/draws.h"
#include "generate/jitter.h"
#include "random/draw_cursor.h"
#include "random/draw_producer.h"

namespace groupsynth {

namespace {

// The retries of range rows [0, count) the plain way: every row gone
// through in order, as a part of a run went through them before.
std::int64_t CountRetriesInOrder(const DrawProducer& rows,
                                 const DrawProducer& jitter, std::int64_t count,
                                 std::int32_t D) {
  DrawProducer own = rows;
  DrawProducer walked = jitter;
  std::vector<std::uint16_t> draws(static_cast<std::size_t>(D));
  SkipJitterDraws(walked, 0, count, count, D, [&](std::int64_t, double* x) {
    ProduceDraws(own, draws.data(), draws.size());
    DrawCursor cursor{draws.data()};
    x[0] = DrawEqually(cursor, 1.0, 100.0);
    x[1] = DrawEqually(cursor, 1.0, 100.0);
  });
  const std::uint64_t plain =
      static_cast<std::uint64_t>(count) * static_cast<std::uint64_t>(D);
  return static_cast<std::int64_t>((walked.Position - jitter.Position - plain) /
                                   2);
}

// Blocks on several threads count what the plain walk counts: for counts
// that end inside a block, on a block's and a batch's edge, and long enough
// that rows tie (a tie is about one in 10^7 range rows).
TEST(RangeRetriesTest, BlocksOnThreadsCountWhatTheWalkInOrderCounts) {
  struct Case {
    std::uint32_t Seed;
    std::int32_t D;
    std::int64_t Count;
    int Threads;
  };
  const Case cases[] = {
      {1, 2, 0, 4},
      {1, 2, 1, 4},
      {2, 3, 1000, 1},
      {3, 2, std::int64_t{1} << 20, 2},
      {3, 2, (std::int64_t{1} << 21) + 1, 2},
      {4, 2, 60000000, 3},
      {5, 11, 30000000, 4},
  };
  std::int64_t tied = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Count);
    DrawProducer rows;
    SeedDrawProducer(rows, c.Seed);
    DrawProducer jitter = rows;
    SkipDraws(jitter, static_cast<std::uint64_t>(c.Count) *
                          static_cast<std::uint64_t>(c.D));
    const std::int64_t expected =
        CountRetriesInOrder(rows, jitter, c.Count, c.D);
    EXPECT_EQ(CountRangeRetries(rows, jitter, c.Count, c.D, c.Threads),
              expected);
    tied += expected;
  }
  // The table reaches rows that tie, so the windows are put to use.
  EXPECT_GT(tied, 0);
}

}  // namespace

}  // namespace groupsynth
