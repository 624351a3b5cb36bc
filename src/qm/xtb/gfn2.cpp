// GFN2-xTB charge cycle, energies and result (C. Bannwarth, S. Ehlert,
// S. Grimme, J. Chem. Theory Comput. 15, 1652 (2019)); the anisotropic
// electrostatics follow the paper's damped multipole kernels.
#include "qm/xtb/gfn2.hpp"

#include <algorithm>
#include <cmath>

#include "base/platform/interrupt.hpp"
#include "base/platform/memory.hpp"
#include "base/platform/orthogonalizer.hpp"
#include "base/platform/pool.hpp"
#include "base/platform/units.hpp"
#include "qm/wavefunction/self_consistency.hpp"
#include "qm/wavefunction/wavefunction.hpp"
#include "qm/xtb/broyden.hpp"
#include "qm/xtb/d4.hpp"
#include "qm/xtb/gfn2_dump.hpp"
#include "qm/xtb/gfn2_gradient.hpp"
#include "qm/xtb/params.hpp"

namespace tessanor::qm::xtb::gfn2 {

namespace units = base::platform::units::tight_binding;
namespace {

constexpr size_t kMaxIterations = 250;
constexpr size_t kMixerHistory = 250;
constexpr double kEnergyTolerance = 1e-6;  // hartree between iterations
constexpr double kMomentTolerance = 2e-5;  // RMS change of the packed charges and multipoles
// With a gradient the cycle goes on to these: the gradient's error is first
// order in the moments' residual (the energy's only second order). At the
// single point's tolerances it reaches 1e-6 to 1e-5 Eh/bohr; these keep it
// within 7.1e-7 Eh/bohr of central differences on the 27 molecules of
// scripts/measure/gfn2_gradient_measure.py, for three or four more cycles.
constexpr double kGradientEnergyTolerance = 1e-8;
constexpr double kGradientMomentTolerance = 5e-7;
constexpr char kNonFinite[] = "GFN2-xTB produced a non-finite energy";

using Quad = std::array<double, 6>;

// Rows (atoms, shells or basis functions) per pool task. Every parallel loop
// below gives each row its own outputs and sums in the serial order, so the
// results do not depend on how rows fall to threads.
constexpr size_t kRowGrain = 4;
// Atoms per task of the output moments: each column of a matrix is a page
// of its own at a few hundred functions, and a task reads its atoms' rows
// of every column of ten matrices; more atoms share each page and line.
constexpr size_t kMomentAtoms = 8;
// Basis functions per side of a Fock matrix tile.
constexpr Eigen::Index kFockTile = 32;
// Atoms whose pair energy terms are held at once (bounds the two buffers),
// and rows per task of their terms: a batch's terms take the pool about as
// long as their ordered sum takes one thread, so the sum of one batch hides
// the terms of the next.
constexpr size_t kEnergyBatch = 32;
constexpr size_t kEnergyRowGrain = 2;
// Multipole, D4, band and isotropic terms of an iteration's energy.
constexpr size_t kEnergyTerms = 4;

struct Shell {
  size_t atom = 0;
  double hardness = 0.0;
  double reference_occupation = 0.0;
  double third_order = 0.0;
};

// Fixed data of the cycle: shells, γ, the orthogonaliser and the kernels.
struct SccData {
  std::vector<Shell> shells;
  std::vector<size_t> shell_of;  // per basis function
  Eigen::MatrixXd gamma;
  Eigen::MatrixXd x;
  std::vector<double> dipole_kernel, quadrupole_kernel;  // on-site f_μ, f_Θ
  // Per ordered pair (A·n + B); filled by the pool, not zeroed first. The
  // k_qd of (B, A) is that of (A, B) negated, bit for bit: the loops over
  // A's partners read A's own row, not a cache line per partner down its
  // column. (A zero's sign can differ, which no sum they enter can see: a
  // sum that starts at +0 never becomes −0.)
  template <class T>
  using PairTable = std::vector<T, base::platform::UninitializedAllocator<T>>;
  PairTable<Vec3> k_qd;
  PairTable<std::array<double, 9>> k_dd;
  PairTable<Quad> k_qq;
};

const gfn2_params::Gfn2ElementParams& params_of(uint8_t z) { return *gfn2_params::gfn2_params(z); }

std::expected<SccData, std::string> build_scc_data(std::span<const uint8_t> elements, const Gfn2Setup& s) {
  SccData d;
  const size_t n = elements.size();
  std::vector<std::array<size_t, 3>> first_shell(n);
  for (size_t a = 0; a < n; ++a) {
    const auto& p = params_of(elements[a]);
    for (size_t sh = 0; sh < p.n_shells; ++sh) {
      first_shell[a][sh] = d.shells.size();
      const uint8_t l = p.ang_momentum[sh];
      const double k = l == 0 ? 1.0 : l == 1 ? 0.5 : 0.25;
      d.shells.push_back({a, p.hardness * p.shell_hardness[sh], p.ref_occupation[sh], p.hubbard_derivative * k});
    }
  }
  for (const auto& f : s.basis) d.shell_of.push_back(first_shell[f.atom][f.shell]);
  const auto n_sh = static_cast<Eigen::Index>(d.shells.size());
  d.gamma = Eigen::MatrixXd::Zero(n_sh, n_sh);
  base::platform::parallel_for(d.shells.size(), kRowGrain, [&](size_t row) {
    const auto a = static_cast<Eigen::Index>(row);
    const auto& sa = d.shells[row];
    d.gamma(a, a) = sa.hardness;
    for (Eigen::Index b = a + 1; b < n_sh; ++b) {
      const auto& sb = d.shells[static_cast<size_t>(b)];
      const double eta = (sa.hardness + sb.hardness) * 0.5;
      double g = eta;
      if (sa.atom != sb.atom) {
        const Vec3& pa = s.positions_bohr[sa.atom];
        const Vec3& pb = s.positions_bohr[sb.atom];
        const double dx = pa[0] - pb[0], dy = pa[1] - pb[1], dz = pa[2] - pb[2];
        const double r = std::sqrt(dx * dx + dy * dy + dz * dz);
        g = std::pow(std::pow(eta, -2.0) + r * r, -0.5);
      }
      d.gamma(a, b) = d.gamma(b, a) = g;
    }
  });
  auto x = base::platform::lowdin_orthogonalizer(s.integrals.overlap, 1e-8, kNonFinite);
  if (!x) return std::unexpected(x.error());
  d.x = std::move(*x);

  std::vector<double> rho(n);
  for (size_t a = 0; a < n; ++a) {
    const auto& p = params_of(elements[a]);
    rho[a] = p.mp_radius + (5.0 - p.mp_radius) / (1.0 + std::exp(-4.0 * (s.cn[a] - p.mp_vcn - 1.2)));
    d.dipole_kernel.push_back(p.dipole_kernel);
    d.quadrupole_kernel.push_back(p.quadrupole_kernel);
  }
  d.k_qd.resize(n * n);
  d.k_dd.resize(n * n);
  d.k_qq.resize(n * n);
  base::platform::parallel_for(n, kRowGrain, [&](size_t a) {
    for (size_t b = 0; b < n; ++b) {
      if (a == b) {
        d.k_qd[a * n + b] = {};
        d.k_dd[a * n + b] = {};
        d.k_qq[a * n + b] = {};
        continue;
      }
      const Vec3 r{s.positions_bohr[a][0] - s.positions_bohr[b][0], s.positions_bohr[a][1] - s.positions_bohr[b][1],
                   s.positions_bohr[a][2] - s.positions_bohr[b][2]};
      const double rr = std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
      const double g = (rho[a] + rho[b]) / (2.0 * rr);
      const double f3 = 1.0 / (6.0 * g * g * g + 1.0);
      const double f5 = 1.0 / (6.0 * g * g * g * g + 1.0);
      const double r3 = rr * rr * rr, r5 = r3 * rr * rr;
      for (size_t c = 0; c < 3; ++c) d.k_qd[a * n + b][c] = f3 * r[c] / r3;
      for (size_t i = 0; i < 3; ++i)
        for (size_t j = 0; j < 3; ++j) d.k_dd[a * n + b][i * 3 + j] = f5 * ((i == j ? 1.0 / r3 : 0.0) - 3.0 * r[i] * r[j] / r5);
      const double f = f5 / r5;
      d.k_qq[a * n + b] = {f * r[0] * r[0], f * 2.0 * r[0] * r[1], f * r[1] * r[1],
                           f * 2.0 * r[0] * r[2], f * 2.0 * r[1] * r[2], f * r[2] * r[2]};
    }
  });
  return d;
}

struct State {
  std::vector<double> shell_charges;
  std::vector<Vec3> dipoles;
  std::vector<Quad> quadrupoles;
};

State unpack(std::span<const double> v, size_t n_sh, size_t n) {
  State st;
  st.shell_charges.assign(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(n_sh));
  st.dipoles.resize(n);
  st.quadrupoles.resize(n);
  for (size_t a = 0; a < n; ++a) {
    for (size_t c = 0; c < 3; ++c) st.dipoles[a][c] = v[n_sh + 3 * a + c];
    for (size_t k = 0; k < 6; ++k) st.quadrupoles[a][k] = v[n_sh + 3 * n + 6 * a + k];
  }
  return st;
}

std::vector<double> pack(const State& st) {
  return pack_multipole_vector(st.shell_charges.size() + 9 * st.dipoles.size(), st.shell_charges, st.dipoles,
                               st.quadrupoles);
}

std::vector<double> atomic_charges(const SccData& d, std::span<const double> shell_charges, size_t n) {
  std::vector<double> q(n, 0.0);
  for (size_t a = 0; a < d.shells.size(); ++a) q[d.shells[a].atom] += shell_charges[a];
  return q;
}

double quad_kernel_norm(const Quad& t) {
  return t[0] * t[0] + 2.0 * t[1] * t[1] + t[2] * t[2] + 2.0 * t[3] * t[3] + 2.0 * t[4] * t[4] + t[5] * t[5];
}

struct Aes {
  double sd = 0.0, dd = 0.0, sq = 0.0, dk = 0.0, qk = 0.0;
  double total() const { return sd + dd + sq + dk + qk; }
};

// The pair terms of one atom: charge–dipole and dipole–dipole per Cartesian
// component, then charge–quadrupole per quadrupole component.
struct PairTerms {
  std::array<double, 3> sd, dd;
  Quad sq;
};

// Adds the terms of atom a's row (partners in order, a itself skipped) to
// the three pair sums. The sums run in locals, which no load from the row
// can alias and no call interrupts: the chains of additions stay in
// registers, which is all their speed, for they cannot be split.
void add_row_terms(Aes& e, std::span<const PairTerms> row, size_t a) {
  double sd = e.sd, dd = e.dd, sq = e.sq;
  for (size_t b = 0; b < row.size(); ++b) {
    if (b == a) continue;
    const PairTerms& t = row[b];
    for (size_t c = 0; c < 3; ++c) {
      sd += t.sd[c];
      dd += t.dd[c];
    }
    for (size_t k = 0; k < 6; ++k) sq += t.sq[k];
  }
  e.sd = sd;
  e.dd = dd;
  e.sq = sq;
}

Aes anisotropic_energy(const SccData& d, const State& out, std::span<const double> q) {
  Aes e;
  const size_t n = q.size();
  const size_t batches = base::platform::chunk_count(n, kEnergyBatch);
  // Batches of atoms: their pair terms on the pool, then summed over atoms,
  // partners and components in order, as one loop adds them. The ordered
  // sum is one chain of additions and cannot be split; it takes a batch
  // while the pool computes the next one's terms, into the other buffer.
  // Entries (a, a) are never written nor read.
  using Buffer = std::vector<PairTerms, base::platform::UninitializedAllocator<PairTerms>>;
  std::array<Buffer, 2> terms{Buffer(std::min(n, kEnergyBatch) * n), Buffer(n > kEnergyBatch ? kEnergyBatch * n : 0)};
  const auto compute_row = [&](size_t a) {
    PairTerms* row = &terms[(a / kEnergyBatch) % 2][(a % kEnergyBatch) * n];
    const Vec3& mu = out.dipoles[a];
    const Quad& th = out.quadrupoles[a];
    for (size_t b = 0; b < n; ++b) {
      if (b == a) continue;
      const Vec3& kqd = d.k_qd[a * n + b];
      const auto& kdd = d.k_dd[a * n + b];
      const Vec3& mub = out.dipoles[b];
      PairTerms& t = row[b];
      for (size_t c = 0; c < 3; ++c) {
        t.sd[c] = mu[c] * -kqd[c] * q[b];
        t.dd[c] = mu[c] * 0.5 * (kdd[c * 3] * mub[0] + kdd[c * 3 + 1] * mub[1] + kdd[c * 3 + 2] * mub[2]);
      }
      for (size_t k = 0; k < 6; ++k) t.sq[k] = th[k] * d.k_qq[a * n + b][k] * q[b];
    }
  };
  const auto sum_batch = [&](size_t batch) {
    const size_t first = batch * kEnergyBatch, last = std::min(n, first + kEnergyBatch);
    const Buffer& buffer = terms[batch % 2];
    for (size_t a = first; a < last; ++a) {
      base::platform::check_interrupt();
      add_row_terms(e, std::span(buffer).subspan((a - first) * n, n), a);
      const Vec3& mu = out.dipoles[a];
      e.dk += d.dipole_kernel[a] * (mu[0] * mu[0] + mu[1] * mu[1] + mu[2] * mu[2]);
      e.qk += d.quadrupole_kernel[a] * quad_kernel_norm(out.quadrupoles[a]);
    }
  };
  // Step k: task 0 sums batch k − 1, the others compute batch k by rows.
  for (size_t k = 0; k <= batches; ++k) {
    const size_t sums = k > 0 ? 1 : 0;
    const size_t first = k * kEnergyBatch, rows = k < batches ? std::min(n, first + kEnergyBatch) - first : 0;
    base::platform::parallel_for(sums + base::platform::chunk_count(rows, kEnergyRowGrain), 1, [&](size_t task) {
      if (task < sums) return sum_batch(k - 1);
      const size_t row = (task - sums) * kEnergyRowGrain;
      for (size_t a = first + row; a < first + std::min(rows, row + kEnergyRowGrain); ++a) compute_row(a);
    });
  }
  return e;
}

// ∂E/∂(moment) of the charge-cycle energy at the given moments: per shell
// (γ·q and the third order), per atom (the multipole and D4 terms), per atomic
// dipole and quadrupole. The Fock matrix of those moments is built from them,
// and so is the gradient.
struct Potentials {
  std::vector<double> shell, atom;
  std::vector<Vec3> dipole;
  std::vector<Quad> quadrupole;
};

Potentials potentials(const SccData& d, const d4::D4Model& model, const State& in) {
  const size_t n_sh = d.shells.size(), n = in.dipoles.size();
  std::vector<double> v_shell(n_sh);
  base::platform::parallel_for(n_sh, 8 * kRowGrain, [&](size_t a) {
    // Down column a, which holds row a's values (γ is built symmetric), not
    // along the row, a cache line per entry.
    const double* gamma_a = d.gamma.col(static_cast<Eigen::Index>(a)).data();
    double v = 0.0;
    for (size_t b = 0; b < n_sh; ++b) v += gamma_a[b] * in.shell_charges[b];
    v_shell[a] = v + d.shells[a].third_order * in.shell_charges[a] * in.shell_charges[a];
  });
  const auto q_in = atomic_charges(d, in.shell_charges, n);
  std::vector<double> v_atom(n, 0.0);
  std::vector<Vec3> w(n, Vec3{});
  std::vector<Quad> u(n, Quad{});
  base::platform::parallel_for(n, kRowGrain, [&](size_t a) {
    // Summed in locals and stored once: the entries of neighbouring atoms
    // share cache lines, which stores from two threads per pair kept taking
    // from each other.
    Vec3 wa{};
    Quad ua{};
    double va = 0.0;
    for (size_t b = 0; b < n; ++b) {
      if (a == b) continue;
      const Vec3& kab = d.k_qd[a * n + b];
      const auto& kdd = d.k_dd[a * n + b];
      const Vec3& mub = in.dipoles[b];
      for (size_t c = 0; c < 3; ++c)
        wa[c] += -kab[c] * q_in[b] + (kdd[c * 3] * mub[0] + kdd[c * 3 + 1] * mub[1] + kdd[c * 3 + 2] * mub[2]);
      for (size_t k = 0; k < 6; ++k) ua[k] += d.k_qq[a * n + b][k] * q_in[b];
      double v = kab[0] * mub[0] + kab[1] * mub[1] + kab[2] * mub[2];
      for (size_t k = 0; k < 6; ++k) v += d.k_qq[a * n + b][k] * in.quadrupoles[b][k];
      va += v;
    }
    w[a] = wa;
    u[a] = ua;
    v_atom[a] = va;
  });
  for (size_t a = 0; a < n; ++a) {
    for (size_t c = 0; c < 3; ++c) w[a][c] += 2.0 * d.dipole_kernel[a] * in.dipoles[a][c];
    const Quad& th = in.quadrupoles[a];
    const Quad doubled{th[0], 2.0 * th[1], th[2], 2.0 * th[3], 2.0 * th[4], th[5]};
    for (size_t k = 0; k < 6; ++k) u[a][k] += 2.0 * d.quadrupole_kernel[a] * doubled[k];
  }
  const auto v_d4 = d4::charge_potential(model, d4::reference_weights(model, q_in));
  for (size_t a = 0; a < n; ++a) v_atom[a] += v_d4[a];
  return {std::move(v_shell), std::move(v_atom), std::move(w), std::move(u)};
}

Eigen::MatrixXd fock_matrix(const Gfn2Setup& s, const SccData& d, std::span<const double> v_shell,
                            std::span<const double> v_atom, std::span<const Vec3> w, std::span<const Quad> u) {
  const auto nb = static_cast<Eigen::Index>(s.basis.size());
  const auto& m = s.integrals;
  Eigen::MatrixXd f(nb, nb);
  // Pair (i, j > i) reads each integral matrix at (i, j) and at (j, i). By
  // tiles, (i, j) runs down a column and (j, i) along the rows of a few
  // columns, whose cache lines serve the next rows: a whole row at a time
  // strode through ten matrices, one page per entry. Each entry's arithmetic
  // is that of the row-by-row loop.
  const Eigen::Index blocks = (nb + kFockTile - 1) / kFockTile;
  std::vector<std::array<Eigen::Index, 2>> tiles;
  for (Eigen::Index bj = 0; bj < blocks; ++bj)
    for (Eigen::Index bi = 0; bi <= bj; ++bi) tiles.push_back({bi, bj});
  base::platform::parallel_for(tiles.size(), 1, [&](size_t t) {
    const Eigen::Index i0 = tiles[t][0] * kFockTile, j0 = tiles[t][1] * kFockTile;
    const Eigen::Index i1 = std::min(nb, i0 + kFockTile), j1 = std::min(nb, j0 + kFockTile);
    for (Eigen::Index j = j0; j < j1; ++j) {
      const size_t sb = d.shell_of[static_cast<size_t>(j)], ab = s.basis[static_cast<size_t>(j)].atom;
      for (Eigen::Index i = i0; i < std::min(i1, j); ++i) {
        const size_t sa = d.shell_of[static_cast<size_t>(i)], aa = s.basis[static_cast<size_t>(i)].atom;
        const double sij = m.overlap(i, j);
        double h2 = s.h0(i, j) - 0.5 * sij * (v_shell[sa] + v_shell[sb]) - 0.5 * sij * (v_atom[aa] + v_atom[ab]);
        for (size_t c = 0; c < 3; ++c) h2 -= 0.5 * (m.dipole[c](i, j) * w[aa][c] + m.dipole[c](j, i) * w[ab][c]);
        for (size_t k = 0; k < 6; ++k)
          h2 -= 0.5 * (m.quadrupole[k](i, j) * u[aa][k] + m.quadrupole[k](j, i) * u[ab][k]);
        f(i, j) = f(j, i) = h2;
      }
      if (j >= i1) continue;
      double h = s.h0(j, j) - v_shell[sb] - v_atom[ab];
      for (size_t c = 0; c < 3; ++c) h -= m.dipole[c](j, j) * w[ab][c];
      for (size_t k = 0; k < 6; ++k) h -= m.quadrupole[k](j, j) * u[ab][k];
      f(j, j) = h;
    }
  });
  return f;
}

// eV/Å, 3n values, with the three-body dispersion energy (hartree).
Gfn2Gradient gradient(std::span<const uint8_t> elements, std::span<const Vec3> positions_angstrom,
                             const Gfn2Setup& s, const SccData& d, const d4::D4Model& model, const State& st,
                             const Eigen::MatrixXd& p, const Eigen::MatrixXd& w, bool halogen_bond) {
  const Potentials v = potentials(d, model, st);
  std::vector<size_t> shell_atom;
  std::vector<double> hardness;
  for (const Shell& sh : d.shells) {
    shell_atom.push_back(sh.atom);
    hardness.push_back(sh.hardness);
  }
  const Gfn2GradientInput in{elements,  positions_angstrom, s,           model,    p,         w,
                             d.shell_of, shell_atom,        hardness,    st.shell_charges, st.dipoles,
                             st.quadrupoles, v.shell,       v.atom,      v.dipole, v.quadrupole, halogen_bond};
  auto g = gfn2_gradient(in);
  for (double& x : g.gradient) x *= units::kHartreeToEv * base::platform::units::kAngstromToBohr;
  return g;
}

}  // namespace

std::expected<Gfn2Result, std::string> solve_gfn2(std::span<const uint8_t> elements,
                                                  std::span<const Vec3> positions_angstrom,
                                                  const wavefunction::ChargeSpin& state,
                                                  const Gfn2Options& options) {
  const bool debug = dump::enabled();
  auto setup = prepare(elements, positions_angstrom);
  if (!setup) return std::unexpected(setup.error());
  const Gfn2Setup& s = *setup;
  const auto count = wavefunction::count_electrons(s.n_electrons, state, s.basis.size());
  if (!count) return std::unexpected(count.error());
  if (debug) {
    dump::integral_block(s.integrals);
    dump::setup_block(s);
  }
  const d4::D4Model model = d4::build_model(elements, s.positions_bohr);
  auto data = build_scc_data(elements, s);
  if (!data) return std::unexpected(data.error());
  const SccData& d = *data;

  const size_t n = elements.size(), n_sh = d.shells.size(), dim = n_sh + 9 * n;
  const auto nb = static_cast<Eigen::Index>(s.basis.size());
  // The basis lists each atom's functions together, atoms in order.
  std::vector<size_t> first_function(n + 1, s.basis.size());
  for (size_t f = s.basis.size(); f-- > 0;) first_function[s.basis[f].atom] = f;
  for (size_t a = n; a-- > 0;) first_function[a] = std::min(first_function[a], first_function[a + 1]);
  auto mixer = broyden::Broyden::make(dim, kMixerHistory);
  State in{std::vector<double>(n_sh, 0.0), std::vector<Vec3>(n, Vec3{}), std::vector<Quad>(n, Quad{})};
  State out;
  std::vector<double> packed_in, packed_out;
  std::vector<double> energies, occupations;
  // With a gradient: the last solve's density, orbitals and occupations. They
  // are let go before each solve, so the peak is the single point's.
  Eigen::MatrixXd last_density, last_coefficients;
  std::vector<double> last_occupations;
  double e_prev = 0.0, e_el = 0.0;
  const auto step = [&](size_t k) -> std::expected<void, std::string> {
    last_density.resize(0, 0);
    last_coefficients.resize(0, 0);
    const Potentials v = potentials(d, model, in);
    const Eigen::MatrixXd f = fock_matrix(s, d, v.shell, v.atom, v.dipole, v.quadrupole);
    auto orbitals = wavefunction::solve_orthogonalised(f, d.x, kNonFinite);
    if (!orbitals) return std::unexpected(orbitals.error());
    energies = orbitals->energies;
    const auto occ = spin_occupations(*count, energies);
    const std::vector<double>& two_f = occ.occupations;
    occupations = two_f;
    base::platform::check_interrupt();
    Eigen::MatrixXd p = wavefunction::density_from_occupations(orbitals->coefficients, two_f);
    if (options.gradient) {
      last_coefficients = std::move(orbitals->coefficients);
      last_occupations = two_f;
    }

    // Output moments.
    out = State{std::vector<double>(n_sh, 0.0), std::vector<Vec3>(n, Vec3{}), std::vector<Quad>(n, Quad{})};
    const Eigen::VectorXd gross = wavefunction::mulliken_gross(p, s.integrals.overlap);
    for (Eigen::Index i = 0; i < nb; ++i) out.shell_charges[d.shell_of[static_cast<size_t>(i)]] -= gross(i);
    for (size_t a = 0; a < n_sh; ++a) out.shell_charges[a] += d.shells[a].reference_occupation;
    // Per atom, column by column over the atom's rows (adjacent in each
    // column of the column-major matrices): the serial order of sums.
    // A task's atoms take each column together: their rows are adjacent, and
    // the cache lines and pages one atom would fetch alone serve them all.
    const size_t atom_blocks = base::platform::chunk_count(n, kMomentAtoms);
    base::platform::parallel_for(atom_blocks, 1, [&](size_t block) {
      const size_t first = block * kMomentAtoms, last = std::min(n, first + kMomentAtoms);
      // The sums run in locals, which no store through the matrices can
      // alias, and are stored once.
      std::array<std::array<double, 9>, kMomentAtoms> sums{};
      for (Eigen::Index j = 0; j < nb; ++j) {
        for (size_t a = first; a < last; ++a) {
          std::array<double, 9>& sum = sums[a - first];
          for (size_t f = first_function[a]; f < first_function[a + 1]; ++f) {
            const auto i = static_cast<Eigen::Index>(f);
            const double pij = p(i, j);
            if (std::fabs(pij) < 1e-15) continue;
            for (size_t k = 0; k < 3; ++k) sum[k] -= pij * s.integrals.dipole[k](i, j);
            for (size_t k = 0; k < 6; ++k) sum[3 + k] -= pij * s.integrals.quadrupole[k](i, j);
          }
        }
      }
      for (size_t a = first; a < last; ++a) {
        for (size_t k = 0; k < 3; ++k) out.dipoles[a][k] = sums[a - first][k];
        for (size_t k = 0; k < 6; ++k) out.quadrupoles[a][k] = sums[a - first][3 + k];
      }
    });
    // Energies of the output moments. The terms are independent: each is a
    // task of its own, and the multipole one, whose ordered sum is the
    // longest, starts first and hides the others.
    const auto q_out = atomic_charges(d, out.shell_charges, n);
    double e_band = 0.0, e_es2 = 0.0, e_3rd = 0.0, e_d4 = 0.0;
    Aes aes;
    base::platform::parallel_for(kEnergyTerms, 1, [&](size_t term) {
      switch (term) {
        case 0:
          aes = anisotropic_energy(d, out, q_out);
          break;
        case 1:
          e_d4 = d4::pairwise_energy(model, d4::reference_weights(model, q_out).weights);
          break;
        case 2:
          e_band = p.cwiseProduct(s.h0).sum();
          break;
        default: {
          const Eigen::Map<const Eigen::VectorXd> qsh(out.shell_charges.data(), static_cast<Eigen::Index>(n_sh));
          e_es2 = 0.5 * qsh.dot(d.gamma * qsh);
          for (size_t a = 0; a < n_sh; ++a) e_3rd += d.shells[a].third_order * std::pow(out.shell_charges[a], 3);
          e_3rd /= 3.0;
        }
      }
    });
    e_el = e_band + e_es2 + e_3rd + aes.total() + occ.entropy_term + e_d4;
    if (debug)
      dump::iteration_block({k + 1, s.repulsion + e_el, e_band, e_es2, e_3rd, aes.total(), e_d4, occ.entropy_term,
                             aes.sd, aes.dd, aes.sq, aes.dk, aes.qk, out.dipoles, out.quadrupoles, q_out});

    packed_in = pack(in);
    packed_out = pack(out);
    // Moved, not copied: a copy on one thread cost a share of each iteration.
    if (options.gradient) last_density = std::move(p);
    return {};
  };
  const double energy_tolerance = options.gradient ? kGradientEnergyTolerance : kEnergyTolerance;
  const double moment_tolerance = options.gradient ? kGradientMomentTolerance : kMomentTolerance;
  // The first iteration has no energy to compare with.
  const auto converged = [&](size_t k) {
    return k >= 1 && std::fabs(e_el - e_prev) < energy_tolerance &&
           wavefunction::self_consistency::rms_change(packed_out, packed_in) < moment_tolerance;
  };
  const auto mix = [&] {
    mixer.input = packed_in;
    mixer.set_residual(packed_out);
    mixer.update();
    in = unpack(mixer.input, n_sh, n);
    e_prev = e_el;
  };
  const auto outcome = wavefunction::self_consistency::iterate(kMaxIterations, step, converged, mix);
  if (!outcome) return std::unexpected(outcome.error());
  // Unconverged, the moments reported are the input of the last iteration.
  const State& final_state = outcome->converged ? out : in;

  Gfn2Result r;
  r.mulliken_charges = atomic_charges(d, final_state.shell_charges, n);
  // With a gradient, its pass over the triples gives the three-body energy.
  double e_disp = 0.0;
  if (options.gradient) {
    auto g = gradient(elements, positions_angstrom, s, d, model, final_state, last_density,
                      wavefunction::energy_weighted_density(last_coefficients, energies, last_occupations, last_density),
                      options.halogen_bond);
    r.gradient = std::move(g.gradient);
    e_disp = g.three_body_dispersion;
  } else {
    e_disp = d4::dispersion_energy(model, s.positions_bohr);
  }
  const double e_xb = options.halogen_bond ? halogen_bond_energy(elements, positions_angstrom) : 0.0;
  const double total = e_el + s.repulsion + e_disp + e_xb;
  if (!std::isfinite(total)) return std::unexpected(std::string(kNonFinite));
  for (const double e : energies) r.orbital_energies.push_back(e * units::kHartreeToEv);
  // As tblite reports it, the HOMO is the highest orbital holding more than
  // half an electron (a radical's singly occupied one, the upper of a
  // triplet's pair) and the LUMO the next: the alpha count's frontier, except
  // where smearing spreads electrons over degenerate orbitals (O2 with uhf=0).
  size_t held = 0;
  for (size_t k = 0; k < occupations.size(); ++k)
    if (occupations[k] > 0.5) held = k + 1;
  const auto frontier = wavefunction::closed_shell_frontier(r.orbital_energies, held);
  r.homo_energy = frontier.homo_energy;
  r.lumo_energy = frontier.lumo_energy;
  r.gap = frontier.gap;
  r.atomic_dipoles = final_state.dipoles;
  for (const Quad& th : final_state.quadrupoles) r.atomic_quadrupoles.push_back((th[0] + th[2]) + th[5]);
  r.electronic_energy = e_el * units::kHartreeToEv;
  r.repulsive_energy = s.repulsion * units::kHartreeToEv;
  r.dispersion_energy = e_disp * units::kHartreeToEv;
  r.halogen_bond_energy = e_xb * units::kHartreeToEv;
  r.total_energy = total * units::kHartreeToEv;
  r.n_basis = s.basis.size();
  r.n_electrons = count->electrons;
  r.converged = outcome->converged;
  r.scc_iterations = outcome->iterations;
  return r;
}

std::expected<base::surface::EnergyGradient, std::string> energy_and_gradient(std::span<const uint8_t> elements,
                                                                   std::span<const Vec3> positions_angstrom,
                                                                   const wavefunction::ChargeSpin& state,
                                                                   Gfn2Options options) {
  options.gradient = true;
  auto r = solve_gfn2(elements, positions_angstrom, state, options);
  if (!r) return std::unexpected(r.error());
  return base::surface::EnergyGradient{r->total_energy, std::move(r->gradient), r->converged};
}

std::array<double, 3> molecular_dipole_debye(const Gfn2Result& result, std::span<const Vec3> positions_angstrom) {
  std::array<double, 3> mu{};
  for (size_t a = 0; a < result.mulliken_charges.size(); ++a)
    for (size_t c = 0; c < 3; ++c)
      mu[c] += result.mulliken_charges[a] * positions_angstrom[a][c] * units::kDebyePerElectronAngstrom +
               result.atomic_dipoles[a][c] * units::kDebyePerElectronBohr;
  return mu;
}

}  // namespace tessanor::qm::xtb::gfn2
