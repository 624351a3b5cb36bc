// Solvation functions: non-polar (surface-area) and generalized-Born energies.
#include <fmt/format.h>

#include "base/platform/positions.hpp"
#include "common/call.hpp"
#include "common/checks.hpp"
#include "common/module.hpp"
#include "properties/sasa/sasa.hpp"
#include "properties/solvation/solvation.hpp"
#include "registry.hpp"

namespace tessanor::properties::solvation {

// Binds two solvation energies to Python: a non-polar one from surface area, and a
// generalized-Born one that adds an electrostatic term. Both functions copy their arguments into
// C++ values, pass them through shared checks, regroup the coordinates and compute without the
// interpreter lock. The order of the checks matters, because later ones index or divide by what
// earlier ones have tested. The core result types are exposed directly through their describe
// overloads.
const python::ClassDef& describe(const NonPolarSolvation*) {
  using python::attr;
  static const python::ClassDef def{"NonPolarSolvationPy",
                                    {attr<&NonPolarSolvation::energy_kcal_mol>("energy_kcal_mol", "float; non-polar solvation energy, kcal/mol."),
                                     attr<&NonPolarSolvation::atom_contributions>("atom_contributions", "list[float]; per atom, kcal/mol."),
                                     attr<&NonPolarSolvation::atom_sasa>("atom_sasa", "list[float]; accessible area per atom, Å²."),
                                     attr<&NonPolarSolvation::total_sasa>("total_sasa", "float; total accessible area, Å².")}};
  return def;
}

// Besides the energies, the class hands back the charges and both dielectrics, so a caller who
// relied on the defaults can see which values were used.
const python::ClassDef& describe(const GbSolvation*) {
  using python::attr;
  static const python::ClassDef def{
      "GbSolvationPy",
      {attr<&GbSolvation::electrostatic_energy_kcal_mol>("electrostatic_energy_kcal_mol", "float; generalized-Born electrostatic term, kcal/mol."),
       attr<&GbSolvation::nonpolar_energy_kcal_mol>("nonpolar_energy_kcal_mol", "float; non-polar term, kcal/mol."),
       attr<&GbSolvation::total_energy_kcal_mol>("total_energy_kcal_mol", "float; their sum, kcal/mol."), attr<&GbSolvation::born_radii>("born_radii", "list[float]; effective Born radius per atom, Å."),
       attr<&GbSolvation::charges>("charges", "list[float]; the charges used, e."), attr<&GbSolvation::solvent_dielectric>("solvent_dielectric", "float; solvent permittivity used."),
       attr<&GbSolvation::solute_dielectric>("solute_dielectric", "float; solute permittivity used.")}};
  return def;
}

}  // namespace tessanor::properties::solvation

namespace tessanor::python::solvation {

namespace {

// The checks both functions make before any work.
void check_coords(const std::vector<uint8_t>& elements, const std::vector<double>& coords) {
  // The length comes first, since everything after it assumes three values per atom: 3 elements
  // need 9 values, so 8 are refused.
  require_coords_length(coords.size(), elements.size(), CoordsText::kThreeTimesElements);
  require_known_elements(elements);
  require_finite_coords(coords);
}
void check_probe(double probe_radius, size_t n_atoms) {
  // The returned value is dropped; the call is made for the ValueError it raises on a bad radius.
  // The atom count goes along because the limit covers the areas of all atoms together.
  unwrap(tessanor::properties::sasa::validate_probe_radius(probe_radius, n_atoms), PyExc_ValueError);
}

// Born's prefactor divides by both dielectrics, so each must be a positive
// number; finite charges can still overflow the pair sum.
void check_dielectrics_and_charges(std::span<const uint8_t> elements, std::span<const double> charges,
                                   double solvent, double solute) {
  require_positive(solvent, "solvent_dielectric");
  require_positive(solute, "solute_dielectric");
  // The loop runs over the elements but indexes the charges, so the caller must already have found
  // both lists equally long. The index goes into the name, so a bad third charge is reported as
  // charges[2].
  for (size_t k = 0; k < elements.size(); ++k) require_finite(charges[k], fmt::format("charges[{}]", k));
  // Tests a bound on the energy before the real computation starts. Two charges of 1e200 are each
  // finite, yet their product of 1e400 is past the largest double, about 1.8e308, and becomes
  // infinite. The test also catches a bound that is not a number.
  if (!std::isfinite(tessanor::properties::solvation::gb_energy_bound(elements, charges, solvent, solute)))
    throw value_error("charges are too large: the electrostatic energy overflows");
}

constexpr char kNonpolar[] = "nonpolar_solvation(elements, coords, probe_radius=1.4)";
constexpr char kNonpolarDoc[] =
    "Non-polar solvation energy from SASA with atomic solvation parameters.\n"
    "\n"
    "Args:\n"
    "    elements (list[int]): atomic numbers, 1 to 118.\n"
    "    coords (list[float]): flat [x0, y0, z0, x1, ...] in Å, three values per element.\n"
    "    probe_radius (float): solvent probe radius, Å.\n"
    "\n"
    "Returns:\n"
    "    NonPolarSolvationPy\n"
    "\n"
    "Raises:\n"
    "    ValueError: coords that are not three values per element, a coordinate that is not finite or lies beyond ±1e9 Å, or an atomic number outside 1 to 118. Also a probe radius that is negative, not finite or too large.";
PyObject* nonpolar_solvation(Call& c) {
  const auto elements = c.get<std::vector<uint8_t>>(0);
  // The values are taken out of a temporary into a vector of this function's own, so they outlive
  // the Coords object.
  const auto coords = c.get<Coords>(1).values;
  const double probe_radius = c.get_or<double>(2, 1.4);
  check_coords(elements, coords);
  check_probe(probe_radius, elements.size());
  // Must follow check_coords, which guarantees that the flat list divides evenly into triples.
  const auto positions = tessanor::base::platform::flat_to_positions(coords);
  // The qualified name is required: a bare nonpolar_solvation would find this binding, not the
  // core function. The core result is wrapped without an unwrap, so the checks above are the only
  // place where bad input turns into an exception.
  return wrap(without_gil([&] { return tessanor::properties::solvation::nonpolar_solvation(elements, positions, probe_radius); }));
}

// The defaults in this text are repeated in gb_solvation, and the order of the names fixes the
// argument numbers used there. A change here has to be made there too.
constexpr char kGb[] =
    "gb_solvation(elements, coords, charges, solvent_dielectric=78.5, solute_dielectric=1.0, probe_radius=1.4)";
constexpr char kGbDoc[] =
    "Generalized Born solvation energy (electrostatic + non-polar).\n"
    "\n"
    "HCT pairwise-descreening Born radii and Still's f_GB with the charges given.\n"
    "\n"
    "Args:\n"
    "    elements (list[int]): atomic numbers, 1 to 118.\n"
    "    coords (list[float]): flat [x0, y0, z0, x1, ...] in Å, three values per element.\n"
    "    charges (list[float]): partial charge of each atom, e.\n"
    "    solvent_dielectric (float): relative permittivity of the solvent; > 0.\n"
    "    solute_dielectric (float): relative permittivity of the solute; > 0.\n"
    "    probe_radius (float): probe radius of the non-polar term, Å.\n"
    "\n"
    "Returns:\n"
    "    GbSolvationPy\n"
    "\n"
    "Raises:\n"
    "    ValueError: coords that are not three values per element, a coordinate that is not finite or lies beyond ±1e9 Å, or an atomic number outside 1 to 118. Also a charge list that is not one finite charge per atom, a dielectric that is not\n"
    "        positive, a bad probe radius, or charges large enough to overflow the energy.";
PyObject* gb_solvation(Call& c) {
  const auto elements = c.get<std::vector<uint8_t>>(0);
  const auto coords = c.get<Coords>(1).values;
  const auto charges = c.get<std::vector<double>>(2);
  // Arguments 3 to 5 are optional and read by position. With all of them left out, the call uses
  // 78.5, 1.0 and 1.4.
  const double solvent = c.get_or<double>(3, 78.5);
  const double solute = c.get_or<double>(4, 1.0);
  const double probe_radius = c.get_or<double>(5, 1.4);
  check_coords(elements, coords);
  // One charge per atom: an extra one would be echoed back as if it belonged to an atom.
  if (charges.size() != elements.size())
    throw value_error(fmt::format("charges length {} != elements {}", charges.size(), elements.size()));
  // Comes after the length comparison, on which the loop inside relies. The vectors are passed as
  // spans, views that copy nothing.
  check_dielectrics_and_charges(elements, charges, solvent, solute);
  // The radius matters only to the non-polar term, but it is tested before any work, so a bad one
  // cannot waste the electrostatic part.
  check_probe(probe_radius, elements.size());
  const auto positions = tessanor::base::platform::flat_to_positions(coords);
  // Captures by reference are sound because the lambda finishes before this function returns. No
  // Python object is used inside, as the lock is not held there.
  return wrap(without_gil([&] {
    return tessanor::properties::solvation::gb_solvation(elements, positions, charges, solvent, solute, probe_radius);
  }));
}

}  // namespace

void register_solvation(PyObject* m) {
  // Functions are added first, then the two core result types, whose class definitions are the
  // describe overloads above.
  add_function(m, function<kNonpolar, nonpolar_solvation>(kNonpolarDoc));
  add_function(m, function<kGb, gb_solvation>(kGbDoc));
  add_class<tessanor::properties::solvation::NonPolarSolvation>(m);
  add_class<tessanor::properties::solvation::GbSolvation>(m);
}

}  // namespace tessanor::python::solvation
