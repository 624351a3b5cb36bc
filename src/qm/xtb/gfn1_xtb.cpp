// GFN1-xTB (S. Grimme, C. Bannwarth, P. Shushkov, J. Chem. Theory Comput. 13,
// 1989 (2017)): set-up, charge cycle and result. The nuclear gradient is in
// gfn1_xtb_gradient.cpp.
#include "qm/xtb/gfn1_xtb.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include <fmt/format.h>

#include "base/platform/orthogonalizer.hpp"
#include "base/platform/pool.hpp"
#include "base/platform/units.hpp"
#include "qm/wavefunction/self_consistency.hpp"
#include "qm/wavefunction/wavefunction.hpp"
#include "qm/xtb/broyden.hpp"
#include "qm/xtb/d3.hpp"
#include "qm/xtb/gfn1_xtb_detail.hpp"
#include "qm/xtb/gfn2_occupation.hpp"
#include "qm/xtb/memory.hpp"
#include "qm/xtb/pair_gradient.hpp"

namespace tessanor::qm::xtb::gfn1_xtb {

namespace units = base::platform::units::tight_binding;

namespace detail {

namespace {

constexpr double kRepulsionExponent = 1.5;
constexpr double kRepulsionCutoff = 25.0;  // bohr
// Weight of the squared electronegativity difference in shell_pair_scale, which makes the factor
// fall as the difference grows: a difference of 2 gives 1 − 0.007·4 = 0.972, equal values give 1.
constexpr double kEnScale = -7.0e-3;
constexpr double kDiffuse = 2.85;
constexpr double kHalogenDamping = 0.44;
constexpr double kHalogenRadiusScale = 1.3;
constexpr double kHalogenCutoff = 20.0;  // bohr

double distance(const Vec3& a, const Vec3& b) {
  const double dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Shell-pair scaling of the diagonal blocks: s 1.85, p 2.25, d 2.0, the
// arithmetic mean between them, and s–p 2.08.
double kshell(uint8_t la, uint8_t lb) {
  // The s–p case has to come before the mean, which would give (1.85 + 2.25)/2 = 2.05 instead of
  // 2.08. The other mixed pairs do take the mean, so s–d gives 1.925 and p–d 2.125. The table has
  // three entries, so l must not exceed 2.
  if ((la == 0 && lb == 1) || (la == 1 && lb == 0)) return 2.08;
  constexpr double kDiag[] = {1.85, 2.25, 2.0};
  return (kDiag[la] + kDiag[lb]) / 2.0;
}

// Row of the d block (3d, 4d, 5d with La–Hg), 0 outside it.
int dblock_row(uint8_t z) {
  // The bounds are exclusive: the rows are Z = 21–29, 39–47 and 57–79, so Z = 30, 48 and 80 return
  // 0 and get no d-block factor.
  if (z > 20 && z < 30) return 1;
  if (z > 38 && z < 48) return 2;
  if (z > 56 && z < 80) return 3;
  return 0;
}

// The element-pair factor k_AB: a row per pair the method singles out, the
// mean of the d-block rows' factors between transition metals, else 1.
struct PairFactor {
  uint8_t za, zb;
  double k;
};
// Each pair is listed once, because pair_factor tries both orders. A listed pair wins over the
// d-block rule.
constexpr PairFactor kPairFactors[] = {
    {1, 1, 0.96}, {1, 5, 0.95}, {1, 7, 1.04}, {1, 28, 0.90}, {1, 75, 0.80}, {1, 78, 0.80}, {5, 15, 0.97}, {7, 14, 1.01},
};

double pair_factor(uint8_t za, uint8_t zb) {
  for (const PairFactor& p : kPairFactors)
    if ((p.za == za && p.zb == zb) || (p.za == zb && p.zb == za)) return p.k;
  // Indexed by dblock_row, with entry 0 as a filler that the test below keeps out of the mean. A
  // first-row and a second-row metal give 0.5·(1.1 + 1.2) = 1.15; a metal with a non-metal gives 1
  // unless the pair is listed above.
  constexpr double kRow[] = {0.0, 1.1, 1.2, 1.2};
  const int ra = dblock_row(za), rb = dblock_row(zb);
  return ra > 0 && rb > 0 ? 0.5 * (kRow[ra] + kRow[rb]) : 1.0;
}

}  // namespace

// Distance-independent part of the off-diagonal H⁰ scaling. The element-pair and electronegativity
// factors apply between two valence shells alone. Two hydrogen valence s shells give 0.96·1.85·1 =
// 1.776. A valence s shell against a non-valence one gives (1.85 + 2.85)/2 = 2.35 whatever the
// partner's l or element, and two non-valence shells give 2.85.
double shell_pair_scale(const ElementParams& pa, size_t sa, const ElementParams& pb, size_t sb) {
  const bool va = pa.valence[sa], vb = pb.valence[sb];
  if (va && vb) {
    const double den = pa.electronegativity - pb.electronegativity;
    return pair_factor(pa.z, pb.z) * kshell(pa.l[sa], pb.l[sb]) * (1.0 + kEnScale * (den * den));
  }
  if (va) return 0.5 * (kshell(pa.l[sa], pa.l[sa]) + kDiffuse);
  if (vb) return 0.5 * (kshell(pb.l[sb], pb.l[sb]) + kDiffuse);
  return kDiffuse;
}

// Returns the shell-pair scaling times the distance polynomial, and its derivative by r. With rr =
// √(r/(R_a + R_b)), the product is (1 + k_a)(1 + k_b) when r equals the sum of the radii. The
// derivative uses d rr/dr = rr/(2r), so r must be above zero: call it for shells on different
// atoms. A change to the polynomial must be made in both value and derivative, or the gradient no
// longer matches the energy.
H0Factor h0_factor(const Setup& s, size_t k, size_t l, double r) {
  const Shell& a = s.shells[k];
  const Shell& b = s.shells[l];
  const ElementParams& pa = *element_params(s.elements[a.atom]);
  const ElementParams& pb = *element_params(s.elements[b.atom]);
  const double scale = shell_pair_scale(pa, a.index, pb, b.index);
  const double rr = std::sqrt(r / (pa.atomic_radius + pb.atomic_radius));
  const double ka = pa.shpoly[a.index], kb = pb.shpoly[b.index];
  const double poly = (1.0 + ka * rr) * (1.0 + kb * rr);
  const double dpoly = (ka * (1.0 + kb * rr) + kb * (1.0 + ka * rr)) * rr / (2.0 * r);
  return {scale * poly, scale * dpoly};
}

// Pair energy Z_i·Z_j·exp(−α·r^1.5)/r in hartree, with positions in bohr. An empty gradient span
// means energy alone; otherwise the forces are added to what the span holds. Both passes share the
// lambda and the same skip test, so energy and gradient cover the same pairs.
double repulsion(std::span<const uint8_t> elements, std::span<const Vec3> bohr, std::span<double> gradient) {
  const size_t n = elements.size();
  auto pair = [&](size_t i, size_t j, double r) {
    const ElementParams& pi = *element_params(elements[i]);
    const ElementParams& pj = *element_params(elements[j]);
    const double alpha = std::sqrt(pi.rep_alpha * pj.rep_alpha);
    const double rk = std::pow(r, kRepulsionExponent);
    const double e = pi.rep_zeff * pj.rep_zeff * std::exp(-alpha * rk) / r;
    // Second member is dE/dr: the exponential contributes −e·α·1.5·r^0.5 and the 1/r contributes
    // −e/r, brought together over one division by r.
    return std::pair{e, -e * (alpha * kRepulsionExponent * rk + 1.0) / r};
  };
  double energy = 0.0;
  for (size_t i = 0; i < n; ++i)
    for (size_t j = 0; j < i; ++j) {
      const double r = distance(bohr[i], bohr[j]);
      if (r > kRepulsionCutoff || r * r < 1e-12) continue;
      energy += pair(i, j, r).first;
    }
  if (!gradient.empty())
    add_pair_gradient(n, gradient, [&](size_t a, size_t b) -> Vec3 {
      const Vec3 d{bohr[a][0] - bohr[b][0], bohr[a][1] - bohr[b][1], bohr[a][2] - bohr[b][2]};
      const double r = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
      if (r > kRepulsionCutoff || r * r < 1e-12) return {};
      // Dividing dE/dr by r turns the unnormalised vector d, which points from b to a, into the
      // derivative with respect to atom a. Swapping a and b flips the sign.
      const double f = pair(a, b, r).second / r;
      return {f * d[0], f * d[1], f * d[2]};
    });
  return energy;
}

// Builds what the charge cycle needs at a fixed geometry: basis, overlap, H⁰, Coulomb kernel and
// the energy terms that do not depend on the charges. The checks come first because later code
// dereferences element_params without a null test and divides by interatomic distances. Positions
// arrive in Å; the coincidence limit of 0.1 applies after conversion, so it is in bohr.
std::expected<Setup, std::string> prepare(std::span<const uint8_t> elements, std::span<const Vec3> positions) {
  if (elements.size() != positions.size())
    return std::unexpected(
        fmt::format("elements ({}) and positions ({}) length mismatch", elements.size(), positions.size()));
  if (elements.empty()) return std::unexpected(std::string("No basis functions"));
  for (const uint8_t z : elements)
    if (element_params(z) == nullptr) return std::unexpected(fmt::format("Element Z={} not supported by GFN1-xTB", z));
  require_gfn1_xtb_memory(elements);
  Setup s;
  s.elements.assign(elements.begin(), elements.end());
  for (size_t a = 0; a < elements.size(); ++a) {
    const Vec3& p = positions[a];
    if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2]))
      return std::unexpected(fmt::format("non-finite coordinate for atom {}", a));
    const double k = base::platform::units::kAngstromToBohr;
    s.bohr.push_back({p[0] * k, p[1] * k, p[2] * k});
  }
  for (size_t i = 0; i < elements.size(); ++i)
    for (size_t j = i + 1; j < elements.size(); ++j)
      if (distance(s.bohr[i], s.bohr[j]) < 0.1) return std::unexpected(fmt::format("atoms {} and {} coincide", i, j));

  // Basis: atoms in order, shells in table order, m = 0 … 2l.
  const size_t n = elements.size();
  // Running offsets with one extra entry for the end, so atom a owns the functions from
  // first_function[a] up to first_function[a + 1], and its shells likewise. An atom with one s and
  // one p shell advances the function offset by 1 + 3 = 4.
  s.first_function.assign(n + 1, 0);
  s.first_shell.assign(n + 1, 0);
  std::array<size_t, kMaxElement + 1> basis_of{};  // element → 1 + its index in element_bases
  for (size_t a = 0; a < n; ++a) {
    const ElementParams& p = *element_params(elements[a]);
    // Atoms of one element share a single atom_basis result. The stored index is one too high so
    // that zero can mean not built yet; it is taken back off when element_basis is filled.
    if (basis_of[p.z] == 0) {
      s.element_bases.push_back(atom_basis(p));
      basis_of[p.z] = s.element_bases.size();
    }
    s.element_basis.push_back(basis_of[p.z] - 1);
    s.first_function[a] = s.basis.size();
    s.first_shell[a] = s.shells.size();
    for (size_t sh = 0; sh < p.n_shells; ++sh) {
      const size_t shell = s.shells.size();
      s.shells.push_back({a, sh, p.l[sh], p.hardness[sh], p.reference_occupation[sh], s.basis.size()});
      for (uint8_t m = 0; m <= 2 * p.l[sh]; ++m) s.basis.push_back({a, shell, p.l[sh], m});
    }
    // Rounded per atom, as a plain cast would turn a sum such as 3.9999999 into 3. All three table
    // entries are read whatever n_shells is, so an absent shell must have occupation 0.
    s.n_electrons += static_cast<uint64_t>(
        std::lround(p.reference_occupation[0] + p.reference_occupation[1] + p.reference_occupation[2]));
  }
  s.first_function[n] = s.basis.size();
  s.first_shell[n] = s.shells.size();

  // Needed before the H⁰ diagonal, which shifts each level by −kcn·CN, and again by the dispersion
  // energy below.
  s.cn = d3::coordination_numbers(elements, s.bohr);
  const auto nb = static_cast<Eigen::Index>(s.basis.size());
  s.h0 = Eigen::MatrixXd::Zero(nb, nb);
  for (size_t mu = 0; mu < s.basis.size(); ++mu) {
    const BasisFunction& f = s.basis[mu];
    const ElementParams& p = *element_params(elements[f.atom]);
    const size_t sh = s.shells[f.shell].index;
    s.h0(static_cast<Eigen::Index>(mu), static_cast<Eigen::Index>(mu)) = p.level[sh] - p.kcn[sh] * s.cn[f.atom];
  }
  // Overlap and H⁰ by atom pairs: unit diagonal, and functions of one atom
  // are orthogonal (different l, or orthogonalised).
  s.overlap = Eigen::MatrixXd::Identity(nb, nb);
  // Task a writes the blocks of pairs with b > a and their mirror images, so no two tasks touch
  // the same element. The diagonal of H⁰ is only read here and must be complete before the loop
  // starts.
  base::platform::parallel_for(n, 1, [&](size_t a) {
    OverlapBlock block;
    for (size_t b = a + 1; b < n; ++b) {
      overlap_block(s.element_bases[s.element_basis[a]], s.bohr[a], s.element_bases[s.element_basis[b]], s.bohr[b],
                    block, false);
      const double r = distance(s.bohr[a], s.bohr[b]);
      for (size_t k = s.first_shell[a]; k < s.first_shell[a + 1]; ++k)
        for (size_t l = s.first_shell[b]; l < s.first_shell[b + 1]; ++l) {
          const double factor = h0_factor(s, k, l, r).value;
          const Shell& sk = s.shells[k];
          const Shell& sl = s.shells[l];
          for (size_t mu = sk.first_function; mu < sk.first_function + 2u * sk.l + 1; ++mu)
            for (size_t nu = sl.first_function; nu < sl.first_function + 2u * sl.l + 1; ++nu) {
              const auto i = static_cast<Eigen::Index>(mu), j = static_cast<Eigen::Index>(nu);
              // The block is stored row by row and counts functions from the start of each atom,
              // hence the subtraction of both atoms' offsets from the global indices.
              const double v = block.s[(mu - s.first_function[a]) * block.cols + (nu - s.first_function[b])];
              s.overlap(i, j) = s.overlap(j, i) = v;
              // Mean of the two diagonal levels, times the scaling, times the overlap. Levels of
              // −0.4 and −0.6 with factor 2 and overlap 0.5 give −0.5·2·0.5 = −0.5.
              s.h0(i, j) = s.h0(j, i) = 0.5 * (s.h0(i, i) + s.h0(j, j)) * factor * v;
            }
        }
    }
  });

  const auto n_sh = static_cast<Eigen::Index>(s.shells.size());
  s.gamma = Eigen::MatrixXd::Zero(n_sh, n_sh);
  for (Eigen::Index k = 0; k < n_sh; ++k)
    for (Eigen::Index l = 0; l <= k; ++l) {
      const Shell& a = s.shells[static_cast<size_t>(k)];
      const Shell& b = s.shells[static_cast<size_t>(l)];
      // Harmonic mean, which leans to the softer shell: hardnesses 0.4 and 0.6 give 0.48. Shells
      // of one atom use it directly, which is the r = 0 limit of the other branch. At r = 10 bohr
      // the same pair gives about 0.098, close to the bare 1/r.
      const double eta = 2.0 / (1.0 / a.hardness + 1.0 / b.hardness);
      const double r = distance(s.bohr[a.atom], s.bohr[b.atom]);
      s.gamma(k, l) = s.gamma(l, k) = a.atom == b.atom ? eta : 1.0 / std::sqrt(r * r + 1.0 / (eta * eta));
    }

  s.repulsion = repulsion(elements, s.bohr, {});
  s.dispersion = d3::dispersion(elements, s.bohr, s.cn, kDamping);
  s.halogen = halogen_bond(elements, s.bohr);
  return s;
}

}  // namespace detail

// Sums strength × angular × radial over halogens and N, O, P or S acceptors within the cutoff, in
// hartree and bohr. The gradient, if asked for, is added to the span for three atoms: the
// acceptor, the halogen and its nearest neighbour. The choice of neighbour is held fixed in the
// derivative.
double halogen_bond(std::span<const uint8_t> elements, std::span<const Vec3> bohr, std::span<double> gradient) {
  using detail::distance;
  const size_t n = elements.size();
  auto is_acceptor = [](uint8_t z) { return z == 7 || z == 8 || z == 15 || z == 16; };
  double energy = 0.0;
  for (size_t x = 0; x < n; ++x) {
    const ElementParams& px = *element_params(elements[x]);
    if (px.halogen_bond == 0.0) continue;
    // The halogen's nearest neighbour (the first of equals) sets the angle.
    size_t k = n;
    double nearest = 0.0;
    for (size_t a = 0; a < n; ++a) {
      const double r = distance(bohr[x], bohr[a]);
      // The test r > 0 leaves out the halogen itself, and k == n marks that no neighbour has been
      // found yet, so a lone atom is skipped below.
      if (r > 0.0 && (k == n || r < nearest)) {
        k = a;
        nearest = r;
      }
    }
    if (k == n) continue;
    for (size_t j = 0; j < n; ++j) {
      if (!is_acceptor(elements[j])) continue;
      const Vec3 v{bohr[j][0] - bohr[x][0], bohr[j][1] - bohr[x][1], bohr[j][2] - bohr[x][2]};
      const Vec3 u{bohr[k][0] - bohr[x][0], bohr[k][1] - bohr[x][1], bohr[k][2] - bohr[x][2]};
      const double rjx = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
      if (rjx > detail::kHalogenCutoff) continue;
      const double rkx = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
      const double uv = u[0] * v[0] + u[1] * v[1] + u[2] * v[2];
      // (R_kx² + R_jx² − R_jk²)/(R_kx·R_jx) = 2·cos of the angle at the halogen.
      const double term = 2.0 * uv / (rkx * rjx);
      // Equals (1 − cos)/2, so the sixth power is 1 when neighbour, halogen and acceptor are in
      // line with the halogen in the middle, 1/64 at a right angle and 0 when the acceptor lies on
      // the neighbour's side. An acceptor that is itself the nearest neighbour therefore drops
      // out.
      const double base = 0.5 - 0.25 * term;
      const double angular = std::pow(base, 6);
      const double r0 = (px.atomic_radius + element_params(elements[j])->atomic_radius) * detail::kHalogenRadiusScale;
      const double t = r0 / rjx, t6 = std::pow(t, 6), t12 = t6 * t6;
      // Damped 12–6 form that tends to 1 at short range. At rjx = r0 it is (1 − 0.44)/2 = 0.28; it
      // crosses zero where t⁶ = 0.44, about 1.15·r0, and is negative beyond.
      const double radial = (t12 - detail::kHalogenDamping * t6) / (1.0 + t12);
      energy += px.halogen_bond * angular * radial;
      if (gradient.empty()) continue;
      // d radial/dt, dt/dr = −t/r.
      const double dradial_dt = ((12.0 * t12 - 6.0 * detail::kHalogenDamping * t6) * (1.0 + t12) -
                                 (t12 - detail::kHalogenDamping * t6) * 12.0 * t12) /
                                (t * (1.0 + t12) * (1.0 + t12));
      const double de_dr = px.halogen_bond * angular * dradial_dt * (-t / rjx);
      const double de_dterm = px.halogen_bond * radial * 6.0 * std::pow(base, 5) * (-0.25);
      const double cosine = uv / (rkx * rjx);
      Vec3 du{}, dv{};
      for (size_t c = 0; c < 3; ++c) {
        du[c] = de_dterm * 2.0 * (v[c] / (rkx * rjx) - cosine * u[c] / (rkx * rkx));
        dv[c] = de_dterm * 2.0 * (u[c] / (rkx * rjx) - cosine * v[c] / (rjx * rjx)) + de_dr * v[c] / rjx;
      }
      for (size_t c = 0; c < 3; ++c) {
        gradient[3 * k + c] += du[c];
        gradient[3 * j + c] += dv[c];
        // The halogen takes minus the sum of the other two, so the three contributions cancel and
        // a shift of the whole molecule leaves the energy unchanged.
        gradient[3 * x + c] -= du[c] + dv[c];
      }
    }
  }
  return energy;
}

namespace {

constexpr size_t kMaxIterations = 250;
constexpr size_t kMixerHistory = 250;
constexpr double kEnergyTolerance = 1e-6;   // hartree between iterations
constexpr double kChargeTolerance = 2e-5;   // RMS change of the shell charges
// With a gradient the cycle goes on: the gradient's error is first order in
// the charges' residual.
constexpr double kGradientEnergyTolerance = 1e-8;
constexpr double kGradientChargeTolerance = 5e-7;
constexpr char kNonFinite[] = "GFN1-xTB produced a non-finite energy";

using detail::Setup;

// ∂E/∂q of every shell: γ·q and the atom's third order Γ_A·q_A².
std::vector<double> shell_potential(const Setup& s, std::span<const double> q_shell) {
  // Atomic charges are summed first because the third-order term depends on the whole atom. Shell
  // charges of 0.3 and −0.1 make 0.2, so both shells of that atom receive Γ·0.04. This is the
  // derivative of the second- and third-order energies in solve, so those expressions and this one
  // must change together.
  const size_t n_sh = s.shells.size();
  std::vector<double> q_atom(s.elements.size(), 0.0);
  for (size_t k = 0; k < n_sh; ++k) q_atom[s.shells[k].atom] += q_shell[k];
  std::vector<double> v(n_sh, 0.0);
  for (size_t k = 0; k < n_sh; ++k) {
    double sum = 0.0;
    for (size_t l = 0; l < n_sh; ++l)
      sum += s.gamma(static_cast<Eigen::Index>(k), static_cast<Eigen::Index>(l)) * q_shell[l];
    const size_t a = s.shells[k].atom;
    v[k] = sum + element_params(s.elements[a])->third_order * q_atom[a] * q_atom[a];
  }
  return v;
}

// The potential enters with a minus sign because a shell charge is the reference occupation minus
// the population: more electrons mean a lower charge. On the diagonal, where the overlap is 1, a
// shell potential of 0.1 lowers the level by 0.1. With zero charges the result is H⁰ itself.
Eigen::MatrixXd fock_matrix(const Setup& s, std::span<const double> v) {
  const auto nb = static_cast<Eigen::Index>(s.basis.size());
  Eigen::MatrixXd f(nb, nb);
  for (Eigen::Index j = 0; j < nb; ++j) {
    const double vj = v[s.basis[static_cast<size_t>(j)].shell];
    for (Eigen::Index i = 0; i < nb; ++i)
      f(i, j) = s.h0(i, j) - 0.5 * s.overlap(i, j) * (v[s.basis[static_cast<size_t>(i)].shell] + vj);
  }
  return f;
}

}  // namespace

// Sets up the molecule once, then repeats step, converged and mix until the shell charges that
// build the Fock matrix agree with those its density yields. The work is in hartree and bohr, and
// results are converted at the end. Bad input and numerical failure come back as an error, while
// an outcome marked unconverged still returns a result, with converged false.
std::expected<gfn1::Gfn1Result, std::string> solve(std::span<const uint8_t> elements,
                                                   std::span<const Vec3> positions_angstrom,
                                                   const wavefunction::ChargeSpin& state, bool with_gradient) {
  auto setup = detail::prepare(elements, positions_angstrom);
  if (!setup) return std::unexpected(setup.error());
  const Setup& s = *setup;
  const auto count = wavefunction::count_electrons(s.n_electrons, state, s.basis.size());
  if (!count) return std::unexpected(count.error());
  auto x = base::platform::lowdin_orthogonalizer(s.overlap, 1e-8, kNonFinite);
  if (!x) return std::unexpected(x.error());

  const size_t n = elements.size(), n_sh = s.shells.size();
  const auto nb = static_cast<Eigen::Index>(s.basis.size());
  auto mixer = broyden::Broyden::make(n_sh, kMixerHistory);
  // q_in builds the Fock matrix and q_out comes from the resulting density. The start is zero
  // charge on every shell, for ions too, so the first pass diagonalises H⁰ alone.
  std::vector<double> q_in(n_sh, 0.0), q_out(n_sh, 0.0), energies, occupations;
  Eigen::MatrixXd density, coefficients;
  double e_prev = 0.0, e_el = 0.0;
  const auto step = [&](size_t) -> std::expected<void, std::string> {
    const Eigen::MatrixXd f = fock_matrix(s, shell_potential(s, q_in));
    auto orbitals = wavefunction::solve_orthogonalised(f, *x, kNonFinite);
    if (!orbitals) return std::unexpected(orbitals.error());
    energies = orbitals->energies;
    const auto occ = gfn2::spin_occupations(*count, energies);
    occupations = occ.occupations;
    density = wavefunction::density_from_occupations(orbitals->coefficients, occupations);
    // The move must follow the density, which reads the coefficients. They are kept for the
    // energy-weighted density of the gradient.
    if (with_gradient) coefficients = std::move(orbitals->coefficients);
    const Eigen::VectorXd gross = wavefunction::mulliken_gross(density, s.overlap);
    // Charge is reference occupation minus Mulliken population: a shell with reference 2 and
    // population 1.8 ends at +0.2.
    for (size_t k = 0; k < n_sh; ++k) q_out[k] = s.shells[k].reference_occupation;
    for (Eigen::Index i = 0; i < nb; ++i) q_out[s.basis[static_cast<size_t>(i)].shell] -= gross(i);
    // Uses H⁰ rather than the Fock matrix, since the charge-dependent terms are added separately
    // below and would otherwise be counted twice. Those terms use q_out, the charges of this same
    // density.
    const double e_band = density.cwiseProduct(s.h0).sum();
    const Eigen::Map<const Eigen::VectorXd> q(q_out.data(), static_cast<Eigen::Index>(n_sh));
    const double e_es2 = 0.5 * q.dot(s.gamma * q);
    std::vector<double> q_atom(n, 0.0);
    for (size_t k = 0; k < n_sh; ++k) q_atom[s.shells[k].atom] += q_out[k];
    double e_3rd = 0.0;
    for (size_t a = 0; a < n; ++a) e_3rd += element_params(elements[a])->third_order * std::pow(q_atom[a], 3);
    // The third of Γ·q³ makes its derivative the Γ·q² used in shell_potential.
    e_el = e_band + e_es2 + e_3rd / 3.0 + occ.entropy_term;
    return {};
  };
  const double e_tol = with_gradient ? kGradientEnergyTolerance : kEnergyTolerance;
  const double q_tol = with_gradient ? kGradientChargeTolerance : kChargeTolerance;
  const auto converged = [&](size_t k) {
    // At k = 0 there is no earlier energy, just the initial e_prev of zero. The test has to run
    // before mix, which overwrites both q_in and e_prev.
    return k >= 1 && std::fabs(e_el - e_prev) < e_tol &&
           wavefunction::self_consistency::rms_change(q_out, q_in) < q_tol;
  };
  const auto mix = [&] {
    mixer.input = q_in;
    mixer.set_residual(q_out);
    mixer.update();
    q_in = mixer.input;
    e_prev = e_el;
  };
  const auto outcome = wavefunction::self_consistency::iterate(kMaxIterations, step, converged, mix);
  if (!outcome) return std::unexpected(outcome.error());
  // Once converged, the charges reported are those of the final density. Otherwise q_in is
  // reported, which mix may already have moved on from the charges that built the last Fock
  // matrix.
  const std::vector<double>& q_final = outcome->converged ? q_out : q_in;

  const double total = e_el + s.repulsion + s.dispersion + s.halogen;
  if (!std::isfinite(total)) return std::unexpected(std::string(kNonFinite));
  gfn1::Gfn1Result r;
  for (const double e : energies) r.orbital_energies.push_back(e * units::kHartreeToEv);
  // The orbital energies are already in eV here, so the frontier values need no conversion. The
  // alpha electron count places the frontier, for open shells as well.
  const auto frontier = wavefunction::closed_shell_frontier(r.orbital_energies, count->alpha());
  r.homo_energy = frontier.homo_energy;
  r.lumo_energy = frontier.lumo_energy;
  r.gap = frontier.gap;
  r.mulliken_charges.assign(n, 0.0);
  r.shell_charges.assign(n, {0.0, 0.0, 0.0});
  for (size_t k = 0; k < n_sh; ++k) {
    r.mulliken_charges[s.shells[k].atom] += q_final[k];
    // Added rather than assigned, because two shells of the same l on one atom share a slot.
    r.shell_charges[s.shells[k].atom][s.shells[k].l] += q_final[k];
  }
  r.electronic_energy = e_el * units::kHartreeToEv;
  // The halogen term is included here so that the electronic, repulsive and dispersion energies
  // still sum to total_energy.
  r.repulsive_energy = (s.repulsion + s.halogen) * units::kHartreeToEv;
  r.dispersion_energy = s.dispersion * units::kHartreeToEv;
  r.total_energy = total * units::kHartreeToEv;
  r.n_basis = s.basis.size();
  r.n_electrons = count->electrons;
  r.converged = outcome->converged;
  r.scc_iterations = outcome->iterations;
  if (with_gradient) {
    // Uses the density, orbitals and occupations of the last pass, with the potential rebuilt from
    // the final charges.
    const Eigen::MatrixXd w = wavefunction::energy_weighted_density(coefficients, energies, occupations, density);
    auto g = detail::gradient(s, density, w, q_final, shell_potential(s, q_final));
    // From hartree/bohr to eV/Å. The length factor multiplies because an ångström spans about 1.89
    // bohr, which makes the whole factor about 51.4.
    const double k = units::kHartreeToEv * base::platform::units::kAngstromToBohr;
    for (double& v : g) v *= k;
    r.gradient = std::move(g);
  }
  return r;
}

}  // namespace tessanor::qm::xtb::gfn1_xtb
