#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "platform/ftext.h"
#include "quarzel/math/math_compare.h"
#include "quarzel/math/strings_fractions.h"
#include "quarzel/math/strings_text.h"
#include "quarzel/symmetry/symmetry_geometric.h"
#include "quarzel/symmetry/symmetry_lattice.h"
#include "quarzel/symmetry/symmetry_operators.h"
#include "quarzel/symmetry/symmetry_optext.h"
#include "quarzel/symmetry/symmetry_seitz.h"
#include "quarzel/symmetry/symmetry_setting.h"
#include "quarzel/symmetry/symmetry_state.h"

namespace quarzel::symmetry {

namespace {

// ---- working storage of the generalized Hall symbol -------------------------

// A lattice holds the null vector and at most 191 others: one column more
// shows a closure that goes past them.
constexpr int CENTRING_ROOM = MAX_CENTRING_VECTORS;

// The operators read from the texts; a rotation set to zero marks one used
// up as a centring or as the inversion.  Sized from the number of texts.
std::vector<Symmetry_Operator_Type> Hall_Ops;
plat::FArray<float, 2> Hall_Centrings(3, CENTRING_ROOM);
int Hall_Centring_Count = 0;
std::string Lattice_Letter(1, 'P');
FVec<float, 3> Inversion_Translation{};
std::string Inversion_Text(40, ' ');
std::string Term_Text(80, ' ');
const FMat<int, 3> Zero_Matrix{};
const FMat<int, 3> Unit_Matrix = seitz::identity();

// Searched in this order: the centrosymmetric lattices first.
constexpr std::array<std::string_view, 16> LATTICE_TEXTS = {"-I", "-A", "-B", "-C", "-R", "-F", "-Z", "-P",
                                                            "I",  "A",  "B",  "C",  "R",  "F",  "P",  "Z"};

bool same(const FMat<int, 3>& a, const FMat<int, 3>& b) {
  return math::Int_Matrices_Identical(plat::Matrix_View<const int>(a), plat::Matrix_View<const int>(b), 3);
}

// The term of an operator cut from its geometric symbol.
std::string term_of(const Symmetry_Operator_Type& op) {
  Op_Geometric_Symbol(op.Rot, op.Tr, Term_Text);
  const std::string_view sym = plat::trimmed(Term_Text);
  if (sym.empty()) return std::to_string(Rotation_Order(op.Rot)) + "[]";
  const std::size_t close = sym.find(')');
  if (close != std::string_view::npos) {
    std::string cut(sym.substr(0, close + 1));
    const std::size_t plus = cut.find('+');
    if (plus != std::string::npos) cut.erase(plus, 1);
    return strings::Remove_Blanks(cut);
  }
  std::string_view word = sym.substr(0, sym.find(' '));
  const std::size_t plus = word.find('+');
  if (plus != std::string_view::npos) word = word.substr(0, plus);
  return std::string(word);
}

}  // namespace

void Generalized_Hall_From_Generators(const plat::FArray<std::string, 1>& generators, int count,
                                      std::string& symbol) {
  std::string sym = plat::blank(symbol.size());
  Inversion_Text = plat::blank(40);
  Hall_Centrings.fill(0.0f);
  Hall_Centring_Count = 0;
  Hall_Ops.clear();
  count = std::min(count, static_cast<int>(generators.extent()));

  // Lattice text anywhere in the first text, in capitals only.
  const std::string_view first = generators.extent() >= 1 ? std::string_view(generators(1)) : std::string_view();
  std::string_view lattice;
  for (std::string_view l : LATTICE_TEXTS)
    if (first.find(l) != std::string_view::npos) {
      lattice = l;
      break;
    }
  plat::assign(sym, lattice);
  Lattice_Letter = lattice.empty() ? "P" : std::string(1, lattice.back());

  const int first_op = lattice.empty() ? 1 : 2;
  for (int k = first_op; k <= count; ++k) {
    Symmetry_Operator_Type op;
    Op_From_Text(generators(k), 1, op.Rot, &op.Tr);
    Hall_Ops.push_back(op);
  }
  // Centrings from the identity operators, when no lattice was named: a
  // repeat takes no room, and a list (or its closure) with more distinct
  // translations than a lattice can hold is refused.
  const auto too_many = [&symbol] {
    Set_Symmetry_Error("Too many centring translations in the generators: Generalized_Hall_From_Generators");
    plat::assign(symbol, "");
  };
  if (lattice.empty()) {
    for (Symmetry_Operator_Type& op : Hall_Ops) {
      if (!same(op.Rot, Unit_Matrix)) continue;
      op.Rot = Zero_Matrix;
      bool known = false;
      for (int j = 1; j <= Hall_Centring_Count && !known; ++j) {
        float dist = 0.0f;
        for (int i = 1; i <= 3; ++i) dist += std::fabs(Hall_Centrings(i, j) - op.Tr(i));
        known = dist < 0.0006f;
      }
      if (known) continue;
      if (Hall_Centring_Count >= CENTRING_ROOM - 1) return too_many();
      ++Hall_Centring_Count;
      for (int i = 1; i <= 3; ++i) Hall_Centrings(i, Hall_Centring_Count) = op.Tr(i);
    }
    if (Hall_Centring_Count > 0) {
      std::string letter(1, ' ');
      Lattice_Symbol_From_Centrings(Hall_Centring_Count, plat::Matrix_View<float>(Hall_Centrings), letter);
      if (Hall_Centring_Count > CENTRING_ROOM - 1) return too_many();
      Lattice_Letter = letter.substr(0, 1);
    }
  }

  // The first inversion: at the origin it goes to the lattice part, elsewhere
  // to the closing "-1(centre)".
  const FMat<int, 3> minus_unit = seitz::negated(Unit_Matrix);
  bool inversion = false;
  for (Symmetry_Operator_Type& op : Hall_Ops) {
    if (!same(op.Rot, minus_unit)) continue;
    inversion = true;
    Inversion_Translation = op.Tr;
    op.Rot = Zero_Matrix;
    break;
  }
  if (inversion) {
    const FVec<float, 3>& t = Inversion_Translation;
    if (std::fabs(t(1)) + std::fabs(t(2)) + std::fabs(t(3)) < 2.0e-4f) {
      plat::assign(sym, "-" + Lattice_Letter);
    } else {
      FVec<float, 3> centre;
      for (int i = 1; i <= 3; ++i) centre(i) = 0.5f * t(i);
      std::string triplet(40, ' ');
      strings::Triplet_Fraction_Text_Wide(centre, triplet);
      plat::assign(Inversion_Text, "-1" + std::string(plat::trimmed(triplet)));
      if (lattice.empty()) plat::assign(sym, Lattice_Letter);
    }
  } else if (lattice.empty()) {
    plat::assign(sym, Lattice_Letter);
  }

  for (const Symmetry_Operator_Type& op : Hall_Ops) {
    if (same(op.Rot, Zero_Matrix)) continue;
    plat::assign(sym, std::string(plat::trimmed(sym)) + " " + term_of(op));
  }
  plat::assign(sym, std::string(plat::trimmed(sym)) + " " + std::string(plat::trimmed(Inversion_Text)));
  plat::assign(symbol, sym);
}

}  // namespace quarzel::symmetry
