// Reads linear-algebra cases from standard input, one per line, runs the
// library routine named by the first word and prints its results for the
// oracle script.  Matrices are given column by column.
//
//   svd_dp m n a...        svd_sp m n a...
//   rank_dp m n tol a...   rank_sp m n tol a...
//   det n a...             detc n (re im)...
//   lu n a...              inv n a...        gj n a...
//   solve n a... b...      (LU_Factorize then LU_Back_Substitute)
//   symm n a...            herm n (re im)...
//   lindep_r nv nb mb v... B...
//
// Every case prints "case <word>", lines "<key> values...", then "end".
#include <complex>
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>

#include "platform/farray.h"
#include "quarzel/math/math_eigen.h"
#include "quarzel/math/math_lindep.h"
#include "quarzel/math/math_linalg.h"
#include "quarzel/math/math_state.h"
#include "quarzel/math/math_svd.h"

namespace qm = quarzel::math;

namespace {

template <typename T>
void read_matrix(std::istringstream& in, plat::FArray<T, 2>& a) {
  // The row index runs fastest, so for a 2 by 2 matrix the numbers 1 2 3 4 give a(2, 1) = 2 and
  // a(1, 2) = 3.
  for (long j = 1; j <= a.extent(2); ++j)
    for (long i = 1; i <= a.extent(1); ++i) {
      // Starts at zero for each element, so a line that ends early fills the rest of the matrix
      // with zeros.
      double x = 0;
      in >> x;
      a(i, j) = static_cast<T>(x);
    }
}

// Same column order as read_matrix, with two numbers per element, the real part first.
void read_cmatrix(std::istringstream& in, plat::FArray<std::complex<float>, 2>& a) {
  for (long j = 1; j <= a.extent(2); ++j)
    for (long i = 1; i <= a.extent(1); ++i) {
      double re = 0, im = 0;
      in >> re >> im;
      a(i, j) = std::complex<float>(static_cast<float>(re), static_cast<float>(im));
    }
}

// 17 significant digits for double and 9 for float are enough to read back the identical value, so
// the printing adds no error to a comparison.
void put(double x) { std::printf(" %.17g", x); }
void put(float x) { std::printf(" %.9g", static_cast<double>(x)); }
void put(int x) { std::printf(" %d", x); }

// Writes the key and the elements on one line in the array's iteration order; an empty array
// leaves the key alone.
template <typename T, int R>
void print(const char* key, const plat::FArray<T, R>& a) {
  std::printf("%s", key);
  for (const T& x : a) put(x);
  std::printf("\n");
}

// Gives two numbers per element, real then imaginary, as in the input.
void print_c(const char* key, const plat::FArray<std::complex<float>, 2>& a) {
  std::printf("%s", key);
  for (const auto& x : a) {
    put(x.real());
    put(x.imag());
  }
  std::printf("\n");
}

// Reads the shared error state, so it must run before another library call can change it.
void print_flag() { std::printf("flag %d\n", qm::Error_Flag ? 1 : 0); }

template <typename T>
void run_svd(std::istringstream& in) {
  int m = 0, n = 0;
  in >> m >> n;
  plat::FArray<T, 2> a(m, n);
  read_matrix(in, a);
  plat::FArray<T, 1> w(n);
  plat::FArray<T, 2> v(n, n);
  // The branch is settled at compile time: the discarded call would not accept arrays of the other
  // element type.
  if constexpr (sizeof(T) == 8) {
    qm::SVDcmp_dp(a, w, v);
  } else {
    qm::SVDcmp_sp(a, w, v);
  }
  print_flag();
  print("w", w);
  // After the call a holds U, not the input matrix.
  print("u", a);
  print("v", v);
}

template <typename T>
void run_rank(std::istringstream& in) {
  int m = 0, n = 0;
  double tol = 0;
  in >> m >> n >> tol;
  plat::FArray<T, 2> a(m, n);
  read_matrix(in, a);
  // Shows up as -1 in the output if the routine assigns no rank.
  int rank = -1;
  if constexpr (sizeof(T) == 8) {
    qm::Matrix_Rank_dp(a, tol, rank);
  } else {
    // The tolerance is read as double for both precisions and narrowed only here.
    qm::Matrix_Rank_sp(a, static_cast<float>(tol), rank);
  }
  print_flag();
  std::printf("rank %d\n", rank);
}

void run_case(const std::string& line) {
  std::istringstream in(line);
  std::string word;
  in >> word;
  // A blank line yields no output at all, not even the case and end lines.
  if (word.empty()) return;
  std::printf("case %s\n", word.c_str());
  // The error state outlives a case; without this a failure could show up in the flag line of the
  // next one.
  qm::Clear_Math_Error();
  if (word == "svd_dp") {
    run_svd<double>(in);
  } else if (word == "svd_sp") {
    run_svd<float>(in);
  } else if (word == "rank_dp") {
    run_rank<double>(in);
  } else if (word == "rank_sp") {
    run_rank<float>(in);
  } else if (word == "det") {
    int n = 0;
    in >> n;
    plat::FArray<float, 2> a(n, n);
    read_matrix(in, a);
    float det = 0;
    qm::Determinant_Real_N(a, n, det);
    std::printf("det");
    put(det);
    std::printf("\n");
  } else if (word == "detc") {
    int n = 0;
    in >> n;
    plat::FArray<std::complex<float>, 2> a(n, n);
    read_cmatrix(in, a);
    float det = 0;
    qm::Determinant_Complex_N(a, n, det);
    std::printf("det");
    put(det);
    std::printf("\n");
  } else if (word == "lu") {
    int n = 0;
    in >> n;
    plat::FArray<float, 2> a(n, n);
    read_matrix(in, a);
    plat::FArray<int, 1> indx(n);
    float d = 0;
    bool singular = false;
    qm::LU_Factorize(a, d, singular, indx);
    std::printf("d");
    put(d);
    std::printf("\nsingular %d\n", singular ? 1 : 0);
    print("indx", indx);
    // Printed after the call, so this is what LU_Factorize left in a.
    print("a", a);
  } else if (word == "inv") {
    int n = 0;
    in >> n;
    plat::FArray<float, 2> a(n, n), ainv(n, n);
    read_matrix(in, a);
    plat::FArray<int, 1> perm(n);
    bool singular = false;
    qm::Inverse_Matrix_N(a, ainv, singular, perm);
    std::printf("singular %d\n", singular ? 1 : 0);
    print("perm", perm);
    print("ainv", ainv);
  } else if (word == "gj") {
    int n = 0;
    in >> n;
    plat::FArray<float, 2> a(n, n);
    read_matrix(in, a);
    qm::Gauss_Jordan_Invert(a, n);
    print_flag();
    print("a", a);
  } else if (word == "solve") {
    int n = 0;
    in >> n;
    plat::FArray<float, 2> a(n, n);
    read_matrix(in, a);
    // b follows the matrix on the line, so it can only be read once all n * n elements have been
    // taken.
    plat::FArray<float, 1> b(n);
    for (int i = 1; i <= n; ++i) {
      double x = 0;
      in >> x;
      b(i) = static_cast<float>(x);
    }
    plat::FArray<int, 1> indx(n);
    float d = 0;
    bool singular = false;
    qm::LU_Factorize(a, d, singular, indx);
    // Needs a and indx exactly as LU_Factorize left them, and turns b from right-hand side into
    // solution. It is called whatever singular says.
    qm::LU_Back_Substitute(a, indx, b);
    std::printf("singular %d\n", singular ? 1 : 0);
    print_flag();
    print("x", b);
  } else if (word == "symm") {
    int n = 0;
    in >> n;
    plat::FArray<float, 2> a(n, n), v(n, n);
    read_matrix(in, a);
    plat::FArray<float, 1> e(n);
    qm::Diagonalize_SYMM(a, n, e, v);
    // Reports the call with vectors; the flag of the values-only call below is not printed.
    print_flag();
    print("e", e);
    print("v", v);
    qm::Diagonalize_SYMM(a, n, e);  // values only: must give the same
    print("e_only", e);
  } else if (word == "herm") {
    int n = 0;
    in >> n;
    plat::FArray<std::complex<float>, 2> a(n, n), v(n, n);
    read_cmatrix(in, a);
    plat::FArray<float, 1> e(n);
    qm::Diagonalize_HERM(a, n, e, v);
    print_flag();
    print("e", e);
    print_c("v", v);
    // Uses the same a again, so e_only can be compared with e only if the first call left the
    // matrix usable.
    qm::Diagonalize_HERM(a, n, e);
    print("e_only", e);
  } else if (word == "lindep_r") {
    int nv = 0, nb = 0, mb = 0;
    in >> nv >> nb >> mb;
    // The nv elements of v come first on the line, then B with nb rows and mb columns.
    plat::FArray<float, 1> v(nv);
    for (int i = 1; i <= nv; ++i) {
      double x = 0;
      in >> x;
      v(i) = static_cast<float>(x);
    }
    plat::FArray<float, 2> b(nb, mb);
    read_matrix(in, b);
    bool dependent = false;
    qm::Linear_DependentR(v, nv, b, nb, mb, dependent);
    print_flag();
    std::printf("dependent %d\n", dependent ? 1 : 0);
  } else {
    // An unknown word still gets its case and end lines, so the output keeps one block per
    // non-blank input line.
    std::printf("unknown %s\n", word.c_str());
  }
  std::printf("end\n");
}

}  // namespace

int main() {
  // Cases run in input order until the input ends, and the exit code is 0 even when a case reports
  // an error.
  std::string line;
  while (std::getline(std::cin, line)) run_case(line);
  return 0;
}
