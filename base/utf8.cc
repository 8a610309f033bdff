#include "base/utf8.h"

#include <algorithm>
#include <iterator>

namespace groupsynth {

namespace {

bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

struct CodeRange {
  std::uint32_t First;
  std::uint32_t Last;
};

// The code points of general category Cf in Unicode 15.0 (170 of them, in
// DerivedGeneralCategory.txt), and the separators U+2028 and U+2029 (Zl,
// Zp), ascending.
constexpr CodeRange FormatRanges[] = {
    {0x00AD, 0x00AD},   {0x0600, 0x0605},   {0x061C, 0x061C},
    {0x06DD, 0x06DD},   {0x070F, 0x070F},   {0x0890, 0x0891},
    {0x08E2, 0x08E2},   {0x180E, 0x180E},   {0x200B, 0x200F},
    {0x2028, 0x202E},   {0x2060, 0x2064},   {0x2066, 0x206F},
    {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},   {0x110BD, 0x110BD},
    {0x110CD, 0x110CD}, {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3},
    {0x1D173, 0x1D17A}, {0xE0001, 0xE0001}, {0xE0020, 0xE007F},
};

}  // namespace

Utf8Character ReadUtf8(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) {
    return static_cast<unsigned char>(text[at + i]);
  };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return Utf8Character{1, lead};
  // The second byte's range depends on the first: it excludes overlong
  // forms (after E0 and F0), surrogates (after ED) and code points past
  // U+10FFFF (after F4).
  std::size_t length = 0;
  std::uint32_t code = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code = lead & 0x0Fu;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code = lead & 0x07u;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return Utf8Character{};
  }
  if (text.size() - at < length) return Utf8Character{};
  if (byte(1) < low || byte(1) > high) return Utf8Character{};
  for (std::size_t i = 1; i < length; ++i) {
    if (!IsContinuation(byte(i))) return Utf8Character{};
    code = (code << 6) | (byte(i) & 0x3Fu);
  }
  return Utf8Character{length, code};
}

bool IsFormatCharacter(std::uint32_t code) {
  // The first range that does not end before `code`.
  const CodeRange* range = std::lower_bound(
      std::begin(FormatRanges), std::end(FormatRanges), code,
      [](const CodeRange& r, std::uint32_t c) { return r.Last < c; });
  return range != std::end(FormatRanges) && range->First <= code;
}

}  // namespace groupsynth
