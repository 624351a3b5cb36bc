// tessanor.alpha: experimental methods.
#include <cstdint>
#include <string>
#include <vector>

#include "common/call.hpp"
#include "common/module.hpp"
#include "common/result_class.hpp"
#include "common/submodule.hpp"
#include "forcefield/reaxff/eem.hpp"
#include "forcefield/reaxff/gradients.hpp"
#include "forcefield/reaxff/reaxff.hpp"
#include "registry.hpp"

namespace tessanor::python::alpha {

// ---- ReaxFF and EEM ----

struct ReaxffGradientRecord {
  double energy_kcal_mol;
  std::vector<double> gradient;
};
struct ReaxffEnergyRecord {
  double bonded;
  double coulomb;
  double van_der_waals;
  double total;
};
struct EemChargesRecord {
  std::vector<double> charges;
  double total_charge;
};

const ClassDef& describe(const ReaxffGradientRecord*) {
  static const ClassDef def{"ReaxffGradientResultPy",
                            {attr<&ReaxffGradientRecord::energy_kcal_mol>("energy_kcal_mol"),
                             attr<&ReaxffGradientRecord::gradient>("gradient")}};
  return def;
}
const ClassDef& describe(const ReaxffEnergyRecord*) {
  static const ClassDef def{"ReaxffEnergyResultPy",
                            {attr<&ReaxffEnergyRecord::bonded>("bonded"), attr<&ReaxffEnergyRecord::coulomb>("coulomb"),
                             attr<&ReaxffEnergyRecord::van_der_waals>("van_der_waals"),
                             attr<&ReaxffEnergyRecord::total>("total")}};
  return def;
}
const ClassDef& describe(const EemChargesRecord*) {
  static const ClassDef def{"EemChargesResultPy",
                            {attr<&EemChargesRecord::charges>("charges"),
                             attr<&EemChargesRecord::total_charge>("total_charge")}};
  return def;
}

namespace {

struct AtomsInput {
  std::vector<uint8_t> elements;
  std::vector<double> coords;
};

// Elements, then coordinates; three coordinates per atom, exactly.
AtomsInput atoms_input(Call& c) {
  AtomsInput in{c.get<std::vector<uint8_t>>(0), c.get<std::vector<double>>(1)};
  if (in.coords.size() / 3 != in.elements.size() || in.coords.size() % 3 != 0)
    throw value_error(tessanor::forcefield::reaxff::eem::coords_length_message(in.coords.size(), in.elements.size()));
  return in;
}

constexpr char kReaxffGradient[] = "reaxff_gradient(elements, coords)";
constexpr char kReaxffGradientDoc[] =
    "Compute ReaxFF numerical gradient and total energy.\n\nArgs:\n    elements (list[int]): Atomic numbers.\n    "
    "coords (list[float]): Flat coordinates in \xC3\x85.\n\nReturns:\n    ReaxffGradientResultPy: energy_kcal_mol, "
    "gradient";
PyObject* reaxff_gradient(Call& c) {
  const auto in = atoms_input(c);
  auto r = unwrap(tessanor::forcefield::reaxff::gradients::numerical_gradient(in.elements, in.coords));
  return wrap(ReaxffGradientRecord{r.energy_kcal_mol, std::move(r.gradient)});
}

constexpr char kReaxffEnergy[] = "reaxff_energy(elements, coords)";
constexpr char kReaxffEnergyDoc[] =
    "Compute ReaxFF energy breakdown (no gradient).\n\nReturns:\n    ReaxffEnergyResultPy: bonded, coulomb, "
    "van_der_waals, total";
PyObject* reaxff_energy(Call& c) {
  const auto in = atoms_input(c);
  const auto e = unwrap(tessanor::forcefield::reaxff::energy_breakdown(in.elements, in.coords));
  return wrap(ReaxffEnergyRecord{e.bonded, e.coulomb, e.van_der_waals, e.total});
}

constexpr char kEemCharges[] = "eem_charges(elements, coords)";
constexpr char kEemChargesDoc[] = "Compute EEM equilibrium charges.\n\nReturns:\n    EemChargesResultPy: charges, total_charge";
PyObject* eem_charges(Call& c) {
  const auto in = atoms_input(c);
  auto charges = unwrap(
      tessanor::forcefield::reaxff::eem::solve_eem(in.coords, tessanor::forcefield::reaxff::eem::default_eem_params(in.elements)));
  // Summed from −0.0 so that no charges give −0.0.
  double total = -0.0;
  for (const double q : charges) total += q;
  return wrap(EemChargesRecord{std::move(charges), total});
}

}  // namespace

void register_alpha(PyObject* parent) {
  Ref m = new_submodule("tessanor.alpha",
                        "Alpha-tier experimental modules for tessanor.\n\nThese APIs are early-stage and subject to "
                        "breaking changes.");
  add_class<ReaxffGradientRecord>(m.get());
  add_class<ReaxffEnergyRecord>(m.get());
  add_class<EemChargesRecord>(m.get());
  add_function(m.get(), function<kReaxffGradient, reaxff_gradient>(kReaxffGradientDoc));
  add_function(m.get(), function<kReaxffEnergy, reaxff_energy>(kReaxffEnergyDoc));
  add_function(m.get(), function<kEemCharges, eem_charges>(kEemChargesDoc));
  attach_submodule(parent, m.get(), "tessanor.alpha", "alpha");
}

}  // namespace tessanor::python::alpha
