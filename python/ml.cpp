// Molecular descriptors and the descriptor-based property model, from SMILES.
#include "common/call.hpp"
#include "common/module.hpp"
#include "ml/descriptor_inputs.hpp"
#include "ml/descriptors.hpp"
#include "ml/property_model.hpp"
#include "registry.hpp"

// The core records are the result classes' records; `describe` sits in their
// namespace for argument-dependent lookup.
namespace tessanor::ml {

const python::ClassDef& describe(const MolecularDescriptors*) {
  using python::attr;
  using R = MolecularDescriptors;
  static const python::ClassDef def{"MolecularDescriptorsPy",
                                    {attr<&R::molecular_weight>("molecular_weight", "float; g/mol."),
                                     attr<&R::n_heavy_atoms>("n_heavy_atoms", "int; non-hydrogen atoms."), attr<&R::n_hydrogens>("n_hydrogens", "int; hydrogens."),
                                     attr<&R::n_bonds>("n_bonds", "int; bonds, hydrogens included."), attr<&R::n_rotatable_bonds>("n_rotatable_bonds", "int; non-ring single bonds between two atoms with another heavy neighbour."),
                                     attr<&R::n_hbd>("n_hbd", "int; hydrogen-bond donors."), attr<&R::n_hba>("n_hba", "int; hydrogen-bond acceptors."), attr<&R::fsp3>("fsp3", "float; fraction of sp3 carbons."),
                                     attr<&R::wiener_index>("wiener_index", "float; sum of the bond-count distances of all atom pairs, hydrogens included."), attr<&R::n_rings>("n_rings", "int; rings of the smallest set."),
                                     attr<&R::n_aromatic>("n_aromatic", "int; aromatic rings."),
                                     attr<&R::sum_electronegativity>("sum_electronegativity", "float; sum of Pauling electronegativities."),
                                     attr<&R::sum_polarizability>("sum_polarizability", "float; sum of tabulated atomic polarisabilities.")}};
  return def;
}

const python::ClassDef& describe(const MlPropertyPrediction*) {
  using python::attr;
  using R = MlPropertyPrediction;
  static const python::ClassDef def{"MlPropertyResultPy",
                                    {attr<&R::logp>("logp", "float; octanol-water logP (the library's linear formula)."), attr<&R::molar_refractivity>("molar_refractivity", "float; molar refractivity (the library's linear formula)."),
                                     attr<&R::log_solubility>("log_solubility", "float; log10 of the aqueous solubility in mol/L."),
                                     attr<&R::lipinski_violations>("lipinski_violations", "int; rules of five broken."),
                                     attr<&R::lipinski_passes>("lipinski_passes", "bool; at most one rule of five broken."),
                                     attr<&R::druglikeness>("druglikeness", "float; drug-likeness score, 0 to 1.")}};
  return def;
}

}  // namespace tessanor::ml

namespace tessanor::python::ml {

namespace core = tessanor::ml;

namespace {

// Both functions raise an unparsable SMILES as ValueError.
core::MolecularDescriptors descriptors_of(const std::string& smiles) {
  const tessanor::ml::DescriptorInputs in = unwrap(tessanor::ml::descriptor_inputs_from_smiles(smiles), PyExc_ValueError);
  return core::descriptors::compute_descriptors(in.elements, in.bonds);
}

constexpr char kMlDescriptors[] = "ml_descriptors(smiles)";
constexpr char kMlDescriptorsDoc[] =
    "Thirteen graph descriptors of a SMILES.\n"
    "\n"
    "Args:\n"
    "    smiles (str): the molecule; only its largest fragment is kept.\n"
    "\n"
    "Returns:\n"
    "    MolecularDescriptorsPy\n"
    "\n"
    "Raises:\n"
    "    ValueError: a SMILES the reader refuses.";
PyObject* ml_descriptors(Call& c) {
  const auto smiles = c.get<std::string>(0);
  return wrap(without_gil([&] { return descriptors_of(smiles); }));
}

constexpr char kMlPredict[] = "ml_predict(smiles)";
constexpr char kMlPredictDoc[] =
    "logP, molar refractivity, logS, Lipinski count and drug-likeness from the library's own linear\n"
    "formulas in graph counts (not Crippen logP or ESOL).\n"
    "\n"
    "Args:\n"
    "    smiles (str): the molecule; only its largest fragment is kept.\n"
    "\n"
    "Returns:\n"
    "    MlPropertyResultPy\n"
    "\n"
    "Raises:\n"
    "    ValueError: a SMILES the reader refuses.";
PyObject* ml_predict(Call& c) {
  const auto smiles = c.get<std::string>(0);
  return wrap(without_gil([&] { return core::ml_predict(descriptors_of(smiles)); }));
}

}  // namespace

void register_ml(PyObject* m) {
  add_function(m, function<kMlDescriptors, ml_descriptors>(kMlDescriptorsDoc));
  add_function(m, function<kMlPredict, ml_predict>(kMlPredictDoc));
  add_class<core::MolecularDescriptors>(m);
  add_class<core::MlPropertyPrediction>(m);
}

}  // namespace tessanor::python::ml
