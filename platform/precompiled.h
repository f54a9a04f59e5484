// Headers that nearly every source of the library and the engine includes,
// compiled once per build (see the top-level CMakeLists.txt) and put in front
// of each source.  Each source still includes what it uses.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/farray.h"
#include "platform/fio.h"
#include "platform/fnum.h"
#include "platform/ftext.h"
#include "platform/io.h"
