// A 64-bit hash of a stream of bytes, for telling whether two reads of a file
// saw the same bytes. It is not a cryptographic hash: it catches accidents
// (an edit between two passes), not an adversary.
//
// The bytes are taken as little-endian 64-bit words (the last one padded
// with zeros), dealt in turn to four lanes, so that four independent chains
// keep the processor busy. Each lane folds its words w into its state h by
// h = Mix(h ^ w), where Mix is a bijection on 64-bit numbers
// (multiplications by odd constants and xor-shifts), and the end result
// folds the four states and the byte count the same way. Because each fold
// is a bijection of h for a fixed word, and of the word for a fixed h, two
// streams of the same length that differ in a single word always give
// different hashes; other differences collide with a chance of about 2^-64.
// With the byte count folded in, a stream and the same stream with zero
// bytes appended differ as well.
//
// The value depends only on the bytes, not on how they were split between
// calls to AddBytes.
#ifndef GROUPSYNTH_READ_CONTENT_HASH_H_
#define GROUPSYNTH_READ_CONTENT_HASH_H_

#include <cstddef>
#include <cstdint>

namespace groupsynth {

inline constexpr std::size_t HashLanes = 4;
inline constexpr std::size_t HashBlockBytes = 8 * HashLanes;

struct ContentHash {
  std::uint64_t Lanes[HashLanes] = {};
  std::uint64_t Bytes = 0;  // bytes added so far
  // The last Bytes % HashBlockBytes bytes, not yet folded in.
  unsigned char Pending[HashBlockBytes] = {};
};

void AddBytes(ContentHash& hash, const char* bytes, std::size_t size);

// The hash of every byte added so far; `hash` is left as it is.
std::uint64_t FinishContentHash(const ContentHash& hash);

}  // namespace groupsynth

#endif  // GROUPSYNTH_READ_CONTENT_HASH_H_
