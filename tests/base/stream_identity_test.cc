// The rule by which inputs and outputs of a command collide: by what the
// streams are (device and inode, a new name by its folder and last
// component), not by how they are spelled.
#include "base/stream_identity.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <span>
#include <string>

#include "testing/program_folder_test.h"

namespace groupsynth {

namespace {

using StreamIdentityTest = ProgramFolderTest;

TEST_F(StreamIdentityTest, OutputsAreOneStreamWhateverTheirSpelling) {
  std::filesystem::create_directory(Path("sub"));
  WriteFile(Path("f.txt"), "x\n");
  ASSERT_EQ(link(Path("f.txt").c_str(), Path("hard.txt").c_str()), 0);
  ASSERT_EQ(symlink("a.svg", Path("dangling").c_str()), 0);
  ASSERT_EQ(symlink("sub/../a.svg", Path("winding").c_str()), 0);
  struct Case {
    std::string First;
    std::string Second;
    bool Same;
  };
  const Case cases[] = {
      // One new name, spelled differently or reached through a link that
      // does not lead to a file yet.
      {Path("a.svg"), folder_ + "/./a.svg", true},
      {Path("a.svg"), Path("sub/../a.svg"), true},
      {Path("a.svg"), Path("dangling"), true},
      {Path("dangling"), Path("winding"), true},
      {Path("a.svg"), Path("a.svg"), true},
      // Different new names, in one folder or another.
      {Path("a.svg"), Path("b.svg"), false},
      {Path("a.svg"), Path("sub/a.svg"), false},
      {Path("a.svg"), Path("a.svg.tmp"), false},
      // An existing file and its hard link; an existing and a new name.
      {Path("f.txt"), Path("hard.txt"), true},
      {Path("f.txt"), Path("sub/f.txt"), false},
      // Devices and descriptors are one stream as outputs.
      {"/dev/null", "/dev/null", true},
      {"-", "/dev/stdout", true},
      {"-", "/dev/fd/1", true},
      // A name whose folder does not exist is nothing to compare.
      {Path("no/such/x"), Path("no/such/x"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.First + " and " + c.Second);
    EXPECT_EQ(IsSameOutput(IdentifyOutput(c.First), IdentifyOutput(c.Second)),
              c.Same);
  }
}

TEST_F(StreamIdentityTest, OnlyAFileOfDataIsWrittenOverAsAnInput) {
  WriteFile(Path("f.txt"), "x\n");
  ASSERT_EQ(symlink("f.txt", Path("link").c_str()), 0);
  struct Case {
    std::string Input;
    std::string Output;
    bool Collides;
  };
  const Case cases[] = {
      {Path("f.txt"), Path("f.txt"), true},
      {Path("f.txt"), Path("link"), true},
      {Path("link"), folder_ + "/./f.txt", true},
      {Path("f.txt"), Path("g.txt"), false},
      // Reading /dev/null and writing it loses nothing.
      {"/dev/null", "/dev/null", false},
      // An input that cannot be opened fails on its own.
      {Path("missing.txt"), Path("missing.txt"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Input + " and " + c.Output);
    EXPECT_EQ(WritesOverInput(IdentifyInput(c.Input), IdentifyOutput(c.Output)),
              c.Collides);
  }
}

TEST_F(StreamIdentityTest, TheFirstCollisionIsNamedAsTheCommandNamesIt) {
  WriteFile(Path("g.txt"), "x\n");
  const CommandStream streams[] = {
      {Path("g.txt"), false, "", "the inspected file"},
      {Path("a.svg"), true, "--svg", "the --svg file"},
      {Path("./a.svg"), true, "--skyline-out", ""},
      {Path("g.txt"), true, "--other", ""},
  };
  const Status collision = FindStreamCollision(streams);
  EXPECT_EQ(collision.Code(), StatusCode::InvalidArgument);
  EXPECT_EQ(collision.Message(),
            "--skyline-out \"" + Path("./a.svg") +
                "\" names the --svg file; choose another name");
  EXPECT_TRUE(FindStreamCollision(std::span(streams).first(2)).IsOk());
}

}  // namespace

}  // namespace groupsynth
