// Rings, fingerprints and conformer clustering.
#include <fmt/format.h>

#include "chem/fingerprints/ecfp.hpp"
#include "chem/rings/sssr.hpp"
#include "common/call.hpp"
#include "common/module.hpp"
#include "geometry/clustering/butina.hpp"
#include "registry.hpp"

namespace tessanor::python::rings {

struct RingInfoPy {
  std::vector<size_t> atoms;
  size_t size = 0;
  bool is_aromatic = false;
};

const ClassDef& describe(const RingInfoPy*) {
  static const ClassDef def{"RingInfoPy",
                            {attr<&RingInfoPy::atoms>("atoms"), attr<&RingInfoPy::size>("size"),
                             attr<&RingInfoPy::is_aromatic>("is_aromatic")}};
  return def;
}

struct SssrResultPy {
  std::vector<RingInfoPy> rings;
  std::vector<size_t> atom_ring_count;
  std::vector<std::vector<size_t>> atom_ring_sizes;
  std::vector<size_t> ring_size_histogram;
};

const ClassDef& describe(const SssrResultPy*) {
  static const ClassDef def{"SssrResultPy",
                            {attr<&SssrResultPy::rings>("rings"), attr<&SssrResultPy::atom_ring_count>("atom_ring_count"),
                             attr<&SssrResultPy::atom_ring_sizes>("atom_ring_sizes"),
                             attr<&SssrResultPy::ring_size_histogram>("ring_size_histogram")}};
  return def;
}

// The fingerprint keeps its on bits as an ordered set; `tanimoto` reads it in
// place.
struct ECFPFingerprintPy {
  tessanor::chem::fingerprints::ecfp::Fingerprint fingerprint;
};

PyObject* fp_n_bits(const ECFPFingerprintPy& r) { return to_python(r.fingerprint.n_bits); }
PyObject* fp_on_bits(const ECFPFingerprintPy& r) {
  const auto& bits = r.fingerprint.on_bits;
  return to_python(std::vector<uint64_t>(bits.begin(), bits.end()));
}
PyObject* fp_radius(const ECFPFingerprintPy& r) { return to_python(r.fingerprint.radius); }
PyObject* fp_density(const ECFPFingerprintPy& r) { return to_python(r.fingerprint.density); }

const ClassDef& describe(const ECFPFingerprintPy*) {
  static const ClassDef def{"ECFPFingerprintPy",
                            {computed<ECFPFingerprintPy, fp_n_bits>("n_bits"),
                             computed<ECFPFingerprintPy, fp_on_bits>("on_bits"),
                             computed<ECFPFingerprintPy, fp_radius>("radius"),
                             computed<ECFPFingerprintPy, fp_density>("density")}};
  return def;
}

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

constexpr char kSssr[] = "sssr(smiles)";
PyObject* sssr(Call& c) {
  const auto smiles = c.get<std::string>(0);
  auto r = unwrap(without_gil([&] { return tessanor::chem::rings::sssr_from_smiles(smiles); }));
  SssrResultPy out{{}, std::move(r.atom_ring_count), std::move(r.atom_ring_sizes), std::move(r.ring_size_histogram)};
  out.rings.reserve(r.rings.size());
  for (auto& ring : r.rings) out.rings.push_back({std::move(ring.atoms), ring.size, ring.is_aromatic});
  return wrap(std::move(out));
}

constexpr char kEcfp[] = "ecfp(smiles, radius=2, n_bits=2048)";
PyObject* ecfp(Call& c) {
  namespace ecfp = tessanor::chem::fingerprints::ecfp;
  const auto smiles = c.get<std::string>(0);
  const auto radius = c.get_or<uint64_t>(1, 2);
  const auto n_bits = c.get_or<uint64_t>(2, 2048);
  if (radius > ecfp::kMaxRadius) throw value_error(fmt::format("radius must be <= {}", ecfp::kMaxRadius));
  return wrap(ECFPFingerprintPy{unwrap(ecfp::compute_ecfp(smiles, radius, n_bits))});
}

constexpr char kTanimoto[] = "tanimoto(fp1, fp2)";
PyObject* tanimoto(Call& c) {
  const auto& a = c.get_instance<ECFPFingerprintPy>(0);
  const auto& b = c.get_instance<ECFPFingerprintPy>(1);
  // Bits folded to different lengths do not name the same substructures.
  if (a.fingerprint.n_bits != b.fingerprint.n_bits)
    throw value_error(fmt::format("fp2 has n_bits {} but fp1 has n_bits {}: fingerprints must have the same length",
                                  b.fingerprint.n_bits, a.fingerprint.n_bits));
  return to_python(tessanor::chem::fingerprints::ecfp::tanimoto(a.fingerprint, b.fingerprint));
}

using Conformers = std::vector<std::vector<double>>;

constexpr char kButina[] = "butina_cluster(conformers, rmsd_cutoff=1.0)";
PyObject* butina_cluster(Call& c) {
  const auto conformers = c.get<Conformers>(0);
  const double cutoff = c.get_or<double>(1, 1.0);
  auto r = without_gil([&] { return tessanor::geometry::clustering::butina_cluster(conformers, cutoff); });
  return wrap(ClusterResultPy{r.n_clusters, std::move(r.assignments), std::move(r.centroid_indices),
                              std::move(r.cluster_sizes), r.rmsd_cutoff});
}

constexpr char kRmsdMatrix[] = "rmsd_matrix(conformers)";
PyObject* rmsd_matrix(Call& c) {
  const auto conformers = c.get<Conformers>(0);
  return to_python(without_gil([&] { return tessanor::geometry::clustering::rmsd_matrix(conformers); }));
}

constexpr char kFilterDiverse[] = "filter_diverse(conformers, rmsd_cutoff=1.0)";
PyObject* filter_diverse(Call& c) {
  const auto conformers = c.get<Conformers>(0);
  const double cutoff = c.get_or<double>(1, 1.0);
  return to_python(without_gil([&] { return tessanor::geometry::clustering::butina_cluster(conformers, cutoff).centroid_indices; }));
}

}  // namespace

void register_rings(PyObject* m) {
  add_function(m, function<kSssr, sssr>("Compute the Smallest Set of Smallest Rings (SSSR) for a SMILES string."));
  add_class<RingInfoPy>(m);
  add_class<SssrResultPy>(m);
  add_function(m, function<kEcfp, ecfp>("Compute ECFP fingerprint for a molecule.\n\nradius=2 → ECFP4, radius=3 → "
                                        "ECFP6. n_bits is the folded vector length."));
  add_function(m, function<kTanimoto, tanimoto>(
                      "Compute Tanimoto similarity between two ECFP fingerprints.\n\nReturns a float in [0.0, 1.0]."));
  add_class<ECFPFingerprintPy>(m);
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

}  // namespace tessanor::python::rings
