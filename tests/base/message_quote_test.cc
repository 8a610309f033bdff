// The one quoting rule of every message: one line whatever the text, and
// different texts always quoted differently.
#include "base/message_quote.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace groupsynth {

namespace {

TEST(MessageQuoteTest, EscapesWhatCouldBreakOrBlurTheMessage) {
  struct Case {
    std::string Text;
    std::string Quoted;
  };
  const Case cases[] = {
      {"", "\"\""},
      {"plain name.txt", "\"plain name.txt\""},
      {"back\\slash", "\"back\\\\slash\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"a\nb\tc\rd", "\"a\\nb\\tc\\rd\""},
      {std::string("nul\0byte", 8), "\"nul\\x00byte\""},
      {"\x01\x1b[31m\x7f", "\"\\x01\\x1b[31m\\x7f\""},
      // Well-formed UTF-8 stays readable: two, three and four bytes.
      {"gr\xc3\xbc\xc3\x9f"
       "e \xe2\x82\xac \xf0\x9f\x99\x82",
       "\"gr\xc3\xbc\xc3\x9f"
       "e \xe2\x82\xac \xf0\x9f\x99\x82\""},
      // Bytes that are no UTF-8: a stray byte, a cut sequence, an overlong
      // form, a surrogate, a code point past U+10FFFF.
      {"\xff\xfe", "\"\\xff\\xfe\""},
      {"end\xc3", "\"end\\xc3\""},
      {"\xe2\x82x", "\"\\xe2\\x82x\""},
      {"\xc0\xaf", "\"\\xc0\\xaf\""},
      {"\xed\xa0\x80", "\"\\xed\\xa0\\x80\""},
      {"\xf4\x90\x80\x80", "\"\\xf4\\x90\\x80\\x80\""},
      // C1 control characters, which some terminals obey, are escaped.
      {"\xc2\x85\xc2\x9b", "\"\\xc2\\x85\\xc2\\x9b\""},
      {"\xc2\xa0", "\"\xc2\xa0\""},  // U+00A0, just past them, is kept
      // Format characters (Unicode category Cf) and the line and paragraph
      // separators, which hide text, reorder it or end the line for some
      // readers, by their code points: a byte order mark, a right-to-left
      // override, U+2028 and U+2029, a soft hyphen, the first and the last
      // (a tag) of the table.
      {"\xef\xbb\xbf"
       "1",
       "\"\\u{feff}1\""},
      {"a\xe2\x80\xaetxt.exe", "\"a\\u{202e}txt.exe\""},
      {"\xe2\x80\xa8\xe2\x80\xa9", "\"\\u{2028}\\u{2029}\""},
      {"soft\xc2\xadhyphen", "\"soft\\u{ad}hyphen\""},
      {"\xf3\xa0\x81\xbf", "\"\\u{e007f}\""},
      // Their neighbours are kept: U+2027, U+202F, U+FEFE, U+E0080.
      {"\xe2\x80\xa7\xe2\x80\xaf\xef\xbb\xbe\xf3\xa0\x82\x80",
       "\"\xe2\x80\xa7\xe2\x80\xaf\xef\xbb\xbe\xf3\xa0\x82\x80\""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(QuoteForMessage(c.Text), c.Quoted) << c.Quoted;
  }
}

TEST(MessageQuoteTest, DifferentTextsGiveDifferentMessages) {
  // Pairs that a rule keeping backslashes or raw bytes would mix up.
  const std::string texts[] = {
      "\n",           "\\n",       "\xff",     "\\xff",           "\"",
      "\\\"",         "\\",        "\\\\",     "\xc3\xa9",        "\\xc3\\xa9",
      "\xc3",         "\xc3\\xa9", "\xc2\x85", "\\xc2\\x85",      "a\"b",
      "a\\\"b",       "\x7f",      "\\x7f",    std::string(1, 0), "\\x00",
      "\xef\xbb\xbf", "\\u{feff}",
  };
  std::set<std::string> quoted;
  for (const std::string& text : texts) quoted.insert(QuoteForMessage(text));
  EXPECT_EQ(quoted.size(), std::size(texts));
  for (const std::string& message : quoted) {
    EXPECT_EQ(message.find('\n'), std::string::npos) << message;
  }
}

TEST(MessageQuoteTest, QuotesANameOnlyWhenTheRuleWouldChangeIt) {
  const struct {
    std::string Text;
    std::string Shown;
  } cases[] = {
      {"plain name.txt", "plain name.txt"},
      {"gr\xc3\xbc\xc3\x9f"
       "e.txt",
       "gr\xc3\xbc\xc3\x9f"
       "e.txt"},
      {"", ""},
      {"a\nb.txt", "\"a\\nb.txt\""},
      {"back\\slash", "\"back\\\\slash\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"\xff.txt", "\"\\xff.txt\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(QuoteWhenNeededForMessage(c.Text), c.Shown) << c.Shown;
  }
}

TEST(MessageQuoteTest, TheStartOfALongTextIsCutAtACharacter) {
  const std::string forty(40, 'x');
  EXPECT_EQ(QuoteStartForMessage(forty, 40), "\"" + forty + "\"");
  EXPECT_EQ(QuoteStartForMessage(forty + "y", 40), "\"" + forty + "\"...");
  // Escapes count the bytes of the text, not of the message.
  std::string tabs;
  for (int i = 0; i < 40; ++i) tabs += "\\t";
  EXPECT_EQ(QuoteStartForMessage(std::string(41, '\t'), 40),
            "\"" + tabs + "\"...");
  // A character that would cross the limit is left out whole.
  const std::string text = std::string(39, 'x') + "\xc3\xa9z";
  EXPECT_EQ(QuoteStartForMessage(text, 40),
            "\"" + std::string(39, 'x') + "\"...");
  EXPECT_EQ(QuoteStartForMessage(text, 41),
            "\"" + std::string(39, 'x') + "\xc3\xa9\"...");
  // A byte that is no UTF-8 is one byte, whatever follows it.
  EXPECT_EQ(QuoteStartForMessage(std::string(39, 'x') + "\xc3\xc3", 40),
            "\"" + std::string(39, 'x') + "\\xc3\"...");
}

}  // namespace

}  // namespace groupsynth
