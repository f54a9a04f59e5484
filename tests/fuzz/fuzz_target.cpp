// One libFuzzer target: the entry named by DALVERIN_FUZZ_ENTRY.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_entries.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const fuzz::Entry entry = fuzz::Entry_Of(DALVERIN_FUZZ_ENTRY);
  entry(data, size);
  return 0;
}
