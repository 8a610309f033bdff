// The one rule by which a command refuses to read and write one stream, or
// to write two outputs into one: streams are compared by what they are, not
// by what they are called. Every command (a run with --index, inspect,
// convert, index) lists its inputs and outputs and asks before it writes
// anything.
//
// An input is the file its name opens ("-" is standard input); an output is
// what base/atomic_file.h would write: the descriptor a name such as "-",
// /dev/stdout or /dev/fd/N denotes, the existing file its links lead to, or,
// for a name that does not exist yet, the path it will be: its folder's
// identity and its last component (so "a.svg", "./a.svg" and a dangling
// link to a.svg are one new name). Two streams are the same when their
// device and inode numbers are (st_dev, st_ino).
//
// An output collides with an input only when they are one regular file or
// block device: reading a terminal and writing to it, or /dev/null as both,
// loses nothing. Two outputs collide when they are one stream of any kind,
// since their bytes would be mixed. A name that cannot be resolved collides
// with nothing; opening it fails later with its own message.
#ifndef GROUPSYNTH_BASE_STREAM_IDENTITY_H_
#define GROUPSYNTH_BASE_STREAM_IDENTITY_H_

#include <sys/types.h>

#include <span>
#include <string>

#include "groupsynth/status.h"

namespace groupsynth {

// What a stream is.
struct StreamIdentity {
  bool Known = false;   // false: nothing there to compare
  bool Exists = false;  // an open descriptor or an existing file
  bool Data = false;    // a regular file or a block device
  dev_t Device = 0;     // of the file, or of the folder of a new name
  ino_t Inode = 0;
  std::string NewName;  // the last component of a name that does not exist
};

// The input that `name` opens; "-" is standard input.
StreamIdentity IdentifyInput(const std::string& name);

// The output that base/atomic_file.h would write for `name`.
StreamIdentity IdentifyOutput(const std::string& name);

// Whether two outputs would write into one stream.
bool IsSameOutput(const StreamIdentity& a, const StreamIdentity& b);

// Whether writing `output` would write over `input`.
bool WritesOverInput(const StreamIdentity& input, const StreamIdentity& output);

// One input or output of a command, as its messages name it.
struct CommandStream {
  std::string Name;  // as given
  bool Output = false;
  std::string Option;  // how a message names an output: "OUT", "--svg"
                       // (empty: the quoted name alone)
  std::string Called;  // how a message names it as what another output
                       // would overwrite: "the input file", "the --svg file"
};

// Finds the first output, in the order given, that collides with a stream
// before it, and says so in one line: `OUT "g.txt" names the input file;
// choose another name`, `--svg -: standard output is the inspected file;
// send it elsewhere`, `--svg - and --skyline-out - both ask for standard
// output; send one elsewhere`, as a Status of StatusCode::InvalidArgument
// (the command refuses it, exit status 2). Success when none collide.
Status FindStreamCollision(std::span<const CommandStream> streams);

}  // namespace groupsynth

#endif  // GROUPSYNTH_BASE_STREAM_IDENTITY_H_
