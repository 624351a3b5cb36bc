/*
 * Adds up the bonded, Coulomb and van der Waals energies of one geometry, as a single number or as
 * a breakdown. Both entry points check the sizes first, then turn the element records into bond
 * orders and a per-atom parameter set for the bonded part, and the elements into EEM charges for
 * the non-bonded part. No state is kept between calls, and a failed check or charge solve returns
 * its message instead of a partial energy.
 */
#include "forcefields/reaxff/reaxff.hpp"

#include "base/platform/checked.hpp"
#include "forcefields/reaxff/bond_order.hpp"
#include "forcefields/reaxff/eem.hpp"
#include "forcefields/reaxff/energy.hpp"
#include "forcefields/reaxff/nonbonded.hpp"

namespace tessanor::forcefields::reaxff {
namespace {

// The atom cap is tested first, so 3 * n_atoms cannot overflow in the second test. Surplus values
// pass: 2 atoms need 6 coordinates, and 7 are accepted.
std::expected<void, std::string> check_input(size_t n_atoms, size_t n_coords) {
  if (n_atoms > params::kMaxAtoms) return std::unexpected(params::too_many_atoms_message(n_atoms));
  if (n_coords < 3 * n_atoms) return std::unexpected(eem::coords_length_message(n_coords, n_atoms));
  return {};
}

}  // namespace

std::expected<double, std::string> total_energy(std::span<const double> coords_angstrom,
                                                std::span<const uint8_t> elements,
                                                std::span<const params::ReaxffElementParams> records,
                                                const params::ReaxffParams& params) {
  if (auto ok = check_input(elements.size(), coords_angstrom.size()); !ok) return std::unexpected(ok.error());
  // The bonded part is built from records and the charges from elements, so both must describe the
  // same atoms in the same order; only the count is checked here.
  if (records.size() != elements.size())
    return std::unexpected(std::string("ReaxFF element records do not match the atoms"));
  const auto bond_orders = bond_order::compute_bond_orders(coords_angstrom, records, params.cutoff);
  const auto per_atom = params::per_atom_params(params, records);
  const auto bonded = energy::compute_bonded_energy(coords_angstrom, bond_orders, per_atom);
  const auto charges = eem::solve_eem(coords_angstrom, eem::default_eem_params(elements));
  if (!charges) return std::unexpected(charges.error());
  const auto nb = nonbonded::compute_nonbonded_energy(coords_angstrom, *charges, elements, params.cutoff);
  return nb.coulomb + (nb.van_der_waals + bonded.total);
}

std::expected<ReaxffEnergyBreakdown, std::string> energy_breakdown(std::span<const uint8_t> elements,
                                                                   std::span<const double> coords_angstrom) {
  if (auto ok = check_input(elements.size(), coords_angstrom.size()); !ok) return std::unexpected(ok.error());
  const auto params = params::build_reaxff_params();
  const auto records = params::per_atom_records(params, elements);
  // Solved before the bond orders, so a failed solve returns without the bonded work.
  const auto charges = eem::solve_eem(coords_angstrom, eem::default_eem_params(elements));
  if (!charges) return std::unexpected(charges.error());
  const auto bond_orders = bond_order::compute_bond_orders(coords_angstrom, records, params.cutoff);
  const auto bonded =
      energy::compute_bonded_energy(coords_angstrom, bond_orders, params::per_atom_params(params, records));
  const auto nb = nonbonded::compute_nonbonded_energy(coords_angstrom, *charges, elements, params.cutoff);
  // total_energy adds the same parts in another order, so the two totals can differ in the last
  // bits.
  return ReaxffEnergyBreakdown{bonded.total, nb.coulomb, nb.van_der_waals, nb.van_der_waals + (nb.coulomb + bonded.total)};
}

}  // namespace tessanor::forcefields::reaxff
