#pragma once
// Coarse pKa estimates of the ionisable sites of a molecule from six graph
// rules (carboxylic acid, phenol and thiol hydrogens, cationic nitrogens,
// aliphatic amines, aromatic nitrogens), each shifted by the Gasteiger charge
// of the site atom.
#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace tessanor::properties::reactivity {

struct EmpiricalPkaSite {
  std::string site_type;    // "acidic" or "basic"
  std::string environment;  // the rule, e.g. "carboxylic_acid_oxygen"
  size_t atom_index = 0;
  double estimated_pka = 0.0;
  double confidence = 0.0;
};

struct EmpiricalPkaResult {
  std::vector<EmpiricalPkaSite> acidic_sites;  // estimated_pka ascending, stable
  std::vector<EmpiricalPkaSite> basic_sites;   // estimated_pka descending, stable
  std::vector<std::string> notes;
};

// Errors: the parser's message, or the Gasteiger failure.
std::expected<EmpiricalPkaResult, std::string> empirical_pka(std::string_view smiles);

}  // namespace tessanor::properties::reactivity
