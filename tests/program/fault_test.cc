// Faults injected into whole runs of the built program: a full disk,
// folders and files the run may not write, symbolic links, signals in the
// middle of a run, and a console that cannot be written. Whatever happens,
// a failed run must say so with a non-zero status and leave the folder as it
// was: no partial group file, no temporary file, an earlier file intact.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <thread>

#include "base/compression.h"
#include "testing/program_folder_test.h"
#include "testing/run_program.h"

namespace groupsynth {

namespace {

namespace fs = std::filesystem;

constexpr const char* Earlier = "an earlier file\n";

class FaultTest : public ProgramFolderTest {
 protected:
  void TearDown() override {
    if (!mounted_.empty()) umount2(mounted_.c_str(), MNT_DETACH);
    ProgramFolderTest::TearDown();
  }
  ProgramResult Run(const std::vector<std::string>& arguments,
                    ProgramOptions options = {}) {
    options.Folder = folder_;
    return RunProgramWith(arguments, options);
  }
  // The group file that a run with `arguments` writes when nothing goes
  // wrong, made in a folder of its own.
  std::string ReferenceGroups(std::vector<std::string> arguments) {
    const std::string other = MakeScratchFolder();
    arguments.back() = "reference.txt";
    const ProgramResult result = RunProgram(arguments, "", other);
    EXPECT_EQ(result.Status, 0) << result.Output;
    const std::string groups = ReadFile(other + "/reference.txt");
    RemoveFolder(other);
    return groups;
  }
  std::string mounted_;
};

// --- disk full -------------------------------------------------------------

TEST_F(FaultTest, AFullFileSystemFailsTheRunAndKeepsTheEarlierFile) {
  const std::string small = Path("small");
  fs::create_directory(small);
  if (mount("tmpfs", small.c_str(), "tmpfs", MS_NOSUID | MS_NODEV,
            "size=256k") != 0) {
    GTEST_SKIP() << "cannot mount a small tmpfs here (needs root and the "
                    "right to mount): "
                 << std::strerror(errno);
  }
  mounted_ = small;
  // About 3.5 MB of rows for 256 KiB of room. Plain, the most the file can
  // take is known and the run is refused before it starts; compressed, its
  // size is not, and the write fails when the room runs out (about 1 MB of
  // zstd frames).
  struct Case {
    std::vector<std::string> Extra;
    std::string Output;  // its start
  };
  std::vector<Case> cases = {
      {{},
       "Not enough room for the group file \"small/groups.txt\": it may take "
       "up to 5500000 bytes, and its file system has "}};
  if (CompressionBuiltIn(Compression::Zstd)) {
    cases.push_back({{"--compress", "zstd"},
                     "Cannot write group file \"small/groups.txt\": No space "
                     "left on device\n"});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Output);
    WriteFile(small + "/groups.txt", Earlier);
    std::vector<std::string> arguments = {
        "--seed", "5", "3", "100000", "0.2", "C", "small/groups.txt"};
    arguments.insert(arguments.begin(), c.Extra.begin(), c.Extra.end());
    const ProgramResult result = Run(arguments);
    EXPECT_EQ(result.Status, 1);
    EXPECT_EQ(result.Output.substr(0, c.Output.size()), c.Output);
    EXPECT_EQ(result.Output.find('\n'), result.Output.size() - 1);
    EXPECT_EQ(ListFolder(small), std::vector<std::string>{"groups.txt"});
    EXPECT_EQ(ReadFile(small + "/groups.txt"), Earlier);
  }
}

// --- folders and files the run may not write --------------------------------

TEST_F(FaultTest, NamesThatCannotBeWrittenFailAndChangeNothing) {
  const bool root = geteuid() == 0;
  fs::create_directory(Path("locked"));
  WriteFile(Path("locked/existing.txt"), Earlier);
  WriteFile(Path("readonly.txt"), Earlier);
  fs::create_directory(Path("folder"));
  if (root) {
    // The scratch folder and what is in it belong to the unprivileged user,
    // as a user's own files would.
    for (const char* name :
         {"", "/locked", "/locked/existing.txt", "/readonly.txt", "/folder"}) {
      ASSERT_EQ(chown((folder_ + name).c_str(), UnprivilegedId, UnprivilegedId),
                0);
    }
  }
  ASSERT_EQ(chmod(Path("locked").c_str(), 0555), 0);
  ASSERT_EQ(chmod(Path("readonly.txt").c_str(), 0444), 0);
  ProgramOptions unprivileged;
  unprivileged.Unprivileged = true;
  if (root) {
    const ProgramResult probe = Run({"--version"}, unprivileged);
    if (probe.Status != 0) {
      GTEST_SKIP() << "the built program cannot be run as user "
                   << UnprivilegedId << " here (status " << probe.Status
                   << "), and as root permissions do not apply";
    }
  }
  const std::vector<std::string> before = ListFolder(folder_);

  struct Case {
    std::string Name;
    std::string Output;
  };
  const Case cases[] = {
      {"missing/groups.txt",
       "Cannot create group file \"missing/groups.txt\": No such file or "
       "directory\n"},
      {"locked/groups.txt",
       "Cannot create group file \"locked/groups.txt\": Permission denied\n"},
      // Writable itself, but it cannot be replaced in a locked folder; it is
      // not truncated and written in place either.
      {"locked/existing.txt",
       "Cannot create group file \"locked/existing.txt\": Permission "
       "denied\n"},
      {"readonly.txt",
       "Cannot open group file \"readonly.txt\": Permission denied\n"},
      {"folder", "Cannot create group file \"folder\": Is a directory\n"},
      {"folder/", "Cannot create group file \"folder/\": Is a directory\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const ProgramResult result =
        Run({"--seed", "3", "2", "50", "0.5", "A", c.Name}, unprivileged);
    EXPECT_EQ(result.Status, 1);
    EXPECT_EQ(result.Output, c.Output);
    EXPECT_EQ(ListFolder(folder_), before);
    EXPECT_EQ(ListFolder(Path("locked")),
              std::vector<std::string>{"existing.txt"});
    EXPECT_TRUE(ListFolder(Path("folder")).empty());
    EXPECT_EQ(ReadFile(Path("readonly.txt")), Earlier);
    EXPECT_EQ(ReadFile(Path("locked/existing.txt")), Earlier);
  }
  struct stat info {};
  ASSERT_EQ(stat(Path("readonly.txt").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0444u);
}

// --- symbolic links ---------------------------------------------------------

TEST_F(FaultTest, SymbolicLinksAreFollowedToTheFileTheyName) {
  fs::create_directory(Path("data"));
  const std::vector<std::string> arguments = {"--seed", "11", "3",   "20",
                                              "0.3",    "C",  "link"};
  const std::string groups = ReferenceGroups(arguments);
  struct Case {
    std::string Link;    // the link's content
    std::string Target;  // the file it ends at, relative to the folder
    bool TargetExists;
  };
  const Case cases[] = {
      {"data/real.txt", "data/real.txt", true},
      {Path("data/real.txt"), "data/real.txt", true},  // absolute
      {"data/new.txt", "data/new.txt", false},         // dangling
      {"second", "data/real.txt", true},               // a chain of two links
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Link);
    fs::remove(Path("data/new.txt"));
    fs::remove(Path("second"));
    fs::create_symlink("data/real.txt", Path("second"));
    WriteFile(Path("data/real.txt"), Earlier);
    fs::remove(Path("link"));
    fs::create_symlink(c.Link, Path("link"));
    if (c.TargetExists) {
      ASSERT_EQ(ReadFile(Path(c.Target)), Earlier);
    }

    const ProgramResult result = Run(arguments);
    EXPECT_EQ(result.Status, 0) << result.Output;
    EXPECT_EQ(ReadFile(Path(c.Target)), groups);
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(Path("link"))));
    EXPECT_EQ(fs::read_symlink(Path("link")).string(), c.Link);
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(Path("second"))));
    EXPECT_FALSE(fs::is_symlink(fs::symlink_status(Path(c.Target))));
    const std::vector<std::string> data =
        c.TargetExists ? std::vector<std::string>{"real.txt"}
                       : std::vector<std::string>{"new.txt", "real.txt"};
    EXPECT_EQ(ListFolder(Path("data")), data);
  }
}

TEST_F(FaultTest, ALoopOfLinksFailsTheRun) {
  fs::create_symlink("loop-b", Path("loop-a"));
  fs::create_symlink("loop-a", Path("loop-b"));
  const ProgramResult result =
      Run({"--seed", "1", "2", "5", "0", "C", "loop-a"});
  ExpectFailedRun(result,
                  "Cannot create group file \"loop-a\": Too many levels of "
                  "symbolic links\n",
                  {"loop-a", "loop-b"});
}

// --- signals in the middle of a run
// -------------------------------------------

// The temporary file of a run writing groups.txt in `folder`, or "".
std::string FindTempFile(const std::string& folder) {
  for (const std::string& name : ListFolder(folder)) {
    if (name.rfind(".groups.txt.tmp-", 0) == 0) return folder + "/" + name;
  }
  return "";
}

TEST_F(FaultTest, ASignalEndsTheRunWithoutLeavingAFileBehind) {
  struct Case {
    int Signal;
    bool WhileWriting;  // wait for the first written bytes, else signal as
                        // soon as the temporary file exists (generating)
  };
  // Every signal whose default action ends the process, not only the three
  // a terminal sends.
  const Case cases[] = {
      {SIGINT, false}, {SIGINT, true},    {SIGTERM, false},  {SIGTERM, true},
      {SIGHUP, true},  {SIGQUIT, true},   {SIGUSR1, true},   {SIGUSR2, false},
      {SIGALRM, true}, {SIGVTALRM, true}, {SIGPROF, true},   {SIGXCPU, true},
      {SIGABRT, true}, {SIGRTMIN, true},  {SIGRTMAX, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "signal " << c.Signal
                 << (c.WhileWriting ? " while writing" : " while generating"));
    WriteFile(Path("groups.txt"), Earlier);
    ProgramOptions options;
    options.Folder = folder_;
    // SIGQUIT and the like would leave a core file in the folder.
    options.LimitResource = RLIMIT_CORE;
    options.Limit = 0;
    // Two million rows of eight columns: several seconds of work, so the run
    // is still going when the signal comes.
    StartedProgram program = StartProgram(
        {"--seed", "1", "8", "2000000", "0.5", "E", "groups.txt"}, options);
    ASSERT_GT(program.Pid, 0);
    bool sent = false;
    for (int waited = 0; waited < 60000 && !sent; ++waited) {
      const std::string temp = FindTempFile(folder_);
      std::error_code ignored;
      if (!temp.empty() &&
          (!c.WhileWriting || fs::file_size(temp, ignored) > 0)) {
        sent = kill(program.Pid, c.Signal) == 0;
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    }
    if (!sent) kill(program.Pid, SIGKILL);
    const ProgramResult result = FinishProgram(program);
    ASSERT_TRUE(sent) << "the run never showed its temporary file";
    // Ended by the signal itself: the run did not go on to completion.
    EXPECT_EQ(result.Status, 128 + c.Signal) << result.Output;
    EXPECT_EQ(ListFolder(folder_), std::vector<std::string>{"groups.txt"});
    EXPECT_EQ(ReadFile(Path("groups.txt")), Earlier);
  }
}

TEST_F(FaultTest, ASignalIgnoredAtStartStaysIgnored) {
  const std::vector<std::string> arguments = {
      "--seed", "1", "8", "600000", "0.5", "E", "groups.txt"};
  const std::string groups = ReferenceGroups(arguments);
  // As nohup leaves SIGHUP, and a background shell SIGINT and SIGQUIT.
  for (const int signal : {SIGHUP, SIGINT, SIGQUIT}) {
    SCOPED_TRACE(signal);
    ProgramOptions options;
    options.Folder = folder_;
    options.IgnoredSignals = {signal};
    StartedProgram program = StartProgram(arguments, options);
    ASSERT_GT(program.Pid, 0);
    bool sent = false;
    for (int waited = 0; waited < 60000 && !sent; ++waited) {
      if (!FindTempFile(folder_).empty()) {
        sent = kill(program.Pid, signal) == 0;
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    }
    const ProgramResult result = FinishProgram(program);
    EXPECT_TRUE(sent) << "the run never showed its temporary file";
    EXPECT_EQ(result.Status, 0) << result.Output;
    EXPECT_EQ(ReadFile(Path("groups.txt")), groups);
    EXPECT_EQ(ListFolder(folder_), std::vector<std::string>{"groups.txt"});
  }
}

// --- limits -----------------------------------------------------------------

// `command` run by bash in the scratch folder, the program as $G.
ProgramResult RunInFolder(const std::string& folder,
                          const std::string& command) {
  return RunShell("cd '" + folder + "' && G='" GROUPSYNTH_BINARY "' && " +
                  command);
}

TEST_F(FaultTest, TheFileSizeLimitFailsTheRunWithAMessage) {
  // SIGXFSZ is left at its default here, as a shell's ulimit leaves it.
  const ProgramResult result = RunInFolder(
      folder_, "ulimit -f 100 && exec $G --seed 1 3 100000 0.1 E keep.txt");
  ExpectFailedRun(result,
                  "Inside GenerateDataEqually, Dimensions is 4\n"
                  "Cannot write group file \"keep.txt\": File too large\n");
}

TEST_F(FaultTest, AStackOverflowRemovesTheTemporaryFile) {
  // A stack of 32 KiB overflows while the file is open; the fault ends the
  // run as SIGSEGV would, after the temporary file is removed.
  fs::create_directory(Path("out"));
  WriteFile(Path("out/e.txt"), Earlier);
  const ProgramResult result = RunInFolder(
      folder_, "ulimit -s 32 && exec $G --seed 1 2 10 0 C out/e.txt");
  // Should the run ever fit such a stack, it must complete instead.
  EXPECT_EQ(ListFolder(Path("out")), std::vector<std::string>{"e.txt"});
  if (result.Status == 0) {
    EXPECT_EQ(ReadFile(Path("out/e.txt")),
              ReferenceGroups({"--seed", "1", "2", "10", "0", "C", "x"}));
  } else {
    EXPECT_EQ(ReadFile(Path("out/e.txt")), Earlier);
  }
}

TEST_F(FaultTest, ALongAbsoluteNameIsWrittenWhole) {
  // Folders of 200 bytes down to an absolute name of 4,085 bytes, whose
  // temporary name beside it would not fit the system's path limit.
  std::string folder = folder_;
  while (folder.size() < 4085 - 260) {
    folder += "/" + std::string(200, 'd');
  }
  fs::create_directories(folder);
  const std::string name =
      folder + "/" + std::string(4085 - folder.size() - 1, 'f');
  ASSERT_EQ(name.size(), 4085u);
  const ProgramResult result =
      RunProgram({"--seed", "1", "2", "10", "0", "C", name}, "", folder_);
  EXPECT_EQ(result.Status, 0) << result.Output;
  EXPECT_EQ(ListFolder(folder),
            std::vector<std::string>{fs::path(name).filename().string()});
  EXPECT_EQ(ReadFile(name),
            ReferenceGroups({"--seed", "1", "2", "10", "0", "C", "x"}));
}

// --- inputs and outputs that are one stream ---------------------------------

TEST_F(FaultTest, AnOutputThatIsAnInputOrAnotherOutputIsRefused) {
  const ProgramResult made =
      Run({"--seed", "1", "3", "1000", "0.1", "A", "g.txt"});
  ASSERT_EQ(made.Status, 0) << made.Output;
  const std::string groups = ReadFile(Path("g.txt"));
  ASSERT_EQ(RunInFolder(folder_,
                        "mkdir sub idx && $G index --seed 1 --slice "
                        "1/1 2 100 0 C idx")
                .Status,
            0);
  struct Case {
    std::string Command;
    std::string Output;  // on standard output
    std::string Errors;
  };
  const std::string index = "$G --seed 1 --index idx 2 100 0 C ";
  const Case cases[] = {
      // The input as standard input, the output as standard output or a
      // descriptor of the shell.
      {"$G convert - g.txt --format csv < g.txt",
       "OUT \"g.txt\" names the input file; choose another name\n", ""},
      {"$G convert g.txt - --format csv >> g.txt", "",
       "OUT -: standard output is the input file; send it elsewhere\n"},
      {"$G convert g.txt /dev/fd/5 --format npy 5>> g.txt",
       "OUT \"/dev/fd/5\" names the input file; choose another name\n", ""},
      {"ln -s g.txt link.txt && $G convert - link.txt --format csv < g.txt",
       "OUT \"link.txt\" names the input file; choose another name\n", ""},
      {"$G inspect g.txt --skyline-out - 1<>g.txt", "",
       "--skyline-out -: standard output is the inspected file; send it "
       "elsewhere\n"},
      {"$G inspect g.txt --skyline-out - >> g.txt", "",
       "--skyline-out -: standard output is the inspected file; send it "
       "elsewhere\n"},
      {"$G inspect - --svg - < g.txt >> g.txt", "",
       "--svg -: standard output is the inspected file; send it elsewhere\n"},
      // Two spellings of one new name, and a dangling link to it.
      {"$G inspect g.txt --svg a.svg --skyline-out ./a.svg",
       "--skyline-out \"./a.svg\" names the --svg file; choose another "
       "name\n",
       ""},
      {"$G inspect g.txt --svg sub/../a.svg --skyline-out a.svg",
       "--skyline-out \"a.svg\" names the --svg file; choose another name\n",
       ""},
      {"ln -s a.svg link.svg && $G inspect g.txt --svg a.svg --skyline-out "
       "link.svg",
       "--skyline-out \"link.svg\" names the --svg file; choose another "
       "name\n",
       ""},
      {"$G inspect g.txt --svg - --skyline-out /dev/stdout > s.txt", "",
       "--svg - and --skyline-out \"/dev/stdout\" both ask for standard "
       "output; send one elsewhere\n"},
      // A run that would write over a slice of the index it reads.
      {index + "idx/slice-1-of-1.gsi",
       "\"idx/slice-1-of-1.gsi\" names a file of the index \"idx\"; choose "
       "another name\n",
       ""},
      {index + "sub/../idx/slice-1-of-1.gsi",
       "\"sub/../idx/slice-1-of-1.gsi\" names a file of the index \"idx\"; "
       "choose another name\n",
       ""},
      {index + "- >> idx/slice-1-of-1.gsi", "",
       "-: standard output is a file of the index \"idx\"; send it "
       "elsewhere\n"},
  };
  const std::string slice = ReadFile(Path("idx/slice-1-of-1.gsi"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Command);
    const ProgramResult result = RunInFolder(folder_, c.Command);
    EXPECT_EQ(result.Status, 2);
    EXPECT_EQ(result.Output, c.Output);
    EXPECT_EQ(result.Errors, c.Errors);
    EXPECT_EQ(ReadFile(Path("g.txt")), groups);
    EXPECT_EQ(ReadFile(Path("idx/slice-1-of-1.gsi")), slice);
    EXPECT_FALSE(fs::exists(Path("a.svg")));
    RunInFolder(folder_, "rm -f link.txt link.svg s.txt");
  }
}

TEST_F(FaultTest, TheDialogueDoesNotWriteOverTheAnswersItReads) {
  const std::string answers = "2\n10\n0\nC\nanswers.txt\n";
  WriteFile(Path("answers.txt"), answers);
  const ProgramResult result =
      RunInFolder(folder_, "$G --seed 1 < answers.txt");
  EXPECT_EQ(result.Status, 2);
  const std::string refusal =
      "\"answers.txt\" names the dialogue's standard input; choose another "
      "name\n";
  ASSERT_GE(result.Output.size(), refusal.size());
  EXPECT_EQ(result.Output.substr(result.Output.size() - refusal.size()),
            refusal);
  EXPECT_EQ(ReadFile(Path("answers.txt")), answers);
  EXPECT_EQ(ListFolder(folder_), std::vector<std::string>{"answers.txt"});
}

TEST_F(FaultTest, StreamsThatOnlyLookAlikeAreNotRefused) {
  ASSERT_EQ(Run({"--seed", "1", "3", "100", "0.1", "A", "g.txt"}).Status, 0);
  const std::string run = "$G --seed 1 2 100 0 C ";
  // A copy of the file, a terminal-like device used both ways, and names
  // of different new files.
  for (const std::string& command : {
           std::string("cp g.txt h.txt && $G convert g.txt h.txt --format csv"),
           std::string("$G convert - out.csv --format csv < g.txt"),
           std::string("$G inspect - --skyline-out - < g.txt > s.txt"),
           std::string("$G inspect g.txt --svg a.svg --skyline-out b.txt"),
           std::string("$G convert /dev/null /dev/null --format csv || "
                       "test $? = 1"),
           std::string("mkdir -p idx && $G index --seed 1 --slice 1/1 2 100 0 "
                       "C idx && " +
                       run + "--index idx idx/part.txt"),
       }) {
    SCOPED_TRACE(command);
    const ProgramResult result = RunInFolder(folder_, command);
    EXPECT_EQ(result.Status, 0) << result.Output << result.Errors;
  }
}

TEST_F(FaultTest, AFailedOutputKeepsEveryEarlierFile) {
  ASSERT_EQ(Run({"--seed", "1", "3", "100", "0.1", "A", "g.txt"}).Status, 0);
  struct Case {
    std::vector<std::string> Arguments;
    std::string Kept;  // the earlier file that must stay as it was
    std::string Output;
  };
  const Case cases[] = {
      {{"inspect", "g.txt", "--svg", "a.svg", "--skyline-out", "/dev/full"},
       "a.svg",
       "Cannot write skyline file \"/dev/full\": No space left on device\n"},
      {{"inspect", "g.txt", "--svg", "/dev/full", "--skyline-out", "s.txt"},
       "s.txt",
       "Cannot write SVG file \"/dev/full\": No space left on device\n"},
      {{"inspect", "g.txt", "--svg", "a.svg", "--skyline-out", "no/s.txt"},
       "a.svg",
       "Cannot create skyline file \"no/s.txt\": No such file or "
       "directory\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Kept);
    WriteFile(Path(c.Kept), Earlier);
    const ProgramResult result = Run(c.Arguments);
    EXPECT_EQ(result.Status, 1);
    EXPECT_EQ(result.Output, c.Output);
    EXPECT_EQ(ReadFile(Path(c.Kept)), Earlier);
    std::vector<std::string> expected = {c.Kept, "g.txt"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(ListFolder(folder_), expected);
    fs::remove(Path(c.Kept));
  }
}

// --- names that denote an open descriptor ------------------------------------

TEST_F(FaultTest, DescriptorNamesAreWrittenThroughTheirDescriptor) {
  const std::string groups =
      ReferenceGroups({"--seed", "1", "2", "3", "0.1", "E", "x"});
  const std::string messages =
      "Inside GenerateDataEqually, Dimensions is 3generation complete\n";
  const std::string run = "$G --seed 1 2 3 0.1 E ";
  struct Case {
    std::string Command;  // leaves the rows in out.txt
    std::string Output;   // on the program's standard output
    std::string Errors;
  };
  const Case cases[] = {
      // The shell's file is appended to, never replaced.
      {"echo header > out.txt && " + run + "/dev/stdout >> out.txt", "",
       messages},
      {"echo header > out.txt && " + run + "/dev/fd/1 >> out.txt", "",
       messages},
      {"echo header > out.txt && " + run + "- >> out.txt", "", messages},
      {"echo header > out.txt && " + run + "/dev/fd/5 5>> out.txt", messages,
       ""},
      // Pipes, which have no name to replace.
      {run + "/dev/stdout | cat > out.txt", "", messages},
      {run + "/proc/self/fd/1 | cat > out.txt", "", messages},
      {"(" + run + "/dev/fd/3 3>&1 >&4 | cat > out.txt) 4>&1", messages, ""},
      {run + "/dev/stderr 2> out.txt", messages, ""},
      {run + "/dev//fd/./1 > out.txt", "", messages},
      {"ln -s /dev/stdout link && " + run + "link > out.txt && rm link", "",
       messages},
      {run + ">(cat > out.txt); wait", messages, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Command);
    fs::remove(Path("out.txt"));
    const ProgramResult result = RunInFolder(folder_, c.Command);
    EXPECT_EQ(result.Status, 0) << result.Errors;
    EXPECT_EQ(result.Output, c.Output);
    EXPECT_EQ(result.Errors, c.Errors);
    const bool appended = c.Command.rfind("echo header", 0) == 0;
    EXPECT_EQ(ReadFile(Path("out.txt")), (appended ? "header\n" : "") + groups);
    EXPECT_EQ(ListFolder(folder_), std::vector<std::string>{"out.txt"});
  }
}

TEST_F(FaultTest, DescriptorNamesThatCannotBeWrittenFail) {
  struct Case {
    std::string Command;
    int Status;
    std::string Output;
  };
  const Case cases[] = {
      {"$G --seed 1 2 3 0.1 E /dev/fd/9", 1,
       "Cannot open group file \"/dev/fd/9\": Bad file descriptor\n"},
      {"$G --seed 1 2 3 0.1 E /dev/stdin < /dev/null", 1,
       "Cannot open group file \"/dev/stdin\": Bad file descriptor\n"},
      // A named pipe whose reader quits early.
      {"mkfifo ff && (head -c 1000 ff > /dev/null &) && "
       "$G --seed 1 3 1000000 0.1 C ff; s=$?; rm ff; exit $s",
       1, "Cannot write group file \"ff\": Broken pipe\n"},
      // Standard output read by head: a quiet end, as documented.
      {"$G --seed 1 3 1000000 0.1 C - | head -c 1000 > /dev/null; "
       "exit ${PIPESTATUS[0]}",
       1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Command);
    const ProgramResult result = RunInFolder(folder_, c.Command);
    EXPECT_EQ(result.Status, c.Status);
    EXPECT_EQ(result.Output, c.Output);
    EXPECT_EQ(result.Errors, "");
    EXPECT_TRUE(ListFolder(folder_).empty());
  }
}

TEST_F(FaultTest, RowsOnStandardOutputWithStandardErrorClosedFail) {
  const std::string groups =
      ReferenceGroups({"--seed", "4", "3", "30", "0.2", "E", "x"});
  // No message can be shown, so the run cannot say it is complete.
  const ProgramResult result =
      RunInFolder(folder_, "$G --seed 4 3 30 0.2 E - 2>&-");
  ExpectFailedRun(result, groups);
}

// With descriptor 1 closed at start, rows meant for standard output must
// not vanish into the stand-in the program puts there under a "generation
// complete": a missing descriptor is a file that cannot be opened, as
// /dev/fd/9 is.
TEST_F(FaultTest, RowsForAClosedStandardOutputFailToOpen) {
  for (const std::string name : {"-", "/dev/stdout", "/dev/fd/1"}) {
    SCOPED_TRACE(name);
    const ProgramResult result =
        RunInFolder(folder_, "$G --seed 4 3 30 0.2 E " + name + " >&-");
    EXPECT_EQ(result.Status, 1);
    EXPECT_EQ(result.Errors,
              "Cannot open group file \"" + name + "\": Bad file descriptor\n");
    EXPECT_TRUE(ListFolder(folder_).empty());
  }
}

// --- replacing a file
// ----------------------------------------------------------

TEST_F(FaultTest, AReplacedFileKeepsItsOwnerGroupAndMode) {
  if (geteuid() != 0) GTEST_SKIP() << "only root may give a file away";
  const std::vector<std::string> arguments = {"--seed", "2", "2",        "40",
                                              "0.1",    "C", "owned.txt"};
  const std::string groups = ReferenceGroups(arguments);
  for (const bool sync : {false, true}) {
    SCOPED_TRACE(sync ? "--sync" : "no --sync");
    WriteFile(Path("owned.txt"), Earlier);
    ASSERT_EQ(chown(Path("owned.txt").c_str(), UnprivilegedId, UnprivilegedId),
              0);
    ASSERT_EQ(chmod(Path("owned.txt").c_str(), 0640), 0);
    std::vector<std::string> run = arguments;
    if (sync) run.insert(run.begin(), "--sync");
    const ProgramResult result = Run(run);
    EXPECT_EQ(result.Status, 0) << result.Output;
    EXPECT_EQ(ReadFile(Path("owned.txt")), groups);
    struct stat info {};
    ASSERT_EQ(stat(Path("owned.txt").c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, UnprivilegedId);
    EXPECT_EQ(info.st_gid, UnprivilegedId);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(ListFolder(folder_), std::vector<std::string>{"owned.txt"});
  }
}

TEST_F(FaultTest, SyncGivesTheSameBytesWhereverTheRowsGo) {
  const std::vector<std::string> arguments = {"--seed", "6", "3",         "500",
                                              "0.3",    "A", "synced.txt"};
  const std::string groups = ReferenceGroups(arguments);
  std::vector<std::string> run = arguments;
  run.insert(run.begin(), "--sync");
  const ProgramResult result = Run(run);
  EXPECT_EQ(result.Status, 0) << result.Output;
  EXPECT_EQ(ReadFile(Path("synced.txt")), groups);
  // A pipe and a device have nothing to flush, and that is no failure.
  run.back() = "-";
  const ProgramResult piped = Run(run);
  EXPECT_EQ(piped.Status, 0) << piped.Errors;
  EXPECT_EQ(piped.Output, groups);
  run.back() = "/dev/null";
  EXPECT_EQ(Run(run).Status, 0);
  EXPECT_EQ(ListFolder(folder_), std::vector<std::string>{"synced.txt"});
}

// --- limits of memory, address space and work ------------------------------

// Under an address-space limit the run plans its table and threads to fit:
// C and A stream their rows where they do not fit, E runs on fewer threads,
// very wide rows ask only for what they use, and each gives the bytes of an
// unlimited run. A run that cannot fit is refused before any work, with one
// line, for every thread count asked for. Each is run twice, to show the
// same outcome every time.
TEST_F(FaultTest, AnAddressSpaceLimitIsPlannedForTheSameWayEveryTime) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "AddressSanitizer and ThreadSanitizer cannot start within "
                  "a limited address space";
#endif
  struct Case {
    std::vector<std::string> Arguments;
    std::uint64_t LimitKiB;  // as ulimit -v takes it
    std::string Refusal;     // empty: the run completes
  };
  // The buffers of one thread (4 MiB), its stack (9 MiB) and 16 MiB kept
  // free; for the wide rows a row of 5,000,001 values and the smallest
  // window of rows.
  const std::string e3Refusal =
      "Not enough memory for the group table: 30409015 bytes asked for\n";
  const std::string wideRefusal =
      "Not enough memory for the group table: 445408798 bytes asked for\n";
  const Case cases[] = {
      // Its table (80 MB) does not fit: streamed instead of refused.
      {{"--threads", "1", "--seed", "1", "9", "1000000", "0.1", "C", "v.txt"},
       80000,
       ""},
      {{"--seed", "1", "9", "1000000", "0.1", "C", "v.txt"}, 80000, ""},
      {{"--seed", "1", "5", "300000", "0.3", "A", "v.txt"}, 60000, ""},
      // The default threads' buffers and stacks do not all fit.
      {{"--seed", "1", "3", "500000", "0.1", "E", "v.txt"}, 400000, ""},
      {{"--seed", "1", "3", "500000", "0.1", "E", "v.txt"}, 200000, ""},
      {{"--seed", "1", "3", "500000", "0.1", "E", "v.txt"}, 60000, ""},
      // Two rows of 2,000,001 values: a line of 22 MB, not the 660 MB that
      // a bound of 331 bytes a value would ask for.
      {{"--seed", "1", "2000000", "2", "1", "E", "v.txt"}, 400000, ""},
      {{"--threads", "1", "--seed", "1", "3", "100000", "0.1", "E", "v.txt"},
       20000,
       e3Refusal},
      {{"--threads", "64", "--seed", "1", "3", "100000", "0.1", "E", "v.txt"},
       20000,
       e3Refusal},
      {{"--threads", "1", "--seed", "1", "5000000", "4", "0.5", "C", "v.txt"},
       300000,
       wideRefusal},
      {{"--threads", "3", "--seed", "1", "5000000", "4", "0.5", "C", "v.txt"},
       300000,
       wideRefusal},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "ulimit -v " << c.LimitKiB << "; "
                                    << testing::PrintToString(c.Arguments));
    const std::string groups =
        c.Refusal.empty() ? ReferenceGroups(c.Arguments) : "";
    for (int run = 0; run < 2; ++run) {
      RemoveFolder(folder_);
      fs::create_directory(folder_);
      ProgramOptions options;
      options.LimitResource = RLIMIT_AS;
      options.Limit = c.LimitKiB << 10;
      const ProgramResult result = Run(c.Arguments, options);
      if (!c.Refusal.empty()) {
        ExpectFailedRun(result, c.Refusal);
        continue;
      }
      ASSERT_EQ(result.Status, 0) << result.Output;
      EXPECT_TRUE(ReadFile(Path("v.txt")) == groups);
      EXPECT_EQ(ListFolder(folder_), std::vector<std::string>{"v.txt"});
    }
  }
}

// A row whose candidates take millions of draws each ends once it has tried
// as many as 2^34 draws allow (a few seconds here), saying so with its row
// and the work spent, instead of running for hours.
TEST_F(FaultTest, ARowThatCannotBeFoundEndsWithinItsDraws) {
  const ProgramResult result =
      Run({"--seed", "1", "1000000", "2", "1", "C", "x.txt"});
  ExpectFailedRun(result,
                  "Row 1 found no accepted candidate in 1321 tries of 13000013 "
                  "draws each; use a lower dimension\n");
}

// --- a console that cannot be written ----------------------------------------

TEST_F(FaultTest, AConsoleThatCannotBeWrittenFailsTheRunButNotTheFile) {
  const std::vector<std::string> arguments = {"--seed", "4", "3",         "30",
                                              "0.2",    "E", "groups.txt"};
  const std::string groups = ReferenceGroups(arguments);
  struct Case {
    std::vector<std::string> Arguments;
    std::string Input;
    int Status;
    bool WritesGroups;
  };
  const Case cases[] = {
      {arguments, "", 1, true},
      // The dialogue: its prompts cannot be shown either.
      {{"--seed", "4"}, "3 30 0.2 E groups.txt\n", 1, true},
      {{"--seed", "4", "3", "0", "0.2", "E", "groups.txt"}, "", 2, false},
      {{"3", "30"}, "", 2, false},
      // The rows themselves go to standard output.
      {{"--seed", "4", "3", "30", "0.2", "E", "-"}, "", 1, false},
  };
  for (const StandardOutput output :
       {StandardOutput::Closed, StandardOutput::BrokenPipe}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(
          testing::Message()
          << (output == StandardOutput::Closed ? "closed: " : "broken pipe: ")
          << testing::PrintToString(c.Arguments));
      RemoveFolder(folder_);
      fs::create_directory(folder_);
      ProgramOptions options;
      options.Input = c.Input;
      options.Output = output;
      const ProgramResult result = Run(c.Arguments, options);
      EXPECT_EQ(result.Status, c.Status) << result.Errors;
      if (c.WritesGroups) {
        // Complete, and nothing of the console in it.
        EXPECT_EQ(ReadFile(Path("groups.txt")), groups);
        EXPECT_EQ(ListFolder(folder_), std::vector<std::string>{"groups.txt"});
      } else {
        EXPECT_TRUE(ListFolder(folder_).empty());
      }
    }
  }
}

}  // namespace

}  // namespace groupsynth
