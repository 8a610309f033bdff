// Fuzzes how a group file's name is told to denote one of the process's open
// descriptors ("-", /dev/stdout, /dev/fd/N, /proc/self/fd/N and links to
// them). The input's bytes are the name, which is only resolved: nothing is
// opened or written.
//
// Properties: nothing escapes as an exception and the resolution ends; the
// answer is the same when asked twice; a descriptor found is a number from 0
// to 999999999; the plain spellings of a descriptor name give its number,
// and a name that spells neither "fd" nor "std" (and is not "-") denotes no
// descriptor; a name writes to standard output exactly when it denotes a
// descriptor that is standard output or its file.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/atomic_file.h"
#include "fuzz/fuzz_checks.h"

namespace groupsynth {

namespace {

// The number that `name` spells as PREFIX + digits for one of the plain
// prefixes, or -1.
int SpelledDescriptor(const std::string& name) {
  for (const std::string_view prefix :
       {"/dev/fd/", "/proc/self/fd/", "/proc/thread-self/fd/"}) {
    if (name.rfind(prefix, 0) != 0) continue;
    const std::string digits = name.substr(prefix.size());
    if (digits.empty() || digits.size() > 9 ||
        (digits[0] == '0' && digits.size() > 1) ||
        digits.find_first_not_of("0123456789") != std::string::npos) {
      return -1;
    }
    return std::atoi(digits.c_str());
  }
  return -1;
}

bool IsSameFileAsStandardOutput(int descriptor) {
  struct stat file {};
  struct stat output {};
  return descriptor == 1 ||
         (fstat(descriptor, &file) == 0 && fstat(1, &output) == 0 &&
          file.st_dev == output.st_dev && file.st_ino == output.st_ino);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  const std::string name(reinterpret_cast<const char*>(data), size);
  int found = -1;
  bool toOutput = false;
  try {
    found = FindNamedDescriptor(name);
    toOutput = WritesToStandardOutput(name);
    CheckProperty(FindNamedDescriptor(name) == found,
                  "the same name gives the same answer");
  } catch (...) {
    CheckProperty(false, "no exception escapes the name's resolution");
  }
  CheckProperty(found >= -1 && found <= 999999999,
                "a descriptor is a number of at most nine digits");
  if (name == "-") CheckProperty(found == 1, "\"-\" is standard output");
  const int spelled = SpelledDescriptor(name);
  if (spelled >= 0) {
    CheckProperty(found == spelled, "/dev/fd/N denotes descriptor N");
  }
  if (name != "-" && name.find("fd") == std::string::npos &&
      name.find("std") == std::string::npos) {
    CheckProperty(found == -1, "other names denote no descriptor");
  }
  CheckProperty(toOutput == (found >= 0 && IsSameFileAsStandardOutput(found)),
                "rows go to standard output exactly through its descriptor");
  return 0;
}

}  // namespace groupsynth
