// Lines of a small structure text for the reader tests, and the result of
// one reading.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "platform/ftext.h"
#include "quarzel/atoms/atom_types.h"
#include "quarzel/symmetry/cell_metrics.h"
#include "quarzel/symmetry/symmetry_group.h"

namespace reader_fixture {

// The texts as 132-character lines numbered from 1 (one blank line when
// there is none).
inline plat::FArray<std::string, 1> lines_of(const std::vector<std::string>& text) {
  plat::FArray<std::string, 1> a(
      {plat::Bounds{1, static_cast<long>(std::max<std::size_t>(text.size(), 1))}},
      std::string(132, ' '));
  long i = 1;
  for (const std::string& t : text) a(i++) = plat::fixed(t, 132);
  return a;
}

struct Read {
  quarzel::cell::Cell_Type cell;
  quarzel::symmetry::Space_Group_Type group;
  quarzel::atoms::Atom_List_Type atoms;
};

inline std::string trim(const std::string& s) { return std::string(plat::trimmed(s)); }

}  // namespace reader_fixture
