// What the stand-ins of the reflection sources and the intensity services
// were asked, and the flipping ratio they hand out.
#pragma once

#include "engine/sxtal/intensities.h"
#include "engine/profile/reflection_sources.h"

namespace driver_test {

struct Double_Record {
  int generated = 0, read_lists = 0, histograms = 0, flipping_calls = 0, flipping_pattern = 0;
  float ratio = 1.0f;
};
Double_Record& doubles();

}  // namespace driver_test
