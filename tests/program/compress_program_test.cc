// --compress zstd and --compress gzip, run as the built program: the output
// decompressed by the zstd and gzip tools is exactly the plain run's bytes,
// for every distribution, range rows, thread count, memory budget, index,
// standard output and parts joined with cat; and the refusals.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "testing/program_folder_test.h"
#include "testing/run_program.h"

namespace groupsynth {

namespace {

// A way to ask for compression, paired with the tool that checks it. Decompress is a shell command
// that gets " < 'file'" appended, so it must read standard input and write the result to standard
// output.
struct Method {
  std::string Option;      // the value of --compress
  std::string Decompress;  // the tool that reads it back, reading stdin
  std::string Suffix;
};

// Each kind comes once without a level and once with one. The order matters: the damage test takes
// entries 0 and 2 as its zstd and its gzip, so moving entries here changes what it covers.
const Method Methods[] = {
    {"zstd", "zstd -q -dc", ".zst"},
    {"zstd:7", "zstd -q -dc", ".zst"},
    {"gzip", "gzip -dc", ".gz"},
    {"gzip:9", "gzip -dc", ".gz"},
};

// Options and Values go to the plain reference run as well as to the compressed one, so a case may
// set a different format or thread count and still compare like with like.
struct CompressCase {
  std::string Name;
  std::vector<std::string> Options;  // besides --seed and --compress
  std::vector<std::string> Values;   // Dimension Amount RangePercentage Dist
  int Parts = 1;                     // > 1: --part K/Parts, joined with cat
  bool StandardOutput = false;       // FileName "-"
};

class CompressProgramTest : public ProgramFolderTest {
 protected:
  // The tool's decompression of the file `name` in the folder.
  std::string Decompressed(const Method& method, const std::string& name) {
    // The file reaches the tool by redirection, so its name and suffix play no part and names such
    // as "joined" or "out" work too. The status check is an EXPECT because an ASSERT can only be
    // used in a function returning void; after a failure the caller still gets whatever output
    // there was.
    const ProgramResult result =
        RunShell(method.Decompress + " < '" + Path(name) + "'");
    EXPECT_EQ(result.Status, 0) << name << ": " << result.Errors;
    return result.Output;
  }
};

// For each method and case, an uncompressed run to standard output gives the reference bytes. The
// same run is then repeated with --compress, whole or in parts, and the joined files must
// decompress to that reference.
TEST_F(CompressProgramTest, DecompressesToThePlainRunsBytes) {
  // The case with empty parts splits 3 rows over 5 parts, so at least two parts hold no row.
  const std::vector<CompressCase> cases = {
      {"E with range rows", {}, {"3", "20000", "0.3", "E"}},
      {"E one thread", {"--threads", "1"}, {"3", "20000", "0.3", "E"}},
      {"E to standard output", {}, {"2", "5000", "0.1", "E"}, 1, true},
      {"E wide rows", {"--threads", "3"}, {"40", "3000", "0.5", "E"}},
      {"C csv", {"--format", "csv"}, {"4", "20000", "0.2", "C"}},
      {"C streamed in windows",
       {"--memory", "64K"},
       {"3", "30000", "0.1", "C"}},
      {"A parts joined", {}, {"5", "20000", "0.1", "A"}, 3},
      {"A parts, some empty", {}, {"2", "3", "1", "A"}, 5},
      {"E csv parts",
       {"--format", "csv", "--threads", "2"},
       {"3", "30000", "0.4", "E"},
       4},
      {"C synced", {"--sync"}, {"2", "4000", "0", "C"}},
      {"one row", {}, {"1", "1", "1", "E"}},
  };
  for (const Method& method : Methods) {
    for (const CompressCase& c : cases) {
      SCOPED_TRACE(c.Name + ", --compress " + method.Option);
      std::vector<std::string> options = {"--quiet", "--seed", "7"};
      options.insert(options.end(), c.Options.begin(), c.Options.end());
      // The reference has to run before --compress is added to the shared options below.
      const ProgramResult plain = RunWith(options, c.Values, "-");
      ASSERT_EQ(plain.Status, 0) << plain.Errors;
      options.insert(options.end(), {"--compress", method.Option});
      std::string joined;
      for (int k = 1; k <= c.Parts; ++k) {
        // A fresh copy for each part, since otherwise the --part values of earlier rounds would
        // pile up in options.
        std::vector<std::string> part = options;
        if (c.Parts > 1) {
          part.insert(part.end(), {"--part", std::to_string(k) + "/" +
                                                 std::to_string(c.Parts)});
        }
        // With ".zst" the second part is "out2.zst". A case with one part still counts from 1 and
        // writes "out1.zst".
        const std::string name = "out" + std::to_string(k) + method.Suffix;
        if (c.StandardOutput) {
          const ProgramResult run = RunWith(part, c.Values, "-");
          ASSERT_EQ(run.Status, 0) << run.Errors;
          // The captured bytes are saved under the name a file run would have used, so the checks
          // below treat both alike.
          WriteFile(Path(name), run.Output);
        } else {
          const ProgramResult run = RunWith(part, c.Values, name);
          ASSERT_EQ(run.Status, 0) << run.Errors;
        }
        // Every part is a valid stream by itself, an empty part too.
        Decompressed(method, name);
        // The compressed bytes are joined, not the decompressed text. Both formats allow this:
        // zstd frames and gzip members set end to end decompress to their contents in the same
        // order, so k must run upwards.
        joined += ReadFile(Path(name));
      }
      // Nothing but the outputs is left in the folder.
      EXPECT_EQ(ListFolder(folder_).size(), static_cast<std::size_t>(c.Parts));
      WriteFile(Path("joined" + method.Suffix), joined);
      // Comparing inside EXPECT_TRUE keeps a mismatch from printing both full outputs, which run
      // to thousands of rows.
      EXPECT_TRUE(Decompressed(method, "joined" + method.Suffix) ==
                  plain.Output);
      // The cases share one folder, so leftovers would spoil the file count of the next case.
      for (const std::string& name : ListFolder(folder_)) {
        std::remove(Path(name).c_str());
      }
    }
  }
}

// One index is built up front and serves all parts of all methods. Index, reference and parts must
// use the same seed and values, or they would describe different rows.
TEST_F(CompressProgramTest, IndexedPartsDecompressToTheWholeRun) {
  const std::vector<std::string> values = {"3", "40000", "0.1", "C"};
  ASSERT_EQ(RunShell("mkdir '" + Path("index") + "'").Status, 0);
  const ProgramResult index =
      RunWith({"index", "--seed", "3", "--slice", "1/1"}, values, "index");
  ASSERT_EQ(index.Status, 0) << index.Output << index.Errors;
  const ProgramResult plain = RunWith({"--quiet", "--seed", "3"}, values, "-");
  ASSERT_EQ(plain.Status, 0);
  for (const Method& method : Methods) {
    SCOPED_TRACE(method.Option);
    std::string joined;
    for (int k = 1; k <= 3; ++k) {
      // Methods with the same suffix reuse the names, so the gzip:9 round writes over the parts of
      // the gzip round. Each part is read right after its run, before that can happen.
      const std::string name = "part" + std::to_string(k) + method.Suffix;
      const ProgramResult run =
          RunWith({"--quiet", "--seed", "3", "--index", "index", "--compress",
                   method.Option, "--part", std::to_string(k) + "/3"},
                  values, name);
      ASSERT_EQ(run.Status, 0) << run.Errors;
      joined += ReadFile(Path(name));
    }
    WriteFile(Path("joined"), joined);
    EXPECT_TRUE(Decompressed(method, "joined") == plain.Output);
  }
}

// convert --compress, from a file (two passes) and from a pipe (one), to a
// file and to standard output: the plain convert's csv.
TEST_F(CompressProgramTest, ConvertCompressesTheCsv) {
  // The groups are written once, and the uncompressed csv made from them below is the reference
  // for every method and every way of feeding input.
  const ProgramResult groups =
      RunWith({"--quiet", "--seed", "5"}, {"3", "30000", "0.2", "C"}, "g.txt");
  ASSERT_EQ(groups.Status, 0);
  const ProgramResult plain = Run({"convert", "g.txt", "-", "--format", "csv"});
  ASSERT_EQ(plain.Status, 0);
  for (const Method& method : Methods) {
    SCOPED_TRACE(method.Option);
    // The command is put together as text because redirections and pipes need a shell. The quotes
    // keep a program path with spaces in one piece.
    std::string convert = "'";
    convert += GROUPSYNTH_BINARY;
    convert += "' convert --format csv --compress ";
    convert += method.Option;
    for (const std::string& line :
         {convert + " g.txt out", convert + " - out < g.txt",
          "cat g.txt | " + convert + " - - > out"}) {
      // Changing into the folder first lets the short names resolve there, so "out" lands where
      // Decompressed looks for it.
      std::string command = "cd '";
      command += folder_;
      command += "' && ";
      command += line;
      SCOPED_TRACE(command);
      const ProgramResult run = RunShell(command);
      // For the pipe form the shell reports the status of the last command, which is convert.
      ASSERT_EQ(run.Status, 0) << run.Errors;
      EXPECT_TRUE(Decompressed(method, "out") == plain.Output);
    }
  }
  // npy output cannot be combined with --compress: a usage error with status 2, and no file is
  // created.
  const ProgramResult npy = Run(
      {"convert", "g.txt", "g.npy", "--format", "npy", "--compress", "gzip"});
  EXPECT_EQ(npy.Status, 2);
  EXPECT_FALSE(FileExists(Path("g.npy")));
}

// inspect and convert read compressed input by its first bytes, whatever
// its name: this program's frames and the tools' own streams, from a file,
// standard input, a pipe and a FIFO, with the plain file's report.
TEST_F(CompressProgramTest, InspectAndConvertReadCompressedInput) {
  const std::vector<std::string> values = {"4", "40000", "0.2", "A"};
  ASSERT_EQ(RunWith({"--quiet", "--seed", "9"}, values, "plain").Status, 0);
  ASSERT_EQ(
      RunWith({"--quiet", "--seed", "9", "--compress", "zstd"}, values, "z")
          .Status,
      0);
  ASSERT_EQ(
      RunWith({"--quiet", "--seed", "9", "--compress", "gzip"}, values, "g")
          .Status,
      0);
  std::string in = "cd '";
  in += folder_;
  in += "' && ";
  const std::string program = std::string("'") + GROUPSYNTH_BINARY + "'";
  // Streams made by the tools themselves, next to the program's own "z" and "g". None of the names
  // has a telling suffix, so only the content can show the format.
  ASSERT_EQ(RunShell(in + "zstd -q -19 -c plain > one-frame && gzip -c plain "
                          "> gzipped && mkfifo fifo")
                .Status,
            0);
  // Both references read the plain rows from standard input, so the report names its input "-".
  const ProgramResult report =
      RunShell(in + program + " inspect - --format json < plain");
  ASSERT_EQ(report.Status, 0);
  const ProgramResult csv =
      RunShell(in + program + " convert - - --format csv < plain");
  ASSERT_EQ(csv.Status, 0);
  for (const std::string file : {"z", "g", "one-frame", "gzipped"}) {
    // Opening a FIFO for writing waits for a reader, so its cat runs in the background while
    // inspect opens the other end. The sed then turns the reported name "fifo" into "-" to match
    // the reference.
    for (const std::string& how :
         {"inspect - --format json < " + file,
          "cat " + file + " | " + program + " inspect - --format json",
          "(cat " + file + " > fifo &) && " + program +
              " inspect fifo --format json | sed 's/\"fifo\"/\"-\"/'",
          "convert " + file + " - --format csv",
          "cat " + file + " | " + program + " convert - - --format csv"}) {
      SCOPED_TRACE(file + ": " + how);
      // Commands that begin with cat or a parenthesis already contain the program's path; the
      // others are bare arguments and get it put in front.
      const bool starts = how.rfind("cat ", 0) == 0 || how[0] == '(';
      const ProgramResult run =
          RunShell(in + (starts ? "" : program + " ") + how);
      EXPECT_EQ(run.Status, 0) << run.Errors;
      const std::string& expected =
          how.find("convert") != std::string::npos ? csv.Output : report.Output;
      EXPECT_TRUE(run.Output == expected);
    }
  }
}

// Damaged or cut-short compressed input: one line naming the file, the line
// and the byte where it was found, status 1, and convert writes nothing.
TEST_F(CompressProgramTest, DamagedCompressedInputIsOneLine) {
  const std::vector<std::string> values = {"3", "20000", "0.1", "E"};
  // One zstd and one gzip entry, both without a level.
  for (const Method& method : {Methods[0], Methods[2]}) {
    SCOPED_TRACE(method.Option);
    ASSERT_EQ(RunWith({"--quiet", "--seed", "4", "--compress", method.Option},
                      values, "whole")
                  .Status,
              0);
    const std::string whole = ReadFile(Path("whole"));
    // A byte changed in the middle (a malformed line, or the checksum at the
    // frame's end), and one in the checksum or length at the end.
    std::string middle = whole;
    // XOR with a nonzero value always changes the byte: 0x00 becomes 0x5A, and 0x5A becomes 0x00.
    middle[whole.size() / 2] =
        static_cast<char>(middle[whole.size() / 2] ^ 0x5A);
    std::string end = whole;
    // A gzip member ends with a four-byte length, so the third byte from the end lies inside it.
    end[whole.size() - 3] = static_cast<char>(end[whole.size() - 3] ^ 0x5A);
    // Both names have four letters, so the cut also drops a level: "zstd:7" gives "zstd".
    const std::string kind = method.Option.substr(0, 4);
    const std::string unit = kind == "zstd" ? "frame" : "member";
    struct Damage {
      std::string Bytes;
      std::string Fault;  // the end of the line
    };
    // For a file cut short, the byte reported is the length that is left: cutting the last byte of
    // a 1000-byte file gives "byte 999". The 4-byte cut ends within the first header.
    const std::vector<Damage> damages = {
        {whole.substr(0, 4), "the " + kind +
                                 " data end at byte 4 of the "
                                 "file, in the middle of a " +
                                 unit + " (is the file cut short?)"},
        {whole.substr(0, whole.size() / 2),
         "the " + kind + " data end at byte " +
             std::to_string(whole.size() / 2) +
             " of the file, in the middle "
             "of a " +
             unit + " (is the file cut short?)"},
        {whole.substr(0, whole.size() - 1),
         "the " + kind + " data end at byte " +
             std::to_string(whole.size() - 1) +
             " of the file, in the middle "
             "of a " +
             unit + " (is the file cut short?)"},
        {whole + "garbage", "damaged " + kind + " data near byte "},
        {middle, ""},
        {end, "damaged " + kind + " data near byte "},
    };
    for (const Damage& d : damages) {
      SCOPED_TRACE(d.Fault);
      WriteFile(Path("bad"), d.Bytes);
      const ProgramResult inspect = Run({"inspect", "bad"});
      EXPECT_EQ(inspect.Status, 1);
      // One line with its newline splits into two pieces, the text and the empty rest after it.
      // Both streams are joined, so a stray second message on either one fails here.
      EXPECT_EQ(SplitText(inspect.Output + inspect.Errors, '\n').size(), 2u)
          << inspect.Output << inspect.Errors;
      // Searching backwards from position 0 can only match at the start, so this checks that the
      // line begins with the file's name.
      EXPECT_EQ((inspect.Output + inspect.Errors).rfind("bad:", 0), 0u);
      EXPECT_NE((inspect.Output + inspect.Errors).find(d.Fault),
                std::string::npos)
          << inspect.Output << inspect.Errors;
      const ProgramResult convert =
          Run({"convert", "bad", "out", "--format", "csv"});
      EXPECT_EQ(convert.Status, 1);
      EXPECT_EQ(convert.Output + convert.Errors,
                inspect.Output + inspect.Errors);
      // Nothing removes "out" between rounds, so a file left by any earlier damage would fail here
      // too.
      EXPECT_FALSE(FileExists(Path("out")));
    }
  }
}

// Each refused run must end with status 2, print exactly one line and leave the folder empty, so
// the cases need no cleaning up in between.
TEST_F(CompressProgramTest, RefusesWhatItCannotCompress) {
  struct Refusal {
    std::vector<std::string> Options;
    std::string Line;
  };
  const std::string accepts = "--compress needs zstd or gzip, not ";
  // The method is checked before it is matched against the format: "npy" as a method gets the
  // message about methods, even with --format npy. Method names are case-sensitive. A level is
  // plain digits within the method's range, so an empty one after the colon and "+1" are both
  // refused, though 1 itself is in range.
  const std::vector<Refusal> refusals = {
      {{"--format", "npy", "--compress", "zstd"},
       "--compress does not apply to npy (numpy.load reads no compressed "
       ".npy): use --format csv --compress zstd, or compress the .npy "
       "afterwards"},
      {{"--compress", "npy", "--format", "npy"}, accepts + "\"npy\""},
      {{"--compress", "lz4"}, accepts + "\"lz4\""},
      {{"--compress", "ZSTD"}, accepts + "\"ZSTD\""},
      {{"--compress", ""}, accepts + "\"\""},
      {{"--compress", "zstd:0"},
       "--compress zstd takes a level from 1 to 19, not \"0\""},
      {{"--compress", "zstd:20"},
       "--compress zstd takes a level from 1 to 19, not \"20\""},
      {{"--compress", "gzip:10"},
       "--compress gzip takes a level from 1 to 9, not \"10\""},
      {{"--compress", "gzip:"},
       "--compress gzip takes a level from 1 to 9, not \"\""},
      {{"--compress", "gzip:+1"},
       "--compress gzip takes a level from 1 to 9, not \"+1\""},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.Options.back());
    const ProgramResult run = RunWith(r.Options, {"2", "10", "0", "E"}, "out");
    EXPECT_EQ(run.Status, 2);
    EXPECT_EQ(run.Output + run.Errors, r.Line + "\n");
    EXPECT_TRUE(ListFolder(folder_).empty());
  }
}

}  // namespace

}  // namespace groupsynth
