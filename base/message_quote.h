// Text from outside (an argument, a file name, a field of a file) quoted for
// a one-line message, so that the message stays one line on any terminal and
// different texts always give different messages.
//
// The rule: the text stands between double quotes. A backslash is written
// "\\" and a double quote "\""; line feed, tab and carriage return are
// written "\n", "\t" and "\r"; every other byte below 0x20, and 0x7f, is
// written "\xHH" (two lower-case hexadecimal digits). Well-formed UTF-8
// (no overlong forms, no surrogates) is kept as it is, so that "grüße" reads
// as typed, except the C1 control characters U+0080 to U+009F, which some
// terminals obey: their two bytes are written "\xc2\xHH", and the format
// characters (IsFormatCharacter, base/utf8.h: a byte order mark, zero-width
// and bidirectional controls, the line and paragraph separators), which would
// hide or reorder text or end the line for some readers: they are written
// "\u{HEX}", the code point in lower-case hexadecimal ("\u{feff}",
// "\u{202e}"). Every byte that is not part of well-formed UTF-8 is written
// "\xHH" as well.
//
// Reading the quoted text back is unambiguous: a backslash always starts an
// escape, every escape stands for exactly one byte or ("\u{...}") one
// character, and every other byte is itself, so the quoted text names
// exactly one original text.
#ifndef GROUPSYNTH_BASE_MESSAGE_QUOTE_H_
#define GROUPSYNTH_BASE_MESSAGE_QUOTE_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace groupsynth {

// `text` quoted by the rule above.
std::string QuoteForMessage(std::string_view text);

// `text` as it is when the rule above would only put it between quotes (a
// plain name, as compilers and other tools write one before ":LINE:"), and
// quoted by the rule otherwise, so that it stays one line and names one text.
std::string QuoteWhenNeededForMessage(std::string_view text);

// The first `limit` bytes of `text` quoted by the rule above, then "..."
// after the closing quote when bytes were left out. The cut does not split a
// well-formed UTF-8 character: one that would cross the limit is left out
// whole. A text of at most `limit` bytes is quoted whole, as above.
// REQUIRES: limit > 0
std::string QuoteStartForMessage(std::string_view text, std::size_t limit);

}  // namespace groupsynth

#endif  // GROUPSYNTH_BASE_MESSAGE_QUOTE_H_
