/*
 * Runs each failed operation through both the text builder and the Status builder and expects the
 * same line from both, with the code IoError and an errno that is never 0.
 */
#include "base/system_error.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace groupsynth {
namespace {

TEST(SystemErrorTest, NamesTheOperationTheObjectAndTheSystemsReason) {
  struct Case {
    const char* What;
    const char* Object;
    int ErrorNumber;
    int Kept;  // the errno the Status keeps
    std::string Line;
  };
  // The first two reasons are spelled out as the C library words them in English; the last is
  // taken from strerror, so it follows the library's own wording.
  const Case cases[] = {
      {"create", "file \"out/g.txt\"", ENOENT, ENOENT,
       "Cannot create file \"out/g.txt\": No such file or directory"},
      {"read", "the index file \"i\"", EISDIR, EISDIR,
       "Cannot read the index file \"i\": Is a directory"},
      // A call that failed without saying why reads as an input/output
      // error, never as "Success".
      {"write", "the svg to standard output", 0, EIO,
       std::string("Cannot write the svg to standard output: ") +
           std::strerror(EIO)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Line);
    EXPECT_EQ(DescribeSystemError(c.What, c.Object, c.ErrorNumber), c.Line);
    const Status status = SystemError(c.What, c.Object, c.ErrorNumber);
    EXPECT_FALSE(status.IsOk());
    EXPECT_EQ(status.Code(), StatusCode::IoError);
    EXPECT_EQ(status.Message(), c.Line);
    // Differs from the number passed in only for 0, which is kept as EIO.
    EXPECT_EQ(status.ErrorNumber(), c.Kept);
  }
}

}  // namespace
}  // namespace groupsynth
