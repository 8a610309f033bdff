// Text from outside (a file name) made safe inside XML and JSON documents.
//
// Both escape what their syntax needs. Bytes that are not well-formed UTF-8,
// and characters that an XML 1.0 document may not hold at all (control
// characters, U+FFFE, U+FFFF), become U+FFFD, the replacement character, so
// the document stays well-formed whatever the name's bytes.
#ifndef GROUPSYNTH_INSPECT_TEXT_ESCAPE_H_
#define GROUPSYNTH_INSPECT_TEXT_ESCAPE_H_

#include <string>
#include <string_view>

namespace groupsynth {

// Appends `text` for use in XML character data or an attribute value:
// & < > " ' as entity references, control characters (tab and line ends
// included) as U+FFFD, format characters (IsFormatCharacter, base/utf8.h) as
// character references such as "&#x202e;".
void AppendXmlEscaped(std::string& out, std::string_view text);

// Appends `text` as a JSON string, quotes included: " and \ escaped,
// control characters as \u00XX, format characters (the line and paragraph
// separators among them, which end lines in JavaScript) as \uXXXX, past
// U+FFFF as a surrogate pair.
void AppendJsonString(std::string& out, std::string_view text);

}  // namespace groupsynth

#endif  // GROUPSYNTH_INSPECT_TEXT_ESCAPE_H_
