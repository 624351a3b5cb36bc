// ECFP fingerprints and their Tanimoto similarity.
#include <fmt/format.h>

#include "chem/fingerprints/ecfp.hpp"
#include "common/call.hpp"
#include "common/module.hpp"
#include "registry.hpp"

namespace tessanor::python::fingerprints {

// The fingerprint keeps its on bits as an ascending list; `tanimoto` reads it
// in place.
struct ECFPFingerprintPy {
  // The Python attributes and tanimoto both read from this one value, so they cannot disagree.
  tessanor::chem::fingerprints::ecfp::Fingerprint fingerprint;
};

// Gives the length the fingerprint really has, which can differ from the argument: ecfp called
// with n_bits=0 reports 64 here.
PyObject* fp_n_bits(const ECFPFingerprintPy& r) { return to_python(r.fingerprint.n_bits); }
PyObject* fp_on_bits(const ECFPFingerprintPy& r) {
  return to_python(r.fingerprint.on_bits);
}
PyObject* fp_radius(const ECFPFingerprintPy& r) { return to_python(r.fingerprint.radius); }
// With 32 bits set out of 2048 this is 32 / 2048 = 0.015625.
PyObject* fp_density(const ECFPFingerprintPy& r) { return to_python(r.fingerprint.density); }

// The table uses computed with small getter functions because the values sit one level down,
// inside the fingerprint member, and a C++ member pointer cannot name a member of a member.
const ClassDef& describe(const ECFPFingerprintPy*) {
  static const ClassDef def{"ECFPFingerprintPy",
                            {computed<ECFPFingerprintPy, fp_n_bits>("n_bits", "int; length of the folded bit vector."),
                             computed<ECFPFingerprintPy, fp_on_bits>("on_bits", "list[int]; indices of the set bits, ascending."),
                             computed<ECFPFingerprintPy, fp_radius>("radius", "int; radius used."),
                             computed<ECFPFingerprintPy, fp_density>("density", "float; fraction of bits set.")}};
  return def;
}

namespace {

// The defaults 2 and 2048 appear again in the get_or calls of ecfp; the two places have to agree.
constexpr char kEcfp[] = "ecfp(smiles, radius=2, n_bits=2048)";
constexpr char kEcfpDoc[] =
    "Compute ECFP fingerprint for a molecule.\n"
    "\n"
    "radius=2 → ECFP4, radius=3 → ECFP6. n_bits is the folded vector length.\n"
    "\n"
    "Args:\n"
    "    smiles (str): the molecule; only its largest fragment is kept.\n"
    "    radius (int): number of iterations, at most 32.\n"
    "    n_bits (int): folded length of the bit vector; below 64 it is raised to 64 (0 gives 64 bits).\n"
    "\n"
    "Returns:\n"
    "    ECFPFingerprintPy\n"
    "\n"
    "Raises:\n"
    "    ValueError: a radius above 32.\n"
    "    RuntimeError: a SMILES the reader refuses.";
// Two kinds of refusal leave here as different exceptions: the radius as ValueError, and a failure
// of compute_ecfp through unwrap without a named type, which the doc text gives as RuntimeError.
// n_bits is passed on unchanged, so raising small lengths is left to the library. The GIL stays
// held throughout.
PyObject* ecfp(Call& c) {
  namespace ecfp = tessanor::chem::fingerprints::ecfp;
  const auto smiles = c.get<std::string>(0);
  const auto radius = c.get_or<uint64_t>(1, 2);
  const auto n_bits = c.get_or<uint64_t>(2, 2048);
  // The limit itself is allowed: 32 passes and 33 is refused. Checking before the computation is
  // what makes this a ValueError.
  if (radius > ecfp::kMaxRadius) throw value_error(fmt::format("radius must be <= {}", ecfp::kMaxRadius));
  return wrap(ECFPFingerprintPy{unwrap(ecfp::compute_ecfp(smiles, radius, n_bits))});
}

constexpr char kTanimoto[] = "tanimoto(fp1, fp2)";
constexpr char kTanimotoDoc[] =
    "Compute Tanimoto similarity between two ECFP fingerprints.\n"
    "\n"
    "Returns a float in [0.0, 1.0].\n"
    "\n"
    "Args:\n"
    "    fp1, fp2 (ECFPFingerprintPy): fingerprints of the same n_bits.\n"
    "\n"
    "Returns:\n"
    "    float\n"
    "\n"
    "Raises:\n"
    "    ValueError: fingerprints of different n_bits.\n"
    "    TypeError: an argument that is not an ECFPFingerprintPy.";
// Checks that both lengths agree, then leaves the score to the library. Tanimoto similarity is the
// number of shared on bits divided by the number of bits set in either: {1, 5, 9} and {5, 9, 12}
// share 2 of 4, which gives 0.5.
PyObject* tanimoto(Call& c) {
  const auto& a = c.get_instance<ECFPFingerprintPy>(0);
  const auto& b = c.get_instance<ECFPFingerprintPy>(1);
  // Bits folded to different lengths do not name the same substructures.
  if (a.fingerprint.n_bits != b.fingerprint.n_bits)
    throw value_error(fmt::format("fp2 has n_bits {} but fp1 has n_bits {}: fingerprints must have the same length",
                                  b.fingerprint.n_bits, a.fingerprint.n_bits));
  return to_python(tessanor::chem::fingerprints::ecfp::tanimoto(a.fingerprint, b.fingerprint));
}

}  // namespace

void register_fingerprints(PyObject* m) {
  add_function(m, function<kEcfp, ecfp>(kEcfpDoc));
  add_function(m, function<kTanimoto, tanimoto>(kTanimotoDoc));
  add_class<ECFPFingerprintPy>(m);
}

}  // namespace tessanor::python::fingerprints
