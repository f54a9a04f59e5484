// One libFuzzer target: the entry named by DALVERIN_FUZZ_ENTRY.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_entries.h"

// The work folder and the magnetic data base are set up before the first
// input, so that no input is timed with the reading of the data base.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Enter_Work_Folder();
  fuzz::Warm_Up();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const fuzz::Entry entry = fuzz::Entry_Of(DALVERIN_FUZZ_ENTRY);
  entry(data, size);
  return 0;
}
