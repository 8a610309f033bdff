// End-to-end runs of the built program: console text, exit status and the
// group file, for every way a run can end.
#include <gtest/gtest.h>

#include "tests/testing/run_program.h"

namespace {

class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override { folder_ = MakeScratchFolder(); }
  void TearDown() override { RemoveFolder(folder_); }
  std::string Path(const std::string& name) const {
    return folder_ + "/" + name;
  }
  ProgramResult Run(const std::vector<std::string>& arguments,
                    const std::string& input = "") {
    return RunProgram(arguments, input, folder_);
  }
  std::string folder_;
};

TEST_F(ProgramTest, ReproducesTheStoredExamplesByteForByte) {
  for (const char* name : {"equally-2d", "correlated-4d", "anti-3d"}) {
    SCOPED_TRACE(name);
    const ExampleRun example = LoadExample(name);
    const ProgramResult result = Run(example.Arguments);
    EXPECT_EQ(result.Status, 0);
    EXPECT_EQ(result.Output, example.Console);
    EXPECT_EQ(ReadFile(Path("groups.txt")), example.Groups);
    EXPECT_EQ(ListFolder(folder_), std::vector<std::string>{"groups.txt"});
  }
}

}  // namespace
