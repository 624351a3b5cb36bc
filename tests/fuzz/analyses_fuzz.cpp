// The analyses that take SMILES text: stereo perception (with and without
// coordinates), Gasteiger charges and empirical pKa, on whatever the SMILES
// parser accepts.
#include <cmath>
#include <vector>

#include "chem/charges/charges.hpp"
#include "chem/stereo/stereo.hpp"
#include "fuzz_support.hpp"
#include "properties/reactivity/empirical_pka.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tessanor;
  const std::string_view smiles = fuzz::as_text(data, size);
  const auto mol = Molecule::from_smiles(smiles);
  if (!mol) return 0;
  const size_t n = mol->graph.atom_count();

  (void)chem::stereo::stereo_analysis(smiles, {});
  // Distinct positions on a helix, so every centre and double bond has a
  // defined sense; then one atom short, to exercise the partial-coordinates path.
  std::vector<double> coords;
  for (size_t i = 0; i < n; ++i) {
    const double t = 0.7 * static_cast<double>(i);
    coords.insert(coords.end(), {1.5 * std::cos(t), 1.5 * std::sin(t), 0.4 * t});
  }
  (void)chem::stereo::stereo_analysis(smiles, coords);
  if (n > 0) (void)chem::stereo::stereo_analysis(smiles, std::span<const double>(coords).first(3 * (n - 1)));

  const auto charges = chem::charges::compute_charges(smiles);
  if (charges) fuzz::require(charges->charges.size() == n, "one charge per atom");
  const auto pka = properties::reactivity::empirical_pka(smiles);
  if (pka) {
    for (const auto& site : pka->acidic_sites) fuzz::require(site.atom_index < n, "pKa site is an atom");
    for (const auto& site : pka->basic_sites) fuzz::require(site.atom_index < n, "pKa site is an atom");
  }
  return 0;
}
