// The console dialogue that asks for the five run parameters when the
// program is started without positional arguments: a seven-line banner, then
// one prompt per parameter, each answer read by formatted extraction (leading
// white space skipped, an answer ending at the first character that does not
// fit it, so several answers may stand on one line).
#ifndef GROUPSYNTH_CLI_DIALOGUE_H_
#define GROUPSYNTH_CLI_DIALOGUE_H_

#include <istream>
#include <string>

#include "base/console.h"
#include "cli/run_parameters.h"

namespace groupsynth {

// Runs the dialogue. An answer at one of the first three prompts that is
// not a number gets one line saying so, the rest of its input line is
// discarded, and the prompt is shown again. So does a file name that holds a
// NUL byte or that names standard output ("-", /dev/stdout, ...), where the
// prompts go: the rows never share a stream with them. End of input before
// the fifth answer gives InputEnded.
ReadResult ReadDialogue(std::istream& in, Console& console,
                        RunParameters& parameters);

}  // namespace groupsynth

#endif  // GROUPSYNTH_CLI_DIALOGUE_H_
