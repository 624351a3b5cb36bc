// tessanor.alpha: experimental methods.
#include <array>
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
#include "scf/boys.hpp"
#include "scf/two_electron.hpp"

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

// ---- Gaussian integrals ----

constexpr char kBoys[] = "alpha_boys_function(n, x)";
constexpr char kBoysDoc[] = "Compute the Boys function F_n(x).\n\nReturns:\n    float";
PyObject* alpha_boys_function(Call& c) {
  const auto n = c.get<uint64_t>(0);
  const auto x = c.get<double>(1);
  return to_python(tessanor::scf::boys::accurate_boys_function(n, x));
}

constexpr char kEriSsss[] = "alpha_eri_ssss(alpha_a, center_a, alpha_b, center_b, alpha_c, center_c, alpha_d, center_d)";
constexpr char kEriSsssDoc[] =
    "Compute a (ss|ss) two-electron repulsion integral using Obara-Saika.\n\nArgs:\n    alpha_a, center_a, alpha_b, "
    "center_b: shell A and B\n    alpha_c, center_c, alpha_d, center_d: shell C and D\n\nReturns:\n    float "
    "\xE2\x80\x94 ERI value in Hartree";
PyObject* alpha_eri_ssss(Call& c) {
  using Centre = std::array<double, 3>;
  const auto aa = c.get<double>(0);
  const auto ca = c.get<Centre>(1);
  const auto ab = c.get<double>(2);
  const auto cb = c.get<Centre>(3);
  const auto ac = c.get<double>(4);
  const auto cc = c.get<Centre>(5);
  const auto ad = c.get<double>(6);
  const auto cd = c.get<Centre>(7);
  return to_python(tessanor::scf::two_electron::eri_ssss(aa, ca, ab, cb, ac, cc, ad, cd));
}

constexpr char kSchwarz[] = "alpha_schwarz_bound(alpha, center_a, beta, center_b)";
constexpr char kSchwarzDoc[] =
    "Compute Schwarz pre-screening bound Q_ab = \xE2\x88\x9A\xE3\x80\x88" "ab|ab\xE3\x80\x89.\n\nReturns:\n    float";
PyObject* alpha_schwarz_bound(Call& c) {
  using Centre = std::array<double, 3>;
  const auto a = c.get<double>(0);
  const auto ca = c.get<Centre>(1);
  const auto b = c.get<double>(2);
  const auto cb = c.get<Centre>(3);
  return to_python(tessanor::scf::two_electron::schwarz_bound_ssss(a, ca, b, cb));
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
  add_function(m.get(), function<kBoys, alpha_boys_function>(kBoysDoc));
  add_function(m.get(), function<kEriSsss, alpha_eri_ssss>(kEriSsssDoc));
  add_function(m.get(), function<kSchwarz, alpha_schwarz_bound>(kSchwarzDoc));
  attach_submodule(parent, m.get(), "tessanor.alpha", "alpha");
}

}  // namespace tessanor::python::alpha
