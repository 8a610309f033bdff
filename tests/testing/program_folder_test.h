// A test fixture for runs of the built program in a scratch folder of the
// test's own, removed after the test.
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
  // Runs groupsynth with `arguments` in the folder.
  ProgramResult Run(const std::vector<std::string>& arguments) {
    return RunProgram(arguments, "", folder_);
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
  std::string folder_;
};

}  // namespace groupsynth

#endif  // GROUPSYNTH_TESTS_TESTING_PROGRAM_FOLDER_TEST_H_
