// Well-formed UTF-8, read a character at a time, and the characters that
// change how text around them reads without showing themselves. The one
// reader behind the quoting rule for messages (message_quote.h) and the
// XML and JSON escaping of inspect.
//
// Well-formed is RFC 3629's: no overlong forms, no surrogates (U+D800 to
// U+DFFF), nothing past U+10FFFF.
#ifndef GROUPSYNTH_BASE_UTF8_H_
#define GROUPSYNTH_BASE_UTF8_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace groupsynth {

struct Utf8Character {
  std::size_t Length = 0;  // 1 to 4 bytes; 0: not well-formed UTF-8
  std::uint32_t Code = 0;  // the code point, when Length > 0
};

// The character that begins at text[at]. A byte below 0x80 is a character
// of one byte.
// REQUIRES: at < text.size()
Utf8Character ReadUtf8(std::string_view text, std::size_t at);

// Whether `code` is a format character (Unicode general category Cf: soft
// hyphen, zero-width characters, bidirectional controls such as U+202E, the
// byte order mark U+FEFF, tags) or the line or paragraph separator U+2028,
// U+2029. Such characters are invisible or move the text around them, and
// the separators end lines for some readers.
bool IsFormatCharacter(std::uint32_t code);

}  // namespace groupsynth

#endif  // GROUPSYNTH_BASE_UTF8_H_
