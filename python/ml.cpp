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
                                    {attr<&R::molecular_weight>("molecular_weight"),
                                     attr<&R::n_heavy_atoms>("n_heavy_atoms"), attr<&R::n_hydrogens>("n_hydrogens"),
                                     attr<&R::n_bonds>("n_bonds"), attr<&R::n_rotatable_bonds>("n_rotatable_bonds"),
                                     attr<&R::n_hbd>("n_hbd"), attr<&R::n_hba>("n_hba"), attr<&R::fsp3>("fsp3"),
                                     attr<&R::wiener_index>("wiener_index"), attr<&R::n_rings>("n_rings"),
                                     attr<&R::n_aromatic>("n_aromatic"),
                                     attr<&R::sum_electronegativity>("sum_electronegativity"),
                                     attr<&R::sum_polarizability>("sum_polarizability")}};
  return def;
}

const python::ClassDef& describe(const MlPropertyPrediction*) {
  using python::attr;
  using R = MlPropertyPrediction;
  static const python::ClassDef def{"MlPropertyResultPy",
                                    {attr<&R::logp>("logp"), attr<&R::molar_refractivity>("molar_refractivity"),
                                     attr<&R::log_solubility>("log_solubility"),
                                     attr<&R::lipinski_violations>("lipinski_violations"),
                                     attr<&R::lipinski_passes>("lipinski_passes"),
                                     attr<&R::druglikeness>("druglikeness")}};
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
PyObject* ml_descriptors(Call& c) {
  const auto smiles = c.get<std::string>(0);
  return wrap(without_gil([&] { return descriptors_of(smiles); }));
}

constexpr char kMlPredict[] = "ml_predict(smiles)";
PyObject* ml_predict(Call& c) {
  const auto smiles = c.get<std::string>(0);
  return wrap(without_gil([&] { return core::ml_predict(descriptors_of(smiles)); }));
}

}  // namespace

void register_ml(PyObject* m) {
  add_function(m, function<kMlDescriptors, ml_descriptors>());
  add_function(m, function<kMlPredict, ml_predict>());
  add_class<core::MolecularDescriptors>(m);
  add_class<core::MlPropertyPrediction>(m);
}

}  // namespace tessanor::python::ml
