// Conformer clustering by RMSD.
#include "common/call.hpp"
#include "common/checks.hpp"
#include "common/module.hpp"
#include "geometry/clustering/butina.hpp"
#include "registry.hpp"

namespace tessanor::python::clustering {

struct ClusterResultPy {
  size_t n_clusters = 0;
  std::vector<size_t> assignments;
  std::vector<size_t> centroid_indices;
  std::vector<size_t> cluster_sizes;
  double rmsd_cutoff = 0.0;
};

const ClassDef& describe(const ClusterResultPy*) {
  static const ClassDef def{"ClusterResultPy",
                            {attr<&ClusterResultPy::n_clusters>("n_clusters"),
                             attr<&ClusterResultPy::assignments>("assignments"),
                             attr<&ClusterResultPy::centroid_indices>("centroid_indices"),
                             attr<&ClusterResultPy::cluster_sizes>("cluster_sizes"),
                             attr<&ClusterResultPy::rmsd_cutoff>("rmsd_cutoff")}};
  return def;
}

namespace {

using Conformers = std::vector<std::vector<double>>;

// One flat coordinate list per conformer, each refused as a coordinate
// argument is when it comes nested.
Conformers conformers_argument(const Call& c, size_t i) {
  auto sets = c.get<std::vector<Coords>>(i);
  Conformers out;
  out.reserve(sets.size());
  for (Coords& s : sets) out.push_back(std::move(s.values));
  return out;
}

// "conformers[1][3] is 1e+12: every coordinate must lie within ±1e9 Å"
void require_finite_conformers(const Conformers& conformers) {
  for (size_t k = 0; k < conformers.size(); ++k) require_finite_coords(conformers[k], fmt::format("conformers[{}]", k));
}

constexpr char kButina[] = "butina_cluster(conformers, rmsd_cutoff=1.0)";
PyObject* butina_cluster(Call& c) {
  const auto conformers = conformers_argument(c, 0);
  const double cutoff = c.get_or<double>(1, 1.0);
  require_finite_conformers(conformers);
  auto r = without_gil([&] { return tessanor::geometry::clustering::butina_cluster(conformers, cutoff); });
  return wrap(ClusterResultPy{r.n_clusters, std::move(r.assignments), std::move(r.centroid_indices),
                              std::move(r.cluster_sizes), r.rmsd_cutoff});
}

constexpr char kRmsdMatrix[] = "rmsd_matrix(conformers)";
PyObject* rmsd_matrix(Call& c) {
  const auto conformers = conformers_argument(c, 0);
  require_finite_conformers(conformers);
  return to_python(without_gil([&] { return tessanor::geometry::clustering::rmsd_matrix(conformers); }));
}

constexpr char kFilterDiverse[] = "filter_diverse(conformers, rmsd_cutoff=1.0)";
PyObject* filter_diverse(Call& c) {
  const auto conformers = conformers_argument(c, 0);
  const double cutoff = c.get_or<double>(1, 1.0);
  require_finite_conformers(conformers);
  return to_python(without_gil([&] { return tessanor::geometry::clustering::butina_cluster(conformers, cutoff).centroid_indices; }));
}

}  // namespace

void register_clustering(PyObject* m) {
  add_function(m, function<kButina, butina_cluster>(
                      "Butina (Taylor-Butina) clustering on conformers by RMSD similarity.\n\nconformers: list of flat "
                      "coordinate arrays. rmsd_cutoff in Å."));
  add_function(m, function<kRmsdMatrix, rmsd_matrix>(
                      "Compute the all-pairs RMSD matrix for a set of conformers.\n\nReturns a list-of-lists of RMSD "
                      "values."));
  add_function(m, function<kFilterDiverse, filter_diverse>(
                      "Filter conformer ensemble to keep only diverse cluster centroids.\n\nReturns indices of "
                      "representative conformers."));
  add_class<ClusterResultPy>(m);
}

}  // namespace tessanor::python::clustering
