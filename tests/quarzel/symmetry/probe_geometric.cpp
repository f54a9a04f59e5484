// Prints the geometric symbol of every operator text read on standard
// input, one line each.
#include <iostream>
#include <string>

#include "platform/ftext.h"
#include "quarzel/symmetry/symmetry_geometric.h"

int main() {
  for (std::string line; std::getline(std::cin, line);) {
    std::string s(100, ' ');
    quarzel::symmetry::Symbol_From_Op_Text(line, s);
    std::cout << plat::trimmed(s) << '\n';
  }
  return 0;
}
