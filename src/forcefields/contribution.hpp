#pragma once
// The one interface every classical force-field term implements. A force field
// is an ordered list of terms; each term holds the atom indices and parameters
// it was built with and adds its own gradient into the caller's buffer.
#include <cstddef>
#include <memory>
#include <span>
#include <vector>

namespace tessanor::forcefields {

class ForceFieldContribution {
 public:
  virtual ~ForceFieldContribution() = default;

  // Energy (kcal/mol) at `coords` (flat x0, y0, z0, x1 … in Å). Adds dE/dx
  // (kcal/mol/Å) into `gradient` at 3a, 3a+1, 3a+2 for each atom a of the term
  // and touches nothing else. Stateless and safe to call concurrently as long
  // as each call has its own gradient buffer. An atom outside either span is
  // a broken invariant and throws std::out_of_range.
  virtual double evaluate(std::span<const double> coords, std::span<double> gradient) const = 0;
};

// A force field: terms in build order, owned by the list.
using TermList = std::vector<std::unique_ptr<ForceFieldContribution>>;

// Throws std::out_of_range unless atom `a` lies inside both spans. Terms call
// it once per atom before touching either buffer.
void check_atom(size_t a, std::span<const double> coords, std::span<double> gradient);

}  // namespace tessanor::forcefields
