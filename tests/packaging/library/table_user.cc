// A user of the installed library: generates "--seed 5 3 1000 0.1 A" into a
// table and writes its doubles to the file named by the argument, then
// reads that run's group file (the second argument) back and says whether
// it holds the same values.
#include <groupsynth/groupsynth.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  groupsynth::RunIdentity run;
  run.Seed = 5;
  run.Dimension = 3;
  run.Amount = 1000;
  run.RangeShare = 0.1f;
  run.Distribution = 'A';
  groupsynth::DoubleTable table;
  groupsynth::Status status =
      groupsynth::GenerateTable(run, {}, {}, {}, {}, table);
  if (!status.IsOk()) {
    std::fprintf(stderr, "%s\n", status.Message().c_str());
    return 1;
  }
  std::FILE* out = std::fopen(argv[1], "wb");
  if (out == nullptr) return 1;
  std::fwrite(table.Values.get(), sizeof(double), table.Size(), out);
  if (std::fclose(out) != 0) return 1;
  groupsynth::DoubleTable loaded;
  status = groupsynth::LoadTable(argv[2], {}, loaded);
  if (!status.IsOk()) {
    std::fprintf(stderr, "%s\n", status.Message().c_str());
    return 1;
  }
  const bool same = loaded.Size() == table.Size() &&
                    std::memcmp(loaded.Values.get(), table.Values.get(),
                                table.Size() * sizeof(double)) == 0;
  std::printf("groupsynth %s: %s\n", groupsynth::LibraryVersion(),
              same ? "same values" : "different values");
  return same ? 0 : 1;
}
