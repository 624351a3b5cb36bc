// Conformer clustering by RMSD.
#include "common/call.hpp"
#include "common/checks.hpp"
#include "common/module.hpp"
#include "geometry/clustering/butina.hpp"
#include "registry.hpp"

namespace tessanor::python::clustering {

// Groups conformers by Kabsch RMSD for Python, as a full clustering, the bare RMSD matrix or just
// the indices of the cluster centroids. The three entry functions share one path:
// conformers_argument turns the nested list into C++ vectors, require_finite_conformers refuses
// bad coordinates, and the geometry code then runs without the interpreter's lock. Only the full
// clustering returns the record type; the other two give plain lists.
struct ClusterResultPy {
  size_t n_clusters = 0;
  // Holds one cluster number per conformer, and that number indexes centroid_indices and
  // cluster_sizes, which have n_clusters entries. For four conformers, [0, 0, 1, 0] goes with
  // sizes [3, 1], and centroids [0, 2] would name conformers 0 and 2 of the input.
  std::vector<size_t> assignments;
  std::vector<size_t> centroid_indices;
  std::vector<size_t> cluster_sizes;
  double rmsd_cutoff = 0.0;
};

const ClassDef& describe(const ClusterResultPy*) {
  static const ClassDef def{"ClusterResultPy",
                            {attr<&ClusterResultPy::n_clusters>("n_clusters", "int; number of clusters."),
                             attr<&ClusterResultPy::assignments>("assignments", "list[int]; cluster of each conformer."),
                             attr<&ClusterResultPy::centroid_indices>("centroid_indices", "list[int]; conformer index of each cluster's centroid."),
                             attr<&ClusterResultPy::cluster_sizes>("cluster_sizes", "list[int]; members of each cluster."),
                             attr<&ClusterResultPy::rmsd_cutoff>("rmsd_cutoff", "float; cutoff used, Å.")}};
  return def;
}

namespace {

using Conformers = std::vector<std::vector<double>>;

// One flat coordinate list per conformer, each refused as a coordinate
// argument is when it comes nested.
Conformers conformers_argument(const Call& c, size_t i) {
  // Not const, so that the coordinate vectors can be moved out below instead of copied.
  auto sets = c.get<std::vector<Coords>>(i);
  Conformers out;
  out.reserve(sets.size());
  for (Coords& s : sets) out.push_back(std::move(s.values));
  return out;
}

// "conformers[1][3] is 1e+12: every coordinate must lie within ±1e9 Å"
void require_finite_conformers(const Conformers& conformers) {
  // The index goes into the error text so that the caller can find the bad list. Lengths are
  // deliberately not compared, since lists that do not pair up are legal input; an empty outer
  // list passes too.
  for (size_t k = 0; k < conformers.size(); ++k) require_finite_coords(conformers[k], fmt::format("conformers[{}]", k));
}

constexpr char kButina[] = "butina_cluster(conformers, rmsd_cutoff=1.0)";
constexpr char kButinaDoc[] =
    "Butina (Taylor-Butina) clustering on conformers by RMSD similarity.\n"
    "\n"
    "conformers: list of flat coordinate arrays. rmsd_cutoff in Å.\n"
    "\n"
    "Args:\n"
    "    conformers (list[list[float]]): flat coordinates in Å of each conformer, same atoms in the same order.\n"
    "        Lists of different lengths, or of a length that is not a multiple of 3, are not refused: their\n"
    "        RMSD is NaN, so they are never neighbours and each one ends in a cluster of its own.\n"
    "    rmsd_cutoff (float): Kabsch RMSD at or below which two conformers are neighbours, Å. Any value is\n"
    "        accepted: a negative or NaN cutoff leaves every conformer in a cluster of its own, centroids in\n"
    "        index order, and an infinite one joins all that pair up.\n"
    "\n"
    "Returns:\n"
    "    ClusterResultPy\n"
    "\n"
    "Raises:\n"
    "    ValueError: a coordinate that is not finite or lies beyond ±1e9 Å.\n"
    "    MemoryError: an RMSD matrix past 16 GiB.";
// The geometry function has the same name, so its call must stay qualified: the bare name would
// find this wrapper.
PyObject* butina_cluster(Call& c) {
  const auto conformers = conformers_argument(c, 0);
  // No range check follows, because a negative, NaN or infinite cutoff has a defined outcome.
  const double cutoff = c.get_or<double>(1, 1.0);
  require_finite_conformers(conformers);
  auto r = without_gil([&] { return tessanor::geometry::clustering::butina_cluster(conformers, cutoff); });
  return wrap(ClusterResultPy{r.n_clusters, std::move(r.assignments), std::move(r.centroid_indices),
                              std::move(r.cluster_sizes), r.rmsd_cutoff});
}

constexpr char kRmsdMatrix[] = "rmsd_matrix(conformers)";
// At 8 bytes a value, 16 GiB is 2^31 values, so a square matrix reaches the limit at about 46340
// conformers.
constexpr char kRmsdMatrixDoc[] =
    "Compute the all-pairs RMSD matrix for a set of conformers.\n"
    "\n"
    "Returns a list-of-lists of RMSD values.\n"
    "\n"
    "Args:\n"
    "    conformers (list[list[float]]): flat coordinates in Å of each conformer, same atoms in the same order.\n"
    "        Lists of different lengths, or of a length that is not a multiple of 3, are not refused.\n"
    "\n"
    "Returns:\n"
    "    list[list[float]]: Kabsch RMSD of every pair, Å (NaN for two lists that do not pair up as whole\n"
    "        triples of one length).\n"
    "\n"
    "Raises:\n"
    "    ValueError: a coordinate that is not finite or lies beyond ±1e9 Å.\n"
    "    MemoryError: a matrix past 16 GiB.";
// The matrix is complete before the lock is taken back, and only then does to_python build the
// nested lists, which needs the lock.
PyObject* rmsd_matrix(Call& c) {
  const auto conformers = conformers_argument(c, 0);
  require_finite_conformers(conformers);
  return to_python(without_gil([&] { return tessanor::geometry::clustering::rmsd_matrix(conformers); }));
}

constexpr char kFilterDiverse[] = "filter_diverse(conformers, rmsd_cutoff=1.0)";
constexpr char kFilterDiverseDoc[] =
    "Filter conformer ensemble to keep only diverse cluster centroids.\n"
    "\n"
    "Returns indices of representative conformers.\n"
    "\n"
    "Args:\n"
    "    conformers (list[list[float]]): flat coordinates in Å of each conformer, as in `butina_cluster`:\n"
    "        lists that do not pair up with the others are kept, each as its own centroid.\n"
    "    rmsd_cutoff (float): clustering cutoff, Å, as in `butina_cluster` (negative or NaN: every\n"
    "        conformer is kept).\n"
    "\n"
    "Returns:\n"
    "    list[int]: indices of the cluster centroids.\n"
    "\n"
    "Raises:\n"
    "    ValueError: a coordinate that is not finite or lies beyond ±1e9 Å.\n"
    "    MemoryError: an RMSD matrix past 16 GiB.";
// Runs the same clustering with the same default cutoff as butina_cluster, so it returns what
// centroid_indices would hold there. Keep the two defaults equal.
PyObject* filter_diverse(Call& c) {
  const auto conformers = conformers_argument(c, 0);
  const double cutoff = c.get_or<double>(1, 1.0);
  require_finite_conformers(conformers);
  // The lambda returns the vector by value, so it outlives the temporary clustering result it is
  // taken from.
  return to_python(without_gil([&] { return tessanor::geometry::clustering::butina_cluster(conformers, cutoff).centroid_indices; }));
}

}  // namespace

// The functions go straight into the given module, not into a submodule. The class is registered
// too, so that the type of butina_cluster's result can be reached by name.
void register_clustering(PyObject* m) {
  add_function(m, function<kButina, butina_cluster>(kButinaDoc));
  add_function(m, function<kRmsdMatrix, rmsd_matrix>(kRmsdMatrixDoc));
  add_function(m, function<kFilterDiverse, filter_diverse>(kFilterDiverseDoc));
  add_class<ClusterResultPy>(m);
}

}  // namespace tessanor::python::clustering
