// EHT single point. The generalised problem H C = S C ε is solved by Löwdin
// symmetric orthogonalisation, X = S^(−1/2), with directions of overlap
// eigenvalue ≤ 1e-10 dropped so that (near-)coincident atoms cannot blow up X.
#include "eht/solver.hpp"

#include <cmath>

#include <Eigen/Dense>

#include "eht/basis.hpp"
#include "eht/hamiltonian.hpp"
#include "eht/overlap.hpp"
#include "platform/linalg.hpp"
#include "platform/sort.hpp"

namespace tessanor::eht {
namespace {

constexpr double kOverlapCutoff = 1e-10;

constexpr const char* kNotFinite = "EHT orbital energies are not finite numbers";

bool finite(const Vec3& v) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); }

}  // namespace

// Cheap input checks come first, then the overlap and Hamiltonian matrices, two eigen-solves and
// the frontier orbitals. Failures come back as messages, and no partial result is returned.
std::expected<EhtResult, std::string> solve_eht(std::span<const uint8_t> elements, std::span<const Vec3> positions,
                                                std::optional<double> k) {
  if (elements.size() != positions.size())
    return std::unexpected("Element and position arrays must have equal length");

  EhtSupport support = eht_support(elements);
  if (!support.unsupported_elements.empty()) {
    // The support warnings become the error text, joined by single spaces.
    std::string message;
    for (const std::string& w : support.warnings) message += (message.empty() ? "" : " ") + w;
    return std::unexpected(message);
  }

  const std::vector<EhtBasisFunction> basis = build_basis(elements, positions);
  if (basis.empty()) return std::unexpected("No valence orbitals found for given elements");
  // Non-finite centres (also ångström values that overflow in bohr) would make
  // the eigenvalues unorderable.
  for (const EhtBasisFunction& f : basis)
    if (!finite(f.center)) return std::unexpected("Atom positions must be finite numbers");

  const Eigen::MatrixXd s = overlap::build_overlap_matrix(basis);
  // The Hamiltonian is built from the overlap, since Wolfsberg–Helmholz off-diagonal elements are
  // proportional to it; s must therefore come first.
  const Eigen::MatrixXd h = hamiltonian::build_hamiltonian(basis, s, k);

  auto s_eig = platform::symmetric_eigen(s, kNotFinite);
  if (!s_eig) return std::unexpected(s_eig.error());
  const Eigen::VectorXd& lambda = s_eig->values;
  const Eigen::MatrixXd& u = s_eig->vectors;
  Eigen::VectorXd d(lambda.size());
  // An eigenvalue of 0.25 gives 2. One of 1e-12 would give a factor of a million and is set to 0
  // instead.
  for (Eigen::Index i = 0; i < lambda.size(); ++i) d(i) = lambda(i) > kOverlapCutoff ? 1.0 / std::sqrt(lambda(i)) : 0.0;
  const Eigen::MatrixXd ud = u * d.asDiagonal();
  // The three dense products dominate once the eigen-solves are fast: BLAS.
  const Eigen::MatrixXd x = platform::multiply(ud, u, /*transpose_b=*/true);

  // X is symmetric, so X·H·X needs no transpose. It turns the generalised problem into an ordinary
  // one with orthonormal eigenvectors, which X later maps back to the original basis functions.
  const Eigen::MatrixXd xh = platform::multiply(x, h);
  const Eigen::MatrixXd h_prime = platform::multiply(xh, x);
  auto h_eig = platform::symmetric_eigen(h_prime, kNotFinite);
  if (!h_eig) return std::unexpected(h_eig.error());
  const Eigen::VectorXd& eps = h_eig->values;
  const Eigen::MatrixXd c = platform::multiply(x, h_eig->vectors);

  const size_t n = basis.size();
  // The same order must be applied to energies and coefficient columns, or orbitals would be
  // paired with the wrong energies.
  const std::vector<size_t> order =
      platform::stable_ascending_order(std::span<const double>(eps.data(), static_cast<size_t>(eps.size())));

  EhtResult r;
  r.energies.resize(n);
  for (size_t mo = 0; mo < n; ++mo) r.energies[mo] = eps(static_cast<Eigen::Index>(order[mo]));
  r.coefficients.assign(n, std::vector<double>(n));
  for (size_t mu = 0; mu < n; ++mu)
    for (size_t mo = 0; mo < n; ++mo)
      r.coefficients[mu][mo] = c(static_cast<Eigen::Index>(mu), static_cast<Eigen::Index>(order[mo]));

  for (const uint8_t z : elements) r.n_electrons += eht_valence_electrons(z);
  // An odd electron takes an orbital of its own: 7 electrons give 3 + 1 = 4 occupied orbitals, so
  // the HOMO has index 3 and the LUMO index 4.
  const size_t n_occ = r.n_electrons / 2 + r.n_electrons % 2;
  r.homo_index = (n_occ >= 1 && n_occ - 1 < n) ? n_occ - 1 : 0;
  // When no orbital is left empty the LUMO falls back to the HOMO and the gap is 0: 4 electrons in
  // 2 orbitals give index 1 for both.
  r.lumo_index = n_occ < n ? n_occ : r.homo_index;
  r.homo_energy = r.energies[r.homo_index];
  r.lumo_energy = r.energies[r.lumo_index];
  r.gap = r.lumo_index == r.homo_index ? 0.0 : r.lumo_energy - r.homo_energy;
  // Moved only now, because nothing below reads support again.
  r.support = std::move(support);
  return r;
}

}  // namespace tessanor::eht
