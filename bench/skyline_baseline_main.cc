// groupsynth_skyline_baseline FILE: reads a group file as groupsynth inspect
// does and prints the number of its skyline rows (smaller is better), found
// by the plain sort-filter method of skyline_baseline.h. The whole-run
// benchmark (scripts/benchmark.sh) times it beside "groupsynth inspect FILE
// --skyline".
#include <cstdio>
#include <string>

#include "skyline_baseline.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "Usage: groupsynth_skyline_baseline FILE\n");
    return 2;
  }
  groupsynth::SkylineTable table;
  const groupsynth::Status loaded =
      groupsynth::LoadSkylineTable(argv[1], table);
  if (!loaded.IsOk()) {
    std::fprintf(stderr, "%s\n", loaded.Message().c_str());
    return 1;
  }
  std::printf("%lld\n", static_cast<long long>(
                            groupsynth::CountSkylineBySortFilter(table)));
  return 0;
}
