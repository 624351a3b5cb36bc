// tessanor.alpha: embedding from interatomic distances.
#include <cstdint>
#include <tuple>
#include <vector>

#include "common/call.hpp"
#include "common/module.hpp"
#include "common/result_class.hpp"
#include "geometry/sdr/sdr.hpp"
#include "registry.hpp"

namespace tessanor::python::alpha {

struct SdrConvergenceRecord {
  uint64_t iterations;
  bool converged;
  double final_residual;
  uint64_t neg_eigenvalues_removed;
};
struct SdrResultRecord {
  std::vector<double> coords;
  uint64_t num_atoms;
  SdrConvergenceRecord convergence;
  double max_distance_error;
  uint64_t retries_avoided;
};

const ClassDef& describe(const SdrConvergenceRecord*) {
  static const ClassDef def{"SdrConvergencePy",
                            {attr<&SdrConvergenceRecord::iterations>("iterations"),
                             attr<&SdrConvergenceRecord::converged>("converged"),
                             attr<&SdrConvergenceRecord::final_residual>("final_residual"),
                             attr<&SdrConvergenceRecord::neg_eigenvalues_removed>("neg_eigenvalues_removed")}};
  return def;
}
const ClassDef& describe(const SdrResultRecord*) {
  static const ClassDef def{"SdrResultPy",
                            {attr<&SdrResultRecord::coords>("coords"), attr<&SdrResultRecord::num_atoms>("num_atoms"),
                             attr<&SdrResultRecord::convergence>("convergence"),
                             attr<&SdrResultRecord::max_distance_error>("max_distance_error"),
                             attr<&SdrResultRecord::retries_avoided>("retries_avoided")}};
  return def;
}

namespace {

namespace core = ::tessanor::geometry::sdr;

constexpr char kSdrEmbed[] = "sdr_embed_py(distance_pairs, n_atoms, max_iterations=500, tolerance=1e-6)";
constexpr char kSdrEmbedDoc[] =
    "Embed a molecule from pairwise distances using Semidefinite Relaxation.\n\nArgs:\n    distance_pairs "
    "(list[tuple[int, int, float]]): (i, j, d_ij) triples.\n    n_atoms (int): Total number of atoms.\n    "
    "max_iterations (int, default 500)\n    tolerance (float, default 1e-6)\n\nReturns:\n    SdrResultPy";
PyObject* sdr_embed_py(Call& c) {
  const auto raw_pairs = c.get<std::vector<std::tuple<uint64_t, uint64_t, double>>>(0);
  const auto n_atoms = c.get<uint64_t>(1);
  const auto max_iterations = c.get_or<uint64_t>(2, 500);
  const auto tolerance = c.get_or<double>(3, 1e-6);
  std::vector<core::DistancePair> pairs;
  pairs.reserve(raw_pairs.size());
  for (const auto& [i, j, d] : raw_pairs) pairs.push_back({i, j, d});
  core::SdrResult r = unwrap(without_gil([&] {
    return core::sdr_embed(pairs, n_atoms, max_iterations, tolerance);
  }), PyExc_ValueError);
  const core::SdrConvergence& cv = r.convergence;
  return wrap(SdrResultRecord{std::move(r.coords), r.num_atoms,
                              SdrConvergenceRecord{cv.iterations, cv.converged, cv.final_residual,
                                                   cv.neg_eigenvalues_removed},
                              r.max_distance_error, r.retries_avoided});
}

}  // namespace

void register_sdr(PyObject* m) {
  add_class<SdrConvergenceRecord>(m);
  add_class<SdrResultRecord>(m);
  add_function(m, function<kSdrEmbed, sdr_embed_py>(kSdrEmbedDoc));
}

}  // namespace tessanor::python::alpha
