// Single molecular properties: Gasteiger charges, RMSD after superposition
// (`sasa` lives in properties_sasa.cpp).
#include <fmt/format.h>

#include "alignment/kabsch.hpp"
#include "charges/charges.hpp"
#include "common/call.hpp"
#include "common/module.hpp"
#include "platform/numfmt.hpp"
#include "registry.hpp"

namespace tessanor::charges::gasteiger {

namespace {
std::string charge_repr(const ChargeResult& r) {
  return fmt::format("ChargeResult(n_atoms={}, total_charge={}, iterations={}, converged={})", r.charges.size(),
                     platform::fixed(r.total_charge, 4), r.iterations, platform::boolean(r.converged));
}
}  // namespace

const python::ClassDef& describe(const ChargeResult*) {
  using python::attr;
  static const python::ClassDef def{"ChargeResultPy",
                                    {attr<&ChargeResult::charges>("charges"),
                                     attr<&ChargeResult::iterations>("iterations"),
                                     attr<&ChargeResult::total_charge>("total_charge"),
                                     attr<&ChargeResult::converged>("converged")},
                                    python::repr<ChargeResult, charge_repr>()};
  return def;
}

}  // namespace tessanor::charges::gasteiger

namespace tessanor::python::properties {

struct AlignmentResultPy {
  double rmsd = 0.0;
  std::vector<double> aligned_coords;
};

std::string alignment_repr(const AlignmentResultPy& r) {
  return "AlignmentResult(rmsd=" + platform::fixed(r.rmsd, 4) + " Å)";
}

const ClassDef& describe(const AlignmentResultPy*) {
  static const ClassDef def{"AlignmentResultPy",
                            {attr<&AlignmentResultPy::rmsd>("rmsd"),
                             attr<&AlignmentResultPy::aligned_coords>("aligned_coords")},
                            repr<AlignmentResultPy, alignment_repr>()};
  return def;
}

namespace {

using charges::gasteiger::ChargeResult;

constexpr char kCharges[] = "charges(smiles)";
PyObject* charges(Call& c) {
  const auto smiles = c.get<std::string>(0);
  return wrap(unwrap(charges::compute_charges(smiles)));
}

constexpr char kRmsd[] = "rmsd(coords, reference)";
PyObject* rmsd(Call& c) {
  const auto coords = c.get<std::vector<double>>(0);
  const auto reference = c.get<std::vector<double>>(1);
  auto r = alignment::kabsch_align(coords, reference);
  return wrap(AlignmentResultPy{r.rmsd, std::move(r.aligned_coords)});
}

}  // namespace

void register_properties(PyObject* m) {
  add_function(m, function<kCharges, charges>());
  register_sasa_function(m);
  add_function(m, function<kRmsd, rmsd>());
  add_class<ChargeResult>(m);
  register_sasa_class(m);
  add_class<AlignmentResultPy>(m);
}

}  // namespace tessanor::python::properties
