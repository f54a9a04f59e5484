// Replays the committed inputs of the fuzz targets through the same entry
// points: every file of <corpus>/<entry>/ is given to that entry.  Fails
// when an entry is unknown, a folder is empty, or when no input reaches one
// of the routines of an entry, and, given a limit in seconds per input (by
// hand, not in the test suite, whose time-out guards against a reader that
// hangs), when one input takes longer; the sanitizers report the rest.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/fuzz_entries.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: fuzz_replay <corpus folder> [seconds per input]\n");
    return 2;
  }
  const fs::path corpus = fs::absolute(argv[1]);
  const double limit = argc >= 3 ? std::atof(argv[2]) : 0.0;
  std::vector<fs::path> folders;
  for (const auto& e : fs::directory_iterator(corpus))
    if (e.is_directory()) folders.push_back(e.path());
  std::sort(folders.begin(), folders.end());
  fuzz::Enter_Work_Folder();
  fuzz::Warm_Up();
  int failures = 0;
  for (const fs::path& folder : folders) {
    const std::string name = folder.filename().string();
    const fuzz::Entry entry = fuzz::Entry_Of(name);
    if (!entry) {
      std::fprintf(stderr, "unknown entry %s\n", name.c_str());
      ++failures;
      continue;
    }
    std::vector<fs::path> inputs;
    for (const auto& e : fs::directory_iterator(folder))
      if (e.is_regular_file()) inputs.push_back(e.path());
    std::sort(inputs.begin(), inputs.end());
    if (inputs.empty()) {
      std::fprintf(stderr, "%s: no inputs\n", name.c_str());
      ++failures;
    }
    for (const fs::path& input : inputs) {
      std::ifstream in(input, std::ios::binary);
      const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      const auto start = std::chrono::steady_clock::now();
      entry(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
      const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      if (limit > 0.0 && seconds > limit) {
        std::fprintf(stderr, "%s/%s: %.2f s (limit %.2f s)\n", name.c_str(),
                     input.filename().string().c_str(), seconds, limit);
        ++failures;
      }
    }
    std::printf("%s: %zu inputs\n", name.c_str(), inputs.size());
    // Every routine of the entry must be reached by some input.
    for (const auto& [routine, count] : fuzz::Reach_Counts(name)) {
      std::printf("  %-36s %d\n", routine.c_str(), count);
      if (count == 0) {
        std::fprintf(stderr, "%s: no input reaches %s\n", name.c_str(), routine.c_str());
        ++failures;
      }
    }
  }
  return failures == 0 ? 0 : 1;
}
