/*
 * Turns engine outputs into draws of 0 to 32767, one output each, with Position counting them;
 * skipping discards one output per draw, so producing or skipping leaves the same state.
 */
#include "generate/draw_producer.h"

void SeedDrawProducer(DrawProducer& producer, std::uint32_t seed) {
  producer.Engine.seed(seed);
  producer.Position = 0;
}

void ProduceDraws(DrawProducer& producer, std::uint16_t* out,
                  std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    out[i] = static_cast<std::uint16_t>(producer.Engine() >> 17);
  }
  producer.Position += count;
}

void SkipDraws(DrawProducer& producer, std::uint64_t count) {
  producer.Engine.discard(count);
  producer.Position += count;
}

void JumpDrawProducer(DrawProducer& producer) {
  SkipDraws(producer, StrideDraws);
}
