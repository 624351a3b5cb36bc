#pragma once
// Gasteiger charges of a molecule given as SMILES (hydrogens explicit).
#include <expected>
#include <string>
#include <string_view>

#include "chem/charges/gasteiger/gasteiger.hpp"

namespace tessanor::chem::charges {

// Parses the SMILES (its error text is passed on unchanged) and runs
// gasteiger::gasteiger_charges on its elements, bonds and formal charges.
std::expected<gasteiger::ChargeResult, std::string> compute_charges(std::string_view smiles);

}  // namespace tessanor::chem::charges
