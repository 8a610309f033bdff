/*
 * Quotes text in one pass from left to right: the loop in QuoteStartForMessage hands its position
 * to AppendQuotedCharacter, which appends one character, plain or escaped, and returns how many
 * input bytes it used up. The other two entry points rest on that loop, one with a limit the text
 * cannot reach, the other by comparing the quoted result with the input.
 */
#include "base/message_quote.h"

#include <cstdint>

#include "base/utf8.h"

namespace groupsynth {

namespace {

constexpr char Hex[] = "0123456789abcdef";

void AppendHexByte(std::string& out, unsigned char byte) {
  out += "\\x";
  out += Hex[byte >> 4];
  out += Hex[byte & 0xF];
}

// "\u{HEX}": the code point in lower-case hexadecimal, no leading zeros.
void AppendCodePoint(std::string& out, std::uint32_t code) {
  out += "\\u{";
  // Starts at the sixth hexadecimal digit, enough for U+10FFFF, and moves down to the first
  // nonzero one. For U+202E the shift stops at 12 and the digits 2, 0, 2, e follow; a code of 0
  // would still give one digit.
  int shift = 20;
  while (shift > 0 && (code >> shift) == 0) shift -= 4;
  for (; shift >= 0; shift -= 4) out += Hex[(code >> shift) & 0xF];
  out += '}';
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
  const Utf8Character character = ReadUtf8(text, at);
  // Only this one byte is used up, so the next call tries to read a character from the byte right
  // after it.
  if (character.Length == 0) {
    AppendHexByte(out, byte);
    return 1;
  }
  // Tested before anything is appended, so a cut leaves no half character behind. The one-byte
  // returns above need no test, since the caller's loop keeps `room` at 1 or more.
  if (character.Length > room) return 0;
  // U+0080 to U+009F are C2 80 to C2 9F.
  if (character.Code < 0xA0) {
    AppendHexByte(out, byte);
    AppendHexByte(out, static_cast<unsigned char>(text[at + 1]));
  } else if (IsFormatCharacter(character.Code)) {
    AppendCodePoint(out, character.Code);
  } else {
    out.append(text.substr(at, character.Length));
  }
  return character.Length;
}

}  // namespace

std::string QuoteForMessage(std::string_view text) {
  // One more than the size keeps the limit above 0 for an empty text too.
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

std::string QuoteWhenNeededForMessage(std::string_view text) {
  std::string quoted = QuoteForMessage(text);
  // An empty text counts as plain: its quoted form has 2 bytes, so it comes back empty and without
  // quotes.
  const bool plain = quoted.size() == text.size() + 2 &&
                     quoted.compare(1, text.size(), text) == 0;
  return plain ? std::string(text) : quoted;
}

}  // namespace groupsynth
