// Reads cells from standard input and prints the cell record and the
// displacement-parameter conversions for the oracle script.
//
//   cell a b c alpha beta gamma
//   adp a b c alpha beta gamma u11 u22 u33 u12 u13 u23 biso
//
// Every case prints "case <word>", lines "<key> values...", then "end".
// Matrices are printed row by row.
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>

#include "quarzel/symmetry/cell_adp.h"
#include "quarzel/symmetry/cell_metrics.h"

namespace qc = quarzel::cell;
using plat::FMat;
using plat::FVec;

namespace {

void put(const char* key, std::initializer_list<float> v) {
  std::printf("%s", key);
  for (float x : v) std::printf(" %.9g", static_cast<double>(x));
  std::printf("\n");
}

void put_rows(const char* key, const FMat<float, 3>& m) {
  put(key, {m(1, 1), m(1, 2), m(1, 3), m(2, 1), m(2, 2), m(2, 3), m(3, 1), m(3, 2), m(3, 3)});
}

void put_sym(const char* key, const FMat<float, 3>& m) {
  put(key, {m(1, 1), m(2, 2), m(3, 3), m(1, 2), m(1, 3), m(2, 3)});
}

void put6(const char* key, const qc::Tensor6& t) { put(key, {t(1), t(2), t(3), t(4), t(5), t(6)}); }

}  // namespace

int main() {
  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream in(line);
    std::string word;
    if (!(in >> word)) continue;
    FVec<float, 3> e, a;
    in >> e(1) >> e(2) >> e(3) >> a(1) >> a(2) >> a(3);
    qc::Cell_Type c;
    qc::Set_Cell_Metrics(e, a, c, "A");
    std::printf("case %s\n", word.c_str());
    put("flag", {qc::Error_Flag ? 1.0f : 0.0f});
    if (word == "cell") {
      put_rows("orth", c.Cr_Orth_cel);
      put_rows("frac", c.Orth_Cr_cel);
      put_sym("gd", c.GD);
      put_sym("gr", c.GR);
      put("vol", {c.Direct_Volume, c.Reciprocal_Volume});
      put("rec", {c.Rec_Edges(1), c.Rec_Edges(2), c.Rec_Edges(3), c.Rec_Angles(1), c.Rec_Angles(2),
                  c.Rec_Angles(3)});
      put_rows("blm", c.BL_M);
    } else if (word == "adp") {
      qc::Tensor6 u;
      float biso = 0;
      for (int i = 1; i <= 6; ++i) in >> u(i);
      in >> biso;
      const qc::Tensor6 beta = qc::Convert_U_To_Beta(u, c);
      put6("u_to_beta", beta);
      put6("beta_to_u", qc::Convert_Beta_To_U(beta, c));
      const qc::Tensor6 b = qc::Convert_U_To_B(u);
      put6("u_to_b", b);
      put6("b_to_beta", qc::Convert_B_To_Beta(b, c));
      put6("beta_to_b", qc::Convert_Beta_To_B(beta, c));
      put6("b_to_u", qc::Convert_B_To_U(b));
      put("ueq", {qc::U_Equiv_From_Uij(c, u)});
      put6("beta_biso", qc::Beta_From_Biso(biso, c));
    }
    std::printf("end\n");
  }
  return 0;
}
