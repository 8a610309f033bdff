#include "inspect/text_escape.h"

#include <cstddef>
#include <cstdint>

#include "base/utf8.h"

namespace groupsynth {

namespace {

constexpr std::string_view Replacement = "\xEF\xBF\xBD";  // U+FFFD

constexpr char Hex[] = "0123456789abcdef";

// `code` in lower-case hexadecimal, at least four digits.
void AppendHex(std::string& out, std::uint32_t code) {
  // Six digits cover every code point up to U+10FFFF; leading zeros are dropped until four digits
  // remain, so 0x9 gives 0009 and 0xE0001 gives e0001.
  int shift = 20;
  while (shift > 12 && (code >> shift) == 0) shift -= 4;
  for (; shift >= 0; shift -= 4) out += Hex[(code >> shift) & 15];
}

}  // namespace

void AppendXmlEscaped(std::string& out, std::string_view text) {
  std::size_t at = 0;
  while (at < text.size()) {
    const Utf8Character character = ReadUtf8(text, at);
    const std::size_t length = character.Length;
    const std::uint32_t code = character.Code;
    if (length == 0) {
      out += Replacement;
      // One byte only, so that decoding resumes at the very next byte and a good character after a
      // bad one survives.
      ++at;
      continue;
    }
    switch (code) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&apos;";
        break;
      default:
        if (code < 0x20 || code == 0x7F || code == 0xFFFE || code == 0xFFFF) {
          out += Replacement;
        } else if (IsFormatCharacter(code)) {
          // A reference, the same character to an XML reader, visible to
          // one who reads the file's text.
          out += "&#x";
          AppendHex(out, code);
          out += ';';
        } else {
          out.append(text.substr(at, length));
        }
    }
    at += length;
  }
}

void AppendJsonString(std::string& out, std::string_view text) {
  out += '"';
  std::size_t at = 0;
  while (at < text.size()) {
    const Utf8Character character = ReadUtf8(text, at);
    const std::size_t length = character.Length;
    std::uint32_t code = character.Code;
    if (length == 0) {
      out += Replacement;
      ++at;
      continue;
    }
    if (code == '"' || code == '\\') {
      out += '\\';
      out += static_cast<char>(code);
    } else if (code < 0x20 || IsFormatCharacter(code)) {
      // Past U+FFFF as a pair of surrogates, as JSON writes them.
      if (code > 0xFFFF) {
        out += "\\u";
        // U+E0001 gives db40 here; code then becomes the low half, dc01, which the shared lines
        // below write.
        AppendHex(out, 0xD800 + ((code - 0x10000) >> 10));
        code = 0xDC00 + ((code - 0x10000) & 0x3FF);
      }
      out += "\\u";
      AppendHex(out, code);
    } else {
      out.append(text.substr(at, length));
    }
    at += length;
  }
  out += '"';
}

}  // namespace groupsynth
