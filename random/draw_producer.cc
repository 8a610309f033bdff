/*
 * Moves the engine and Position by the same count, so that Position stays true to the sequence.
 */
#include "random/draw_producer.h"

#include "random/engine_jump.h"

namespace groupsynth {

void SeedDrawProducer(DrawProducer& producer, std::uint32_t seed) {
  SeedFastEngine(producer.Engine, seed);
  // Counts from the seed, unlike Engine.Position, which is an index into the block.
  producer.Position = 0;
}

void ProduceDraws(DrawProducer& producer, std::uint16_t* out,
                  std::size_t count) {
  FillDraws(producer.Engine, out, count);
  producer.Position += count;
}

void SkipDraws(DrawProducer& producer, std::uint64_t count) {
  DiscardDraws(producer.Engine, count);
  producer.Position += count;
}

}  // namespace groupsynth
