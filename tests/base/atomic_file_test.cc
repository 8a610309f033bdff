// The output file written whole or not at all: several open at once, each
// removed by a signal or a fault that ends the process, and committed
// together so that a failure keeps the earlier files.
#include "base/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "base/ending_signals.h"
#include "testing/program_folder_test.h"

namespace groupsynth {

namespace {

using AtomicFileTest = ProgramFolderTest;

// Recurses until the stack runs out (the limit, never reached, keeps the
// compiler from calling the recursion infinite).
int Overflow(int depth, int limit) {
  volatile char frame[4096];
  frame[0] = static_cast<char>(depth);
  if (depth == limit) return frame[0];
  return Overflow(depth + 1, limit) + frame[0];
}

// In a child process: opens two files in the folder, then ends as `end`
// says; returns how the child ended (a wait status).
int OpenTwoAndEnd(const std::string& folder, int end) {
  const pid_t child = fork();
  if (child == 0) {
    AtomicFile first;
    AtomicFile second;
    std::string error;
    if (!OpenAtomicFile(folder + "/a.txt", first, error) ||
        !OpenAtomicFile(folder + "/b.txt", second, error)) {
      _exit(3);
    }
    if (end == SIGSEGV) {
      // A genuine fault: the stack overflows.
      const rlimit small{256 * 1024, 256 * 1024};
      setrlimit(RLIMIT_STACK, &small);
      _exit(Overflow(0, end << 20));
    }
    raise(end);
    _exit(4);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return status;
}

TEST_F(AtomicFileTest, AnEndingSignalRemovesEveryOpenTemporaryFile) {
  for (const int end : {SIGTERM, SIGINT, SIGHUP, SIGABRT, SIGSEGV}) {
    SCOPED_TRACE(end);
    const int status = OpenTwoAndEnd(folder_, end);
    // A sanitizer may report the overflow and exit instead.
    EXPECT_TRUE(WIFSIGNALED(status) ||
                (end == SIGSEGV && WIFEXITED(status) &&
                 WEXITSTATUS(status) != 0 && WEXITSTATUS(status) != 3))
        << status;
    if (WIFSIGNALED(status)) {
      EXPECT_EQ(WTERMSIG(status), end);
    }
    EXPECT_EQ(ListFolder(folder_), std::vector<std::string>{});
  }
}

TEST_F(AtomicFileTest, FilesCommittedTogetherKeepTheEarlierFilesOnFailure) {
  WriteFile(Path("b.txt"), "earlier\n");
  AtomicFile first;
  AtomicFile second;
  std::string error;
  ASSERT_TRUE(OpenAtomicFile(Path("a"), first, error)) << error;
  ASSERT_TRUE(OpenAtomicFile(Path("b.txt"), second, error)) << error;
  ASSERT_TRUE(WriteAtomicFile(first, "new\n", 4, error)) << error;
  ASSERT_TRUE(WriteAtomicFile(second, "new\n", 4, error)) << error;
  // The first name became a folder with a file in it: it cannot be
  // replaced, so neither file takes its name.
  std::filesystem::create_directory(Path("a"));
  WriteFile(Path("a/kept"), "kept\n");
  AtomicFile* files[] = {&first, &second};
  EXPECT_FALSE(CommitAtomicFiles(files, error));
  EXPECT_EQ(error.rfind("Cannot replace file \"" + Path("a") + "\": ", 0), 0u)
      << error;
  EXPECT_EQ(ReadFile(Path("b.txt")), "earlier\n");
  EXPECT_EQ(ListFolder(folder_), (std::vector<std::string>{"a", "b.txt"}));
  EXPECT_EQ(ListFolder(Path("a")), std::vector<std::string>{"kept"});
}

TEST_F(AtomicFileTest, FilesCommittedTogetherAllTakeTheirNames) {
  WriteFile(Path("b.txt"), "earlier\n");
  AtomicFile first;
  AtomicFile second;
  std::string error;
  ASSERT_TRUE(OpenAtomicFile(Path("a.txt"), first, error)) << error;
  ASSERT_TRUE(OpenAtomicFile(Path("b.txt"), second, error)) << error;
  ASSERT_TRUE(WriteAtomicFile(first, "one\n", 4, error)) << error;
  ASSERT_TRUE(WriteAtomicFile(second, "two\n", 4, error)) << error;
  AtomicFile* files[] = {&first, &second};
  EXPECT_TRUE(CommitAtomicFiles(files, error)) << error;
  EXPECT_EQ(ReadFile(Path("a.txt")), "one\n");
  EXPECT_EQ(ReadFile(Path("b.txt")), "two\n");
  EXPECT_EQ(ListFolder(folder_), (std::vector<std::string>{"a.txt", "b.txt"}));
}

TEST_F(AtomicFileTest, TemporaryFilesBeyondTheSignalSlotsAreRefused) {
  // Every open temporary file holds a slot until it is committed or
  // abandoned; one more than the slots fails cleanly, and a freed slot is
  // used again.
  std::vector<AtomicFile> files(MaxPendingTempFiles);
  std::string error;
  for (std::size_t k = 0; k < files.size(); ++k) {
    ASSERT_TRUE(OpenAtomicFile(Path(std::to_string(k)), files[k], error))
        << error;
  }
  AtomicFile extra;
  EXPECT_FALSE(OpenAtomicFile(Path("extra"), extra, error));
  EXPECT_EQ(error, "Cannot create file \"" + Path("extra") +
                       "\": Too many open files");
  AbandonAtomicFile(files[0]);
  EXPECT_TRUE(OpenAtomicFile(Path("extra"), extra, error)) << error;
  files.clear();
  AbandonAtomicFile(extra);
  EXPECT_EQ(ListFolder(folder_), std::vector<std::string>{});
}

}  // namespace

}  // namespace groupsynth
