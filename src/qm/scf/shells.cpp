/*
 * Builds contracted shells from a basis set and numbers their basis functions. The numbering
 * follows the order of the shell list, with shell_size giving the width of each shell, so offsets,
 * atom labels and function counts agree only when they come from the same list in the same order.
 */
#include "qm/scf/shells.hpp"

#include <cmath>
#include <stdexcept>

#include "qm/scf/constants.hpp"

namespace tessanor::qm::scf {

size_t function_count(std::span<const Shell> shells) {
  size_t n = 0;
  for (const Shell& s : shells) n += shell_size(s);
  return n;
}

std::vector<size_t> shell_offsets(std::span<const Shell> shells) {
  std::vector<size_t> out;
  out.reserve(shells.size());
  size_t next = 0;
  for (const Shell& s : shells) {
    // The offset is stored before the shell's own size is added: shells s, p, s give 0, 1, 4.
    out.push_back(next);
    next += shell_size(s);
  }
  return out;
}

std::vector<size_t> function_atoms(std::span<const Shell> shells) {
  std::vector<size_t> out;
  out.reserve(function_count(shells));
  for (const Shell& s : shells)
    for (size_t k = 0; k < shell_size(s); ++k) out.push_back(s.atom_index);
  return out;
}

namespace {
double double_factorial_odd(uint32_t l) {
  double r = 1.0;
  // Gives (2l−1)!!: the empty loop yields 1 for l = 0, and l = 2 multiplies 3 · 1.
  for (uint32_t k = 2 * l; k > 1; k -= 2) r *= static_cast<double>(k - 1);
  return r;
}
}  // namespace

double primitive_norm(double alpha, uint32_t lx, uint32_t ly, uint32_t lz) {
  const uint32_t l = lx + ly + lz;
  return std::pow(2.0 * alpha / kPi, 0.75) * std::pow(4.0 * alpha, l * 0.5) /
         std::sqrt(double_factorial_odd(lx) * double_factorial_odd(ly) * double_factorial_odd(lz));
}

namespace basis {

std::vector<Shell> integral_shells(const BasisSet& basis) {
  std::vector<Shell> out;
  out.reserve(basis.shells.size());
  for (const BasisShell& b : basis.shells) {
    // Beyond p, the components of one shell need different norms and shell_size would no longer
    // fit.
    if (b.l > 1) throw std::logic_error("integral_shells: only s and p shells");
    Shell s;
    s.atom_index = b.atom_index;
    s.center = b.center;
    s.l = b.l;
    for (const auto& [alpha, c] : b.primitives) {
      s.exponents.push_back(alpha);
      // The norm of px serves py and pz too, since only the powers' placement differs.
      s.coefficients.push_back(c * primitive_norm(alpha, b.l, 0, 0));
    }
    out.push_back(std::move(s));
  }
  return out;
}

}  // namespace basis
}  // namespace tessanor::qm::scf
