#include "read/content_hash.h"

#include <algorithm>
#include <cstring>

namespace groupsynth {

namespace {

// The finalizer of MurmurHash3: each step (an xor-shift, a multiplication by
// an odd number) can be undone, so the whole is a bijection.
std::uint64_t Mix(std::uint64_t x) {
  x ^= x >> 33;
  x *= 0xff51afd7ed558ccdULL;
  x ^= x >> 33;
  x *= 0xc4ceb9fe1a85ec53ULL;
  x ^= x >> 33;
  return x;
}

// The word at `bytes`, its first byte lowest, whatever the machine's order.
std::uint64_t LoadWord(const unsigned char* bytes) {
  std::uint64_t word = 0;
  for (int i = 7; i >= 0; --i) word = (word << 8) | bytes[i];
  return word;
}

// Folds one block of HashBlockBytes bytes into the lanes, a word each.
void FoldBlock(std::uint64_t* lanes, const unsigned char* block) {
  for (std::size_t lane = 0; lane < HashLanes; ++lane) {
    lanes[lane] = Mix(lanes[lane] ^ LoadWord(block + 8 * lane));
  }
}

}  // namespace

void AddBytes(ContentHash& hash, const char* bytes, std::size_t size) {
  const auto* at = reinterpret_cast<const unsigned char*>(bytes);
  std::size_t pending = hash.Bytes % HashBlockBytes;
  hash.Bytes += size;
  // Complete a block begun by an earlier call.
  if (pending > 0) {
    const std::size_t take = std::min(size, HashBlockBytes - pending);
    std::memcpy(hash.Pending + pending, at, take);
    at += take;
    size -= take;
    pending += take;
    if (pending < HashBlockBytes) return;
    FoldBlock(hash.Lanes, hash.Pending);
  }
  // The lanes in locals: the bytes may alias `hash`, so the compiler would
  // otherwise store the lanes back after every block.
  std::uint64_t lanes[HashLanes];
  std::memcpy(lanes, hash.Lanes, sizeof lanes);
  for (; size >= HashBlockBytes; size -= HashBlockBytes) {
    FoldBlock(lanes, at);
    at += HashBlockBytes;
  }
  std::memcpy(hash.Lanes, lanes, sizeof lanes);
  std::memcpy(hash.Pending, at, size);
}

std::uint64_t FinishContentHash(const ContentHash& hash) {
  std::uint64_t lanes[HashLanes];
  std::memcpy(lanes, hash.Lanes, sizeof lanes);
  // The last, partial block, padded with zeros.
  const std::size_t pending = hash.Bytes % HashBlockBytes;
  if (pending > 0) {
    unsigned char block[HashBlockBytes] = {};
    std::memcpy(block, hash.Pending, pending);
    FoldBlock(lanes, block);
  }
  std::uint64_t state = lanes[0];
  for (std::size_t lane = 1; lane < HashLanes; ++lane) {
    state = Mix(state ^ lanes[lane]);
  }
  return Mix(state ^ hash.Bytes);
}

}  // namespace groupsynth
