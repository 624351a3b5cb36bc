// M. Wolfsberg, L. Helmholz, J. Chem. Phys. 20, 837 (1952); R. Hoffmann,
// J. Chem. Phys. 39, 1397 (1963).
#include "base/platform/interrupt.hpp"
#include "qm/eht/hamiltonian.hpp"

#include <stdexcept>

namespace tessanor::qm::eht::hamiltonian {

// Sets the diagonal from the orbital energies first, since each off-diagonal pair is then computed
// from two finished diagonal entries and one element of the strict upper triangle of S. Writing
// that value to both halves keeps H exactly symmetric.
Eigen::MatrixXd build_hamiltonian(std::span<const EhtBasisFunction> basis, const Eigen::MatrixXd& s,
                                  std::optional<double> k) {
  const double f = k ? 0.5 * *k : 0.875;
  const auto n = static_cast<Eigen::Index>(basis.size());
  if (s.rows() != n || s.cols() != n)
    throw std::logic_error("build_hamiltonian: overlap matrix does not match the basis");
  Eigen::MatrixXd h(n, n);
  for (Eigen::Index i = 0; i < n; ++i) h(i, i) = basis[static_cast<size_t>(i)].vsip;
  for (Eigen::Index j = 0; j < n; ++j) {
    base::platform::check_interrupt();
    for (Eigen::Index i = 0; i < j; ++i) {
      // Two carbon 2s functions with S = 0.4 and the default factor give 0.875 · 0.4 · (−42.8) =
      // −14.98 eV.
      const double v = f * s(i, j) * (h(i, i) + h(j, j));
      h(i, j) = v;
      h(j, i) = v;
    }
  }
  return h;
}

}  // namespace tessanor::qm::eht::hamiltonian
