// Writes and reads magnetic CIF files for the oracle.
//   probe_mcif
// reads command lines from the standard input:
//   WRITE BNS-number setting file   builds the data-base group in the
//       setting ("-" for the standard one) with a cell of its crystal system
//       and atoms on a general and on special sites carrying moments, writes
//       the file and reads it back;
//   READ file                       reads a magnetic CIF file.
// After each command it prints
//   BEGIN file
//   OPW rot(9, by rows) t(3) time-inversion      operators written (WRITE)
//   OP  rot(9, by rows) t(3) time-inversion      operators read
//   CELL a b c alpha beta gamma                  cell read
//   ATOM label x y z mx my mz                    atoms and moments read
//   SITE label x y z mx my mz                    their orbits (moments along
//                                                the cell axes)
//   END
// or "ERROR message" when a step fails.
#include <cmath>
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/ftext.h"
#include "platform/io.h"
#include "quarzel/atoms/atom_types.h"
#include "quarzel/magnetic/magnetic_bns.h"
#include "quarzel/magnetic/magnetic_cif_reader.h"
#include "quarzel/magnetic/magnetic_cif_writer.h"
#include "quarzel/magnetic/magnetic_data_base.h"
#include "quarzel/magnetic/magnetic_op_list.h"
#include "quarzel/math/math_compare.h"
#include "quarzel/math/strings_fractions.h"
#include "quarzel/symmetry/cell_metrics.h"
#include "quarzel/symmetry/symmetry_lattice.h"

namespace qm = quarzel::magnetic;
namespace qa = quarzel::atoms;
namespace qc = quarzel::cell;
using plat::FMat;
using plat::FVec;

namespace {

void print_ops(const char* tag, const qm::Magnetic_Space_Group_Type& g) {
  for (int k = 1; k <= g.Multiplicity; ++k) {
    std::printf("%s", tag);
    for (int i = 1; i <= 3; ++i)
      for (int j = 1; j <= 3; ++j) std::printf(" %d", g.Ops(k).Rot(i, j));
    std::printf(" %.6f %.6f %.6f %d\n", g.Ops(k).Tr(1), g.Ops(k).Tr(2), g.Ops(k).Tr(3),
                static_cast<int>(std::lround(g.Mag_Ops(k).Phase)));
  }
}

void print_structure(const qc::Cell_Type& cell, const qm::Magnetic_Space_Group_Type& g,
                     const qa::Magnetic_Atom_List_Type& atoms) {
  print_ops("OP", g);
  std::printf("CELL %.5f %.5f %.5f %.4f %.4f %.4f\n", cell.Edges(1), cell.Edges(2), cell.Edges(3), cell.Angles(1),
              cell.Angles(2), cell.Angles(3));
  for (int a = 1; a <= atoms.N_Atoms; ++a) {
    const qa::Magnetic_Atom_Type& at = atoms.Atoms(a);
    const std::string label(plat::trimmed(at.Label));
    FVec<float, 3> m{at.Fourier_Re(1, 1), at.Fourier_Re(2, 1), at.Fourier_Re(3, 1)};
    std::printf("ATOM %s %.6f %.6f %.6f %.5f %.5f %.5f\n", label.c_str(), at.X(1), at.X(2), at.X(3), m(1), m(2),
                m(3));
    int n = 0;
    plat::FArray<float, 2> orbit, moments;
    qm::Magnetic_Moment_Orbit(at.X, m, g, n, orbit, moments);
    for (int i = 1; i <= n; ++i)
      std::printf("SITE %s %.6f %.6f %.6f %.5f %.5f %.5f\n", label.c_str(), orbit(1, i), orbit(2, i),
                  orbit(3, i), moments(1, i), moments(2, i), moments(3, i));
  }
}

bool read_back(const std::string& file) {
  qc::Cell_Type cell;
  qm::Magnetic_Space_Group_Type g;
  qa::Magnetic_Atom_List_Type atoms;
  qm::Read_MCIF(file, cell, g, atoms);
  if (qm::Error_Flag) {
    std::printf("ERROR %s\n", std::string(plat::trimmed(qm::Error_Message)).c_str());
    return false;
  }
  print_structure(cell, g, atoms);
  return true;
}

// Number of the data-base group with this BNS number (0 when none).
int group_number(const std::string& bns) {
  for (int k = 1; k <= qm::MAGNETIC_DB_GROUPS; ++k)
    if (plat::trimmed(qm::DB_Group_Of(k).BNS_Number) == bns) return k;
  return 0;
}

// A cell of the crystal system of group k, in the setting of P (columns:
// the new basis vectors in the standard basis).
qc::Cell_Type cell_for(int k, const FMat<float, 3>& p) {
  FVec<float, 3> e{5.1f, 6.3f, 7.7f}, an{90.0f, 90.0f, 90.0f};
  if (k <= 7) {
    an = FVec<float, 3>{81.0f, 97.0f, 103.0f};
  } else if (k <= 98) {
    an(2) = 104.5f;
  } else if (k <= 660) {
  } else if (k <= 1230) {
    e(2) = e(1);
  } else if (k <= 1502) {
    e(2) = e(1);
    an(3) = 120.0f;
  } else {
    e(2) = e(3) = e(1);
  }
  qc::Cell_Type std_cell;
  qc::Set_Cell_Metrics(e, an, std_cell);
  FMat<float, 3> gd{};
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j)
      for (int a = 1; a <= 3; ++a)
        for (int b = 1; b <= 3; ++b) gd(i, j) += p(a, i) * std_cell.GD(a, b) * p(b, j);
  FVec<float, 3> ne, na;
  for (int i = 1; i <= 3; ++i) ne(i) = std::sqrt(gd(i, i));
  const double r2d = 180.0 / 3.14159265358979323846;
  na(1) = static_cast<float>(std::acos(gd(2, 3) / (ne(2) * ne(3))) * r2d);
  na(2) = static_cast<float>(std::acos(gd(1, 3) / (ne(1) * ne(3))) * r2d);
  na(3) = static_cast<float>(std::acos(gd(1, 2) / (ne(1) * ne(2))) * r2d);
  qc::Cell_Type cell;
  qc::Set_Cell_Metrics(ne, na, cell);
  return cell;
}

// The moment m averaged over the operators that leave x in place.
FVec<float, 3> site_moment(const qm::Magnetic_Space_Group_Type& g, const FVec<float, 3>& x,
                           const FVec<float, 3>& m) {
  FVec<float, 3> s{};
  int count = 0;
  for (int k = 1; k <= g.Multiplicity; ++k) {
    const FVec<float, 3> y = quarzel::symmetry::Apply_Symmetry_Op(g.Ops(k), x);
    if (!quarzel::symmetry::Is_Lattice_Translation(FVec<float, 3>{y(1) - x(1), y(2) - x(2), y(3) - x(3)}, "P"))
      continue;
    ++count;
    for (int i = 1; i <= 3; ++i)
      for (int j = 1; j <= 3; ++j) s(i) += static_cast<float>(g.Mag_Ops(k).Rot(i, j)) * m(j);
  }
  for (int i = 1; i <= 3; ++i) s(i) /= static_cast<float>(std::max(count, 1));
  return s;
}

bool write_case(const std::string& bns, const std::string& setting, const std::string& file) {
  const int k = group_number(bns);
  if (k == 0) {
    std::printf("ERROR no group %s\n", bns.c_str());
    return false;
  }
  qm::Magnetic_Space_Group_Type g;
  qm::Magnetic_Group_From_BNS(std::to_string(k), setting == "-" ? "" : setting, g);
  if (qm::Error_Flag) {
    std::printf("ERROR %s\n", std::string(plat::trimmed(qm::Error_Message)).c_str());
    return false;
  }
  FMat<float, 3> p = FMat<float, 3>::from_rows({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}});
  if (setting != "-") {
    FVec<float, 3> origin{};
    quarzel::strings::Parse_Setting_Text(setting, p, origin);
    FMat<float, 3> t;
    for (int i = 1; i <= 3; ++i)
      for (int j = 1; j <= 3; ++j) t(i, j) = p(j, i);
    p = t;
  }
  const qc::Cell_Type cell = cell_for(k, p);

  // A general site and the first two special ones among a few candidates.
  const std::vector<FVec<float, 3>> candidates = {
      {0.0f, 0.0f, 0.0f},      {0.5f, 0.0f, 0.0f},        {0.0f, 0.0f, 0.5f},   {0.25f, 0.25f, 0.25f},
      {0.0f, 0.0f, 0.1789f},   {0.1234f, 0.25f, 0.3456f}, {0.1234f, 0.0f, 0.0f}, {0.1234f, 0.1234f, 0.1234f},
      {0.0f, 0.25f, 0.125f},   {0.1234f, 0.1234f, 0.0f},  {0.25f, 0.0f, 0.5f}};
  std::vector<FVec<float, 3>> sites = {{0.1234f, 0.2345f, 0.3571f}};
  for (const FVec<float, 3>& c : candidates) {
    int n = 0;
    plat::FArray<float, 2> orbit;
    qm::Magnetic_Orbit(c, g, n, orbit);
    if (n == g.Multiplicity) continue;
    bool taken = false;  // a candidate equivalent to a chosen site
    for (const FVec<float, 3>& s : sites) {
      int ns = 0;
      plat::FArray<float, 2> os;
      qm::Magnetic_Orbit(s, g, ns, os);
      for (int i = 1; i <= ns && !taken; ++i)
        taken = quarzel::symmetry::Is_Lattice_Translation(
            FVec<float, 3>{os(1, i) - c(1), os(2, i) - c(2), os(3, i) - c(3)}, "P");
    }
    if (!taken) sites.push_back(c);
    if (sites.size() == 3) break;
  }
  const char* labels[] = {"Fe_gen_1", "Mn_spec_12", "Ho_sp_3"};
  const char* symbols[] = {"Fe3+", "Mn2+", "Ho3+"};
  qa::Magnetic_Atom_List_Type atoms;
  qa::Make_Magnetic_Atom_List(static_cast<int>(sites.size()), atoms);
  for (int a = 1; a <= atoms.N_Atoms; ++a) {
    qa::Magnetic_Atom_Type& at = atoms.Atoms(a);
    plat::assign(at.Label, labels[a - 1]);
    plat::assign(at.Scattering_Symbol, symbols[a - 1]);
    at.X = sites[static_cast<std::size_t>(a - 1)];
    int n = 0;
    plat::FArray<float, 2> orbit;
    qm::Magnetic_Orbit(at.X, g, n, orbit);
    at.Multiplicity = n;
    at.Occupancy = static_cast<float>(n) / static_cast<float>(g.Multiplicity);
    at.Biso = 0.5f + 0.1f * static_cast<float>(a);
    FVec<float, 3> m = site_moment(g, at.X, FVec<float, 3>{1.25f, -2.5f, 3.75f});
    if (std::fabs(m(1)) + std::fabs(m(2)) + std::fabs(m(3)) < 1.0e-3f)
      m = site_moment(g, at.X, FVec<float, 3>{2.0f, 0.5f, 0.0f});
    for (int i = 1; i <= 3; ++i) at.Fourier_Re(i, 1) = m(i);
    at.Moment = std::fabs(m(1)) + std::fabs(m(2)) + std::fabs(m(3)) < 1.0e-3f ? 0.0f : 1.0f;
  }

  if (plat::io::open(91, plat::io::OpenSpec{file, plat::io::Status::Replace, plat::io::Action::Write}) != 0) {
    std::printf("ERROR cannot open %s\n", file.c_str());
    return false;
  }
  qm::Write_MCIF(91, cell, g, atoms);
  plat::io::close(91);
  print_ops("OPW", g);
  return read_back(file);
}

}  // namespace

int main() {
  if (!qm::Load_Magnetic_Data_Base()) {
    std::printf("ERROR %s\n", qm::Magnetic_DB_Message.c_str());
    return 1;
  }
  std::string text;
  while (std::getline(std::cin, text)) {
    std::istringstream in(text);
    std::string command, a, b, c;
    in >> command;
    if (command == "WRITE") {
      in >> a >> b >> c;
      std::printf("BEGIN %s\n", c.c_str());
      write_case(a, b, c);
    } else if (command == "READ") {
      in >> a;
      std::printf("BEGIN %s\n", a.c_str());
      read_back(a);
    } else {
      continue;
    }
    std::printf("END\n");
  }
  return 0;
}
