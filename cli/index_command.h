// "groupsynth index": the index stage of a run of C or A split over
// machines (engine/index_stage.h). Task K of M evaluates slice K of M of the
// run's candidates and writes its index file into a folder; the parts of the
// run then read all M files with --index.
//
//   groupsynth index --seed S --slice K/M [--threads N] [--progress MODE]
//                    Dimension Amount RangePercentage Distribution DIR
//
// (index_options.h reads the command line). The file is
// DIR/slice-K-of-M.gsi, written through a temporary
// file. For E the file holds no counts: E parts need no index, and accept
// one so that one recipe serves every distribution.
#ifndef GROUPSYNTH_CLI_INDEX_COMMAND_H_
#define GROUPSYNTH_CLI_INDEX_COMMAND_H_

#include <span>

#include "base/console.h"

namespace groupsynth {

// Runs the command with the arguments after "index". Returns the exit
// status (base/exit_status.h): 0 the file is written, 1 it could not be (or
// memory or threads ran short), 2 a usage error or refused values, with
// nothing written.
int RunIndexCommand(std::span<const char* const> arguments, Console& console);

}  // namespace groupsynth

#endif  // GROUPSYNTH_CLI_INDEX_COMMAND_H_
