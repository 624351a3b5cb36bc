/*
 * Splits the HOMO and the LUMO of one EHT result over the atoms and combines the two share lists
 * into reactivity descriptors. Each descriptor has an overload that takes positions, builds a
 * frame and forwards, and one that takes a ready frame, so a caller that also needs charges can
 * reuse the basis and overlap. The Fukui path runs the frontier path first, takes over its share
 * vectors, then adds averages, per-atom records and notes. Elements, frame and EHT result must
 * describe the same molecule; nothing here checks that they do.
 */
#include "properties/reactivity/fukui.hpp"

#include "qm/eht/params.hpp"

namespace tessanor::properties::reactivity {

std::vector<double> mo_atom_contributions(std::span<const qm::eht::EhtBasisFunction> basis,
                                          const Eigen::MatrixXd& overlap,
                                          const std::vector<std::vector<double>>& coefficients, size_t mo_index,
                                          size_t n_atoms) {
  // Entry mu names the atom that owns basis function mu, so it must keep the order of the overlap
  // rows and coefficients; another order would credit shares to the wrong atoms.
  std::vector<size_t> atoms(basis.size());
  for (size_t mu = 0; mu < basis.size(); ++mu) atoms[mu] = basis[mu].atom_index;
  return population::orbital_atom_shares(coefficients, overlap, atoms, mo_index, n_atoms);
}

FrontierDescriptors frontier_descriptors(std::span<const uint8_t> elements, std::span<const Vec3> positions,
                                         const qm::eht::EhtResult& eht) {
  return frontier_descriptors(elements, population::eht_frame(elements, positions), eht);
}

FrontierDescriptors frontier_descriptors(std::span<const uint8_t> elements, const population::EhtFrame& frame,
                                         const qm::eht::EhtResult& eht) {
  const size_t n = elements.size();
  FrontierDescriptors r;
  r.homo_atom_contributions =
      population::orbital_atom_shares(eht.coefficients, frame.overlap, frame.function_atoms, eht.homo_index, n);
  r.lumo_atom_contributions =
      population::orbital_atom_shares(eht.coefficients, frame.overlap, frame.function_atoms, eht.lumo_index, n);
  r.dual_descriptor.resize(n);
  // When both share lists are normalised to 1, these differences sum to 0 over the molecule. A
  // LUMO share of 0.5 against a HOMO share of 0.1 gives +0.4.
  for (size_t a = 0; a < n; ++a) r.dual_descriptor[a] = r.lumo_atom_contributions[a] - r.homo_atom_contributions[a];
  r.homo_energy = eht.homo_energy;
  r.lumo_energy = eht.lumo_energy;
  r.gap = eht.gap;
  r.num_atoms = n;
  return r;
}

FukuiDescriptors fukui_descriptors(std::span<const uint8_t> elements, std::span<const Vec3> positions,
                                   const qm::eht::EhtResult& eht) {
  return fukui_descriptors(elements, population::eht_frame(elements, positions), eht);
}

FukuiDescriptors fukui_descriptors(std::span<const uint8_t> elements, const population::EhtFrame& frame,
                                   const qm::eht::EhtResult& eht) {
  FrontierDescriptors fr = frontier_descriptors(elements, frame, eht);
  const size_t n = fr.num_atoms;
  FukuiDescriptors r;
  // The share vectors are moved, not copied, so the loop below has to read them from r; of fr, the
  // energies, gap and atom count stay usable.
  r.f_plus = std::move(fr.lumo_atom_contributions);
  r.f_minus = std::move(fr.homo_atom_contributions);
  r.f_radical.resize(n);
  r.dual_descriptor.resize(n);
  r.condensed.reserve(n);
  for (size_t a = 0; a < n; ++a) {
    r.f_radical[a] = 0.5 * (r.f_plus[a] + r.f_minus[a]);
    r.dual_descriptor[a] = r.f_plus[a] - r.f_minus[a];
    // The record copies the two values computed just above, so it has to come last. Shares of 0.5
    // and 0.1 are stored with a radical index of 0.3.
    r.condensed.push_back({a, r.f_plus[a], r.f_minus[a], r.f_radical[a], r.dual_descriptor[a]});
  }
  r.homo_energy = fr.homo_energy;
  r.lumo_energy = fr.lumo_energy;
  r.gap = fr.gap;
  r.num_atoms = n;

  // Classified anew from the elements: the note follows the input, not the
  // record the caller passed.
  qm::eht::EhtSupport support = qm::eht::eht_support(elements);
  // This assignment replaces the whole list, so it has to precede the appended notes: first the
  // one for the support level, then the warnings.
  r.validity_notes = {
      "Fukui descriptors are computed from frontier-orbital atom contributions (EHT proxy), not from full "
      "finite-difference electron-addition/removal calculations.",
      "Interpret values comparatively within related structures; absolute values are semi-quantitative."};
  switch (support.level) {
    case qm::eht::EhtSupportLevel::Unsupported:
      r.validity_notes.emplace_back(
          "Element set is outside supported EHT parameterization; descriptor reliability is low or undefined.");
      break;
    case qm::eht::EhtSupportLevel::Experimental:
      r.validity_notes.emplace_back(
          "Element set is in experimental EHT domain (typically transition metals); use rankings as exploratory "
          "guidance only.");
      break;
    case qm::eht::EhtSupportLevel::Supported:
      r.validity_notes.emplace_back(
          "Element set is in supported EHT domain; qualitative organic trend interpretation is usually reliable.");
      break;
  }
  for (std::string& w : support.warnings) r.validity_notes.push_back(std::move(w));
  return r;
}

}  // namespace tessanor::properties::reactivity
