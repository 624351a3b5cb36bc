// Single molecular properties: RMSD after superposition.
#include "alignment/kabsch.hpp"
#include "common/call.hpp"
#include "common/module.hpp"
#include "platform/numfmt.hpp"
#include "registry.hpp"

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

constexpr char kRmsd[] = "rmsd(coords, reference)";
PyObject* rmsd(Call& c) {
  const auto coords = c.get<std::vector<double>>(0);
  const auto reference = c.get<std::vector<double>>(1);
  auto r = alignment::kabsch_align(coords, reference);
  return wrap(AlignmentResultPy{r.rmsd, std::move(r.aligned_coords)});
}

}  // namespace

void register_properties(PyObject* m) {
  add_function(m, function<kRmsd, rmsd>());
  add_class<AlignmentResultPy>(m);
}

}  // namespace tessanor::python::properties
