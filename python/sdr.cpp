// tessanor.alpha: embedding from interatomic distances.
#include <cstdint>
#include <tuple>
#include <vector>

#include "common/call.hpp"
#include "common/checks.hpp"
#include "common/module.hpp"
#include "common/result_class.hpp"
#include "geometry/sdr/sdr.hpp"
#include "registry.hpp"

namespace tessanor::python::alpha {

// Binds an embedding that turns pairwise distances into coordinates. The function checks the
// iteration limit and tolerance, repacks the Python triples into core pairs, and runs the solver
// without the interpreter lock. The solver's result is then moved into two nested records, which
// keep the Python attributes apart from the core types.
struct SdrConvergenceRecord {
  uint64_t iterations;
  bool converged;
  double final_residual;
  uint64_t neg_eigenvalues_removed;
};
// The convergence record is nested by value, so Python sees it as an object of its own under one
// attribute, and it needs its own class definition and registration.
struct SdrResultRecord {
  std::vector<double> coords;
  uint64_t num_atoms;
  SdrConvergenceRecord convergence;
  double max_distance_error;
  uint64_t retries_avoided;
};

const ClassDef& describe(const SdrConvergenceRecord*) {
  static const ClassDef def{"SdrConvergencePy",
                            {attr<&SdrConvergenceRecord::iterations>("iterations", "int; iterations run."),
                             attr<&SdrConvergenceRecord::converged>("converged", "bool; whether the residual fell below the tolerance."),
                             attr<&SdrConvergenceRecord::final_residual>("final_residual", "float; last residual."),
                             attr<&SdrConvergenceRecord::neg_eigenvalues_removed>("neg_eigenvalues_removed", "int; negative eigenvalues projected out.")}};
  return def;
}
const ClassDef& describe(const SdrResultRecord*) {
  static const ClassDef def{"SdrResultPy",
                            {attr<&SdrResultRecord::coords>("coords", "list[float]; flat coordinates, Å."), attr<&SdrResultRecord::num_atoms>("num_atoms", "int; number of atoms."),
                             attr<&SdrResultRecord::convergence>("convergence", "SdrConvergencePy; how the iteration ended."),
                             attr<&SdrResultRecord::max_distance_error>("max_distance_error", "float; largest error of a given distance, Å."),
                             attr<&SdrResultRecord::retries_avoided>("retries_avoided", "int; embedding retries saved (bookkeeping).")}};
  return def;
}

namespace {

namespace core = ::tessanor::geometry::sdr;

constexpr char kSdrEmbed[] = "sdr_embed_py(distance_pairs, n_atoms, max_iterations=500, tolerance=1e-6)";
constexpr char kSdrEmbedDoc[] =
    "Embed a molecule from pairwise distances using Semidefinite Relaxation.\n"
    "\n"
    "Needs complete, consistent distances: a missing pair counts as distance 0.\n"
    "\n"
    "Args:\n"
    "    distance_pairs (list[tuple[int, int, float]]): (i, j, d_ij) triples, d in Å.\n"
    "    n_atoms (int): Total number of atoms.\n"
    "    max_iterations (int): projection iterations; > 0.\n"
    "    tolerance (float): convergence tolerance of the residual; finite and ≥ 0.\n"
    "\n"
    "Returns:\n"
    "    SdrResultPy\n"
    "\n"
    "Raises:\n"
    "    ValueError: an index past n_atoms, max_iterations 0, a tolerance that is negative or not finite,\n"
    "        or a setting the solver refuses.";
PyObject* sdr_embed_py(Call& c) {
  // Indices are read as unsigned 64-bit numbers, so no negative index can reach the solver.
  const auto raw_pairs = c.get<std::vector<std::tuple<uint64_t, uint64_t, double>>>(0);
  const auto n_atoms = c.get<uint64_t>(1);
  const auto max_iterations = c.get_or<uint64_t>(2, 500);
  const auto tolerance = c.get_or<double>(3, 1e-6);
  // The type is unsigned, which leaves 0 as the only value too small.
  if (max_iterations == 0) throw value_error("max_iterations must be > 0, got 0");
  require_at_least(tolerance, 0.0, "tolerance");
  std::vector<core::DistancePair> pairs;
  pairs.reserve(raw_pairs.size());
  // Indices are not compared with n_atoms here, so the ValueError promised for one past the end
  // has to come out of the unwrap below. The triple (0, 1, 1.5) becomes the pair {0, 1, 1.5}, in
  // list order and with duplicates kept.
  for (const auto& [i, j, d] : raw_pairs) pairs.push_back({i, j, d});
  // The lambda reads only C++ locals, which outlive it. Every failure the solver returns is raised
  // as ValueError, after the lock is taken back.
  core::SdrResult r = unwrap(without_gil([&] {
    return core::sdr_embed(pairs, n_atoms, max_iterations, tolerance);
  }), PyExc_ValueError);
  // This refers into r, so r must stay alive until the record is built. Only r.coords is moved out
  // below, which leaves these fields intact.
  const core::SdrConvergence& cv = r.convergence;
  // The values are matched to fields by position. iterations and neg_eigenvalues_removed have the
  // same type, so swapping them would still compile; keep this order in step with the struct.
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
