// The output file written whole or not at all: several open at once, each
// removed by a signal or a fault that ends the process, and committed
// together so that a failure keeps the earlier files.
#include "base/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "base/ending_signals.h"
#include "testing/program_folder_test.h"

namespace groupsynth {

namespace {

// Opens `file` for `name` and writes `text` into it, not yet committed.
::testing::AssertionResult OpenAndWrite(AtomicFile& file,
                                        const std::string& name,
                                        const std::string& text) {
  Status status = OpenAtomicFile(name, file);
  if (status.IsOk()) status = WriteAtomicFile(file, text.data(), text.size());
  if (status.IsOk()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << status.Message();
}

class AtomicFileTest : public ProgramFolderTest {
 protected:
  // Two files to commit together, written and not yet committed: `first`
  // a new file `firstName`, `second` over b.txt, which held "earlier\n".
  ::testing::AssertionResult OpenPair(AtomicFile& first,
                                      const std::string& firstName,
                                      const std::string& firstText,
                                      AtomicFile& second,
                                      const std::string& secondText) {
    WriteFile(Path("b.txt"), "earlier\n");
    ::testing::AssertionResult opened =
        OpenAndWrite(first, Path(firstName), firstText);
    if (!opened) return opened;
    return OpenAndWrite(second, Path("b.txt"), secondText);
  }
};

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
    if (!OpenAtomicFile(folder + "/a.txt", first).IsOk() ||
        !OpenAtomicFile(folder + "/b.txt", second).IsOk()) {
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
  AtomicFile first;
  AtomicFile second;
  ASSERT_TRUE(OpenPair(first, "a", "new\n", second, "new\n"));
  // The first name became a folder with a file in it: it cannot be
  // replaced, so neither file takes its name.
  std::filesystem::create_directory(Path("a"));
  WriteFile(Path("a/kept"), "kept\n");
  AtomicFile* files[] = {&first, &second};
  const Status status = CommitAtomicFiles(files);
  EXPECT_EQ(status.Code(), StatusCode::IoError);
  EXPECT_NE(status.ErrorNumber(), 0);
  EXPECT_EQ(
      status.Message().rfind("Cannot replace file \"" + Path("a") + "\": ", 0),
      0u)
      << status.Message();
  EXPECT_EQ(ReadFile(Path("b.txt")), "earlier\n");
  EXPECT_EQ(ListFolder(folder_), (std::vector<std::string>{"a", "b.txt"}));
  EXPECT_EQ(ListFolder(Path("a")), std::vector<std::string>{"kept"});
}

TEST_F(AtomicFileTest, FilesCommittedTogetherAllTakeTheirNames) {
  AtomicFile first;
  AtomicFile second;
  ASSERT_TRUE(OpenPair(first, "a.txt", "one\n", second, "two\n"));
  AtomicFile* files[] = {&first, &second};
  EXPECT_EQ(CommitAtomicFiles(files).Message(), "");
  EXPECT_EQ(ReadFile(Path("a.txt")), "one\n");
  EXPECT_EQ(ReadFile(Path("b.txt")), "two\n");
  EXPECT_EQ(ListFolder(folder_), (std::vector<std::string>{"a.txt", "b.txt"}));
}

TEST_F(AtomicFileTest, TemporaryFilesBeyondTheSignalSlotsAreRefused) {
  // Every open temporary file holds a slot until it is committed or
  // abandoned; one more than the slots fails cleanly, and a freed slot is
  // used again.
  std::vector<AtomicFile> files(MaxPendingTempFiles);
  for (std::size_t k = 0; k < files.size(); ++k) {
    ASSERT_EQ(OpenAtomicFile(Path(std::to_string(k)), files[k]).Message(), "");
  }
  AtomicFile extra;
  const Status refused = OpenAtomicFile(Path("extra"), extra);
  EXPECT_EQ(refused.Message(), "Cannot create file \"" + Path("extra") +
                                   "\": Too many open files");
  EXPECT_EQ(refused.ErrorNumber(), EMFILE);
  EXPECT_EQ(extra.ErrorNumber(), EMFILE);
  AbandonAtomicFile(files[0]);
  EXPECT_EQ(OpenAtomicFile(Path("extra"), extra).Message(), "");
  files.clear();
  AbandonAtomicFile(extra);
  EXPECT_EQ(ListFolder(folder_), std::vector<std::string>{});
}

}  // namespace

}  // namespace groupsynth
