#pragma once
// Registration routines of the binding files, called by the module body in a
// fixed order (the order fixes `__all__`).
#include "common/errors.hpp"

namespace tessanor::python::embed {
// The module body's `embed`, `embed_batch`, `parse` (before `version`) and
// `ConformerResult` (after it).
void register_functions(PyObject* m);
void register_classes(PyObject* m);
}
namespace tessanor::python::system {
// system_capabilities, system_method_plan and their classes (module body).
void register_system(PyObject* m);
}
namespace tessanor::python::compare {
// compare_methods and its classes (module body).
void register_compare(PyObject* m);
}
namespace tessanor::python::eht {
// The EHT functions and classes of the module body.
void register_eht(PyObject* m);
// eht_or_uff_fallback (eht_fallback.cpp), placed by register_eht.
void register_eht_or_uff_fallback(PyObject* m);
}
namespace tessanor::python::properties {
void register_properties(PyObject* m);
// `sasa` and `SasaResultPy` (sasa.cpp), placed by register_properties.
void register_sasa_function(PyObject* m);
void register_sasa_class(PyObject* m);
}
namespace tessanor::python::population {
// population, bond_orders, frontier_descriptors and their classes.
void register_population(PyObject* m);
}
namespace tessanor::python::reactivity {
// fukui_descriptors, reactivity_ranking and their classes.
void register_reactivity(PyObject* m);
}
// uvvis_spectrum, graph_features and topology_analysis are registered before their classes.
namespace tessanor::python::uvvis {
void register_uvvis_function(PyObject* m);
void register_uvvis_classes(PyObject* m);
}
namespace tessanor::python::graph_features {
void register_graph_features_function(PyObject* m);
void register_graph_features_class(PyObject* m);
}
namespace tessanor::python::topology {
void register_topology_function(PyObject* m);
void register_topology_classes(PyObject* m);
}
namespace tessanor::python::forcefield {
// uff_energy, uff_energy_with_aromatic_heuristics, empirical_pka, mmff94_energy and their classes.
void register_forcefield(PyObject* m);
}
namespace tessanor::python::ml {
// ml_descriptors, ml_predict and their classes.
void register_ml(PyObject* m);
}
namespace tessanor::python::spectroscopy {
// stda_uvvis and its classes.
void register_spectroscopy(PyObject* m);
// vibrational_analysis, ir_spectrum and their classes (vibrations.cpp), placed by register_spectroscopy.
void register_vibration_functions(PyObject* m);
void register_vibration_classes(PyObject* m);
}
namespace tessanor::python::nmr {
// nmr_shifts, nmr_shifts_for_nucleus, giao_nmr, nmr_couplings, nmr_spectrum, hose_codes and their classes.
void register_nmr(PyObject* m);
}
// hf3c_calculate, ani_calculate and esp are registered before their classes.
namespace tessanor::python::hf3c {
void register_hf3c_function(PyObject* m);
void register_hf3c_class(PyObject* m);
}
namespace tessanor::python::ani {
void register_ani_function(PyObject* m);
void register_ani_class(PyObject* m);
}
namespace tessanor::python::esp {
void register_esp_function(PyObject* m);
void register_esp_class(PyObject* m);
}
namespace tessanor::python::mesh {
// orbital_mesh and OrbitalMeshResultPy.
void register_mesh(PyObject* m);
}
namespace tessanor::python::electronic {
// pm3_calculate, gfn1_calculate and their classes (the GFN2 pair joins them).
void register_electronic(PyObject* m);
}
namespace tessanor::python::materials {
// unit_cell, assemble_framework, UnitCellPy, CrystalStructurePy.
void register_materials(PyObject* m);
}
namespace tessanor::python::transport {
// pack_conformers, split_worker_tasks, estimate_workers, RecordBatchPy.
void register_transport(PyObject* m);
}
// The dynamics functions and search_conformers are registered before their classes.
namespace tessanor::python::dynamics {
// md_trajectory, md_trajectory_nvt, simplified_neb_path and their classes.
void register_dynamics_functions(PyObject* m);
void register_dynamics_classes(PyObject* m);
}
namespace tessanor::python::conformers {
// search_conformers and its classes.
void register_conformer_search_function(PyObject* m);
void register_conformer_search_classes(PyObject* m);
}
namespace tessanor::python::optimize {
// optimize, OptimizeResultPy, energy_and_gradient and EnergyGradientPy, after the conformer search.
void register_optimize(PyObject* m);
}
namespace tessanor::python::stereo {
void register_stereo(PyObject* m);
}
namespace tessanor::python::solvation {
void register_solvation(PyObject* m);
}
namespace tessanor::python::rings {
// sssr and its classes.
void register_rings(PyObject* m);
}
namespace tessanor::python::fingerprints {
// ecfp, tanimoto and ECFPFingerprintPy.
void register_fingerprints(PyObject* m);
}
namespace tessanor::python::clustering {
// butina_cluster, rmsd_matrix, filter_diverse and ClusterResultPy.
void register_clustering(PyObject* m);
}
namespace tessanor::python::smirks {
void register_smirks(PyObject* m);
}
namespace tessanor::python::alpha {
void register_alpha(PyObject* parent);
// SdrConvergencePy, SdrResultPy and sdr_embed_py, after the other alpha routines.
void register_sdr(PyObject* m);
}
namespace tessanor::python::beta {
void register_beta(PyObject* parent);
// MbhResultPy and mbh_frequencies (vibrations.cpp), placed by register_beta.
void register_mbh(PyObject* m);
// CpmResultPy and cpm_charges, the last entries of tessanor.beta.
void register_cpm(PyObject* m);
}
namespace tessanor::python::potentials {
void register_potentials(PyObject* parent);
}
namespace tessanor::python::reaction_paths {
// The CGA torsion functions of tessanor.alpha, after its integral functions.
void register_cga(PyObject* alpha);
// The growing-string classes and functions of tessanor.alpha, after the CGA ones.
void register_gsm(PyObject* alpha);
}
