// The command line of "groupsynth index":
//
//   groupsynth index --seed S --slice K/M [--threads N] [--progress MODE]
//                    [--quiet] Dimension Amount RangePercentage Distribution
//                    DIR
//
// read by the rules of base/option_table.h; the five values are read as a
// run reads them (cli/run_parameters.h) and refused by the same checks.
// --seed and --slice are required: the index and the parts of a run must
// use the same seed, and each task evaluates one slice.
#ifndef GROUPSYNTH_CLI_INDEX_OPTIONS_H_
#define GROUPSYNTH_CLI_INDEX_OPTIONS_H_

#include <optional>
#include <span>
#include <string>

#include "base/console.h"
#include "cli/progress.h"
#include "engine/index_stage.h"

namespace groupsynth {

// What the command line asks for.
struct IndexOptions {
  IndexRequest Request;  // the run, the slice and the threads
  std::string Folder;    // DIR
  ProgressMode Progress = ProgressMode::Auto;
};

// Reads the arguments after "index". Returns nothing when the command goes
// on, or the exit status (base/exit_status.h) of what it reported on
// `console`: the help, or a usage error or refused values. Warnings about
// values read otherwise than written go to standard error.
std::optional<int> ReadIndexOptions(std::span<const char* const> arguments,
                                    Console& console, IndexOptions& options);

// The text of "groupsynth index --help".
std::string DescribeIndexUsage();

}  // namespace groupsynth

#endif  // GROUPSYNTH_CLI_INDEX_OPTIONS_H_
