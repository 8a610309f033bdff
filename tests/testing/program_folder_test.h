// A test fixture for runs of the built program in a scratch folder of the
// test's own, removed after the test. Fixtures that keep more state derive
// from it and call its SetUp and TearDown from their own.
#ifndef GROUPSYNTH_TESTS_TESTING_PROGRAM_FOLDER_TEST_H_
#define GROUPSYNTH_TESTS_TESTING_PROGRAM_FOLDER_TEST_H_

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/run_program.h"

namespace groupsynth {

class ProgramFolderTest : public ::testing::Test {
 protected:
  void SetUp() override { folder_ = MakeScratchFolder(); }
  void TearDown() override { RemoveFolder(folder_); }
  std::string Path(const std::string& name) const {
    return folder_ + "/" + name;
  }
  // Removes the folder and starts an empty one, for a table of cases that
  // each look at what a run leaves in it.
  void RenewFolder() {
    RemoveFolder(folder_);
    folder_ = MakeScratchFolder();
  }
  // Runs groupsynth with `arguments` in the folder, `input` on its standard
  // input.
  ProgramResult Run(const std::vector<std::string>& arguments,
                    const std::string& input = "") {
    return RunProgram(arguments, input, folder_);
  }
  // Runs groupsynth with `options`, then the values (the four before the
  // file name), then `last` (the file, or the index folder).
  ProgramResult RunWith(std::vector<std::string> options,
                        const std::vector<std::string>& values,
                        const std::string& last) {
    options.insert(options.end(), values.begin(), values.end());
    options.push_back(last);
    return Run(options);
  }
  // A run that failed: status 1, `output` on its console, and exactly
  // `files` left in `folder` (the scratch folder when empty): nothing but
  // what was there before.
  void ExpectFailedRun(const ProgramResult& result, const std::string& output,
                       const std::vector<std::string>& files = {},
                       const std::string& folder = "") {
    EXPECT_EQ(result.Status, 1);
    EXPECT_EQ(result.Output, output);
    EXPECT_EQ(ListFolder(folder.empty() ? folder_ : folder), files);
  }
  std::string folder_;
};

}  // namespace groupsynth

#endif  // GROUPSYNTH_TESTS_TESTING_PROGRAM_FOLDER_TEST_H_
