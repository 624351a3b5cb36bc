#include "qm/eht/overlap.hpp"

#include <vector>

#include "base/platform/pool.hpp"
#include "qm/wavefunction/sto_ng.hpp"

namespace tessanor::qm::eht::overlap {

Eigen::MatrixXd build_overlap_matrix(std::span<const EhtBasisFunction> basis) {
  const size_t n = basis.size();
  std::vector<wavefunction::sto_ng::Contraction> prepared;
  prepared.reserve(n);
  for (const EhtBasisFunction& f : basis) prepared.push_back(contraction(f));

  const auto ni = static_cast<Eigen::Index>(n);
  Eigen::MatrixXd s = Eigen::MatrixXd::Zero(ni, ni);
  // Every element is computed on its own, so the split over rows cannot
  // change a single bit of the result.
  base::platform::parallel_for(n, 16, [&](size_t i) {
    const auto ii = static_cast<Eigen::Index>(i);
    s(ii, ii) = 1.0;
    for (size_t j = i + 1; j < n; ++j) {
      const double v = wavefunction::sto_ng::overlap(prepared[i], prepared[j]);
      const auto jj = static_cast<Eigen::Index>(j);
      s(ii, jj) = v;
      s(jj, ii) = v;
    }
  });
  return s;
}

}  // namespace tessanor::qm::eht::overlap
