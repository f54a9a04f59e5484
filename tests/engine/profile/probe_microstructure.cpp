// Reads commands from standard input, one per line, that set up phase 1 in
// pattern 1 and evaluate the microstructure routines:
//
//   cell a b c alpha beta gamma       the phase's cell and metric record
//   pattern uni dtt1_eff dtt1 lambda1 lambda2
//   phase str strain_model size_model mods laue
//   params first v1 v2 ...            phase values from slot first on
//   axis strain|size|shift v1 v2 v3   (squared length from the metric)
//   sizecond i t1 t2 t3 n1 n2 n3 n4 n5
//   shiftcond i n1 n2 n3 n4 n5
//   zeros size_count shift_count      lines without indices
//   refl r ihkl phasen                values of reflection r
//   strain h k l                      prints "W D1 ... D21"
//   size wave r h k l                 likewise
//   shift wave r h k l a              likewise
//   list strain|size model x y z      prints the model's harmonics at (x, y, z)
//
// Values are printed with nine significant digits.
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>

#include "micro_setup.h"

using namespace micro_test;

namespace {

void print(float w, const ep::Micro_Derivs& d) {
  std::printf("%.9g", static_cast<double>(w));
  for (int i = 1; i <= ep::MICRO_DERIVS; ++i) std::printf(" %.9g", static_cast<double>(d(i)));
  std::printf("\n");
}

}  // namespace

int main() {
  micro_job();
  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream in(line);
    std::string cmd;
    if (!(in >> cmd)) continue;
    if (cmd == "cell") {
      float c[6] = {};
      for (float& x : c) in >> x;
      set_cell(c[0], c[1], c[2], c[3], c[4], c[5]);
    } else if (cmd == "pattern") {
      in >> st::Uni(1) >> st::Dtt1_Total(1) >> st::Pattern_Param(2, 1) >> st::Wavelength(1, 1) >>
          st::Wavelength(2, 1);
    } else if (cmd == "phase") {
      in >> st::Str(1) >> st::Strain_Model(1) >> st::Size_Model(1) >> st::ModS(1) >>
          st::Phase_Laue_Class(1);
    } else if (cmd == "params") {
      int s = 0;
      in >> s;
      float v = 0.0f;
      while (in >> v) st::Phase_Param(1, s++, 1) = v;
    } else if (cmd == "axis") {
      std::string which;
      float v[3] = {};
      in >> which >> v[0] >> v[1] >> v[2];
      auto& axis = which == "strain" ? st::Strain_Axis : which == "size" ? st::Size_Axis : st::Shift_Axis;
      set_axis(axis, v[0], v[1], v[2]);
    } else if (cmd == "sizecond") {
      int i = 0;
      in >> i;
      for (int j = 1; j <= 3; ++j) in >> st::Size_Cond_Int(j, i, 1);
      for (int j = 1; j <= 5; ++j) in >> st::Size_Cond_Real(j, i, 1);
    } else if (cmd == "shiftcond") {
      int i = 0;
      in >> i;
      for (int j = 1; j <= 5; ++j) in >> st::Shift_Conditions(j, i, 1);
    } else if (cmd == "zeros") {
      in >> st::Size_Cond_Zero_Count(1) >> st::Zero_Shift_Lines(1);
    } else if (cmd == "refl") {
      int r = 0;
      in >> r;
      in >> st::IHKL(r, 1) >> st::PHASEN(r, 1);
    } else if (cmd == "strain") {
      float h, k, l;
      in >> h >> k >> l;
      ep::Micro_Derivs d;
      const float w = strain(h, k, l, &d);
      print(w, d);
    } else if (cmd == "size") {
      int wave, r;
      float h, k, l;
      in >> wave >> r >> h >> k >> l;
      ep::Micro_Derivs d;
      const float w = size(h, k, l, &d, wave, r);
      print(w, d);
    } else if (cmd == "shift") {
      int wave, r;
      float h, k, l, a;
      in >> wave >> r >> h >> k >> l >> a;
      ep::Micro_Derivs d;
      const float w = shift(h, k, l, a, &d, wave, r);
      print(w, d);
    } else if (cmd == "list") {
      std::string which;
      int model = 0;
      float x, y, z;
      in >> which >> model >> x >> y >> z;
      const ep::Harmonic_List* list =
          which == "strain" ? ep::Strain_Harmonics(model) : ep::Size_Harmonics(model);
      plat::FVec<float, 9> v{};
      if (list) ep::Harmonic_Values(*list, x, y, z, v);
      std::printf("%d", list ? list->Count : 0);
      for (int i = 1; i <= (list ? list->Count : 0); ++i) std::printf(" %.9g", static_cast<double>(v(i)));
      std::printf("\n");
    }
    std::fflush(stdout);
  }
  test_support::release_test_job();
  return 0;
}
