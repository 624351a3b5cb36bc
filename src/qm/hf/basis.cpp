#include "qm/hf/basis.hpp"

#include <array>
#include <cmath>

namespace tessanor::qm::hf::basis {

namespace {

// STO-3G contractions (Hehre, Stewart, Pople, J. Chem. Phys. 51, 2657 (1969);
// Hehre, Ditchfield, Stewart, Pople, J. Chem. Phys. 52, 2769 (1970)). The 2s
// and 2p sets also serve the 3s and 3p shells.
constexpr std::array<double, 3> k1s{0.15432897, 0.53532814, 0.44463454};
constexpr std::array<double, 3> k2s{-0.09996723, 0.39951283, 0.70011547};
constexpr std::array<double, 3> k2p{0.15591627, 0.60768372, 0.39195739};

using Exps = std::array<double, 3>;

struct Row {
  uint8_t z;
  Exps e1s;
  Exps e2sp;
  Exps e3sp;
  int n_sp;  // number of sp groups after the 1s shell (0, 1 or 2)
};

constexpr Exps kHydrogen{3.42525091, 0.62391373, 0.1688554};

// Exponents per element, rows labelled by element.
constexpr std::array<Row, 8> kRows{{
    {1, kHydrogen, {}, {}, 0},                                                           // H
    {6, {71.616837, 13.045096, 3.5305122}, {2.9412494, 0.6834831, 0.2222899}, {}, 1},    // C
    {7, {99.106169, 18.052312, 4.8856602}, {3.7804559, 0.8784966, 0.2857144}, {}, 1},    // N
    {8, {130.70932, 23.808861, 6.4436083}, {5.0331513, 1.1695961, 0.380389}, {}, 1},     // O
    {9, {166.67913, 30.360812, 8.2168207}, {6.4648032, 1.5022812, 0.4885885}, {}, 1},    // F
    {15, {508.29131, 92.589137, 25.057173}, {18.517249, 4.3042216, 1.3999967},
     {1.5636788, 0.3636865, 0.1182852}, 2},  // P
    {16, {598.64268, 109.04668, 29.512109}, {22.156468, 5.148559, 1.6744143},
     {1.8057908, 0.419884, 0.1365533}, 2},  // S
    {17, {696.40852, 126.8888, 34.339908}, {25.967053, 6.0340609, 1.9623581},
     {2.1440721, 0.4984141, 0.1620859}, 2},  // Cl
}};

const Row* find_row(uint8_t z) {
  for (const Row& r : kRows)
    if (r.z == z) return &r;
  return nullptr;
}

scf::Shell make_shell(const Exps& e, const std::array<double, 3>& c, uint32_t l, size_t atom, const Vec3& center) {
  scf::Shell s;
  s.exponents.assign(e.begin(), e.end());
  s.coefficients.assign(c.begin(), c.end());
  s.atom_index = atom;
  s.center = center;
  s.l = l;
  normalize_shell(s);
  return s;
}

}  // namespace

bool has_basis_row(uint8_t z) { return find_row(z) != nullptr; }

void normalize_shell(scf::Shell& shell) {
  constexpr double kPi = 3.141592653589793;
  constexpr double kPiCubed = 31.006276680299816;
  const size_t np = std::min(shell.exponents.size(), shell.coefficients.size());
  for (size_t k = 0; k < np; ++k) {
    const double a = shell.exponents[k];
    if (shell.l == 0) {
      shell.coefficients[k] *= std::pow(2.0 * a / kPi, 0.75);
    } else {
      const double a2 = a * a;
      shell.coefficients[k] *= std::pow(128.0 * (a * (a2 * a2)) / kPiCubed, 0.25);
    }
  }
  double norm = 0.0;
  for (size_t i = 0; i < np; ++i) {
    for (size_t j = 0; j < np; ++j) {
      const double p = shell.exponents[i] + shell.exponents[j];
      double term = shell.coefficients[i] * shell.coefficients[j] * std::pow(kPi / p, 1.5);
      if (shell.l == 1) term *= 1.0 / (2.0 * p);
      norm += term;
    }
  }
  const double scale = 1.0 / std::sqrt(norm);
  for (double& c : shell.coefficients) c *= scale;
}

std::vector<scf::Shell> build_hf3c_basis(std::span<const uint8_t> elements, std::span<const Vec3> positions_bohr) {
  std::vector<scf::Shell> shells;
  const size_t n = std::min(elements.size(), positions_bohr.size());
  for (size_t a = 0; a < n; ++a) {
    const Vec3& r = positions_bohr[a];
    const Row* row = find_row(elements[a]);
    if (row == nullptr) {
      const double z = static_cast<double>(elements[a]);
      const double z2 = z * z;
      const Exps e{kHydrogen[0] * z2, kHydrogen[1] * z2, kHydrogen[2] * z2};
      shells.push_back(make_shell(e, k1s, 0, a, r));
      continue;
    }
    shells.push_back(make_shell(row->e1s, k1s, 0, a, r));
    if (row->n_sp >= 1) {
      shells.push_back(make_shell(row->e2sp, k2s, 0, a, r));
      shells.push_back(make_shell(row->e2sp, k2p, 1, a, r));
    }
    if (row->n_sp >= 2) {
      shells.push_back(make_shell(row->e3sp, k2s, 0, a, r));
      shells.push_back(make_shell(row->e3sp, k2p, 1, a, r));
    }
  }
  return shells;
}

}  // namespace tessanor::qm::hf::basis
