#include "base/message_quote.h"

namespace groupsynth {

namespace {

constexpr char Hex[] = "0123456789abcdef";

bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// The length of the well-formed UTF-8 character of two or more bytes at
// text[at], or 0 when the bytes there are not one. The second byte's range
// depends on the first: it excludes overlong forms (after E0 and F0),
// surrogates (after ED) and code points past U+10FFFF (after F4).
std::size_t MeasureMultibyte(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  std::size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (text.size() - at < length) return 0;
  const auto second = static_cast<unsigned char>(text[at + 1]);
  if (second < low || second > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (!IsContinuation(static_cast<unsigned char>(text[at + i]))) return 0;
  }
  return length;
}

void AppendHexByte(std::string& out, unsigned char byte) {
  out += "\\x";
  out += Hex[byte >> 4];
  out += Hex[byte & 0xF];
}

// Appends the character at text[at] by the rule and returns its length in
// bytes; appends nothing and returns 0 when it is longer than `room`.
std::size_t AppendQuotedCharacter(std::string& out, std::string_view text,
                                  std::size_t at, std::size_t room) {
  const auto byte = static_cast<unsigned char>(text[at]);
  if (byte < 0x80) {
    switch (byte) {
      case '\\':
        out += "\\\\";
        break;
      case '"':
        out += "\\\"";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        if (byte < 0x20 || byte == 0x7F) {
          AppendHexByte(out, byte);
        } else {
          out += static_cast<char>(byte);
        }
    }
    return 1;
  }
  const std::size_t length = MeasureMultibyte(text, at);
  if (length == 0) {
    AppendHexByte(out, byte);
    return 1;
  }
  if (length > room) return 0;
  // U+0080 to U+009F are C2 80 to C2 9F.
  if (byte == 0xC2 && static_cast<unsigned char>(text[at + 1]) < 0xA0) {
    AppendHexByte(out, byte);
    AppendHexByte(out, static_cast<unsigned char>(text[at + 1]));
  } else {
    out.append(text.substr(at, length));
  }
  return length;
}

}  // namespace

std::string QuoteForMessage(std::string_view text) {
  return QuoteStartForMessage(text, text.size() + 1);
}

std::string QuoteStartForMessage(std::string_view text, std::size_t limit) {
  std::string quoted;
  quoted.reserve(text.size() < limit ? text.size() + 2 : limit + 5);
  quoted += '"';
  std::size_t at = 0;
  while (at < text.size() && at < limit) {
    const std::size_t length =
        AppendQuotedCharacter(quoted, text, at, limit - at);
    if (length == 0) break;
    at += length;
  }
  quoted += '"';
  if (at < text.size()) quoted += "...";
  return quoted;
}

std::string QuoteChangedForMessage(std::string_view text) {
  std::string quoted = QuoteForMessage(text);
  const bool plain = quoted.size() == text.size() + 2 &&
                     quoted.compare(1, text.size(), text) == 0;
  return plain ? std::string(text) : quoted;
}

}  // namespace groupsynth
