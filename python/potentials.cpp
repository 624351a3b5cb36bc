// tessanor.potentials: closed-form model surfaces in reduced units. The order
// of additions is part of the result and is kept as written.
#include <cmath>

#include "common/call.hpp"
#include "common/module.hpp"
#include "common/submodule.hpp"
#include "registry.hpp"

namespace tessanor::python::potentials {
namespace {

// Evaluates six analytic energy functions on plain doubles and offers them to Python as a
// submodule. Each entry point reads its arguments by position, computes one closed formula and
// returns a float through to_python, so calls are independent of each other. The first two share
// this helper, and the Müller–Brown function reads a constant table. No argument is range-checked,
// so infinities and NaN simply follow floating-point rules. register_potentials creates the
// submodule, fills it and attaches it to its parent.
double double_well(double x) {
  // At x = ±1 t is exactly 0 and so is the energy; at x = 0 t is −1, which gives the barrier top
  // of 1.
  const double t = x * x - 1.0;
  return t * t;
}

constexpr char kDoubleWell[] = "double_well_1d(x)";
constexpr char kDoubleWellDoc[] =
    "Symmetric double well (x² − 1)², minima at x = ±1.\n"
    "\n"
    "Model potential in reduced units (no physical unit); checks nothing: NaN in gives NaN out.\n"
    "\n"
    "Args:\n"
    "    x (float): coordinate.\n"
    "\n"
    "Returns:\n"
    "    float\n"
    "\n"
    "Raises:\n"
    "    TypeError: an argument that is not a real number.";
PyObject* double_well_1d(Call& c) { return to_python(double_well(c.get<double>(0))); }

constexpr char kAsymmetric[] = "asymmetric_1d(x)";
constexpr char kAsymmetricDoc[] =
    "Tilted double well (x² − 1)² − 0.3 x.\n"
    "\n"
    "Model potential in reduced units (no physical unit); checks nothing: NaN in gives NaN out.\n"
    "\n"
    "Args:\n"
    "    x (float): coordinate.\n"
    "\n"
    "Returns:\n"
    "    float\n"
    "\n"
    "Raises:\n"
    "    TypeError: an argument that is not a real number.";
PyObject* asymmetric_1d(Call& c) {
  const double x = c.get<double>(0);
  // The tilt favours the positive side: x = 1 gives −0.3 and x = −1 gives +0.3. It also moves the
  // true minima slightly to the right, to about 1.04 and −0.96.
  return to_python(double_well(x) + (-0.3) * x);
}

constexpr char kSn2[] = "sn2_model_1d(x)";
constexpr char kSn2Doc[] =
    "SN2-like profile: a Gaussian barrier at 0 between wells near x = ±1.5.\n"
    "\n"
    "Model potential in reduced units (no physical unit); checks nothing: NaN in gives NaN out.\n"
    "\n"
    "Args:\n"
    "    x (float): reaction coordinate.\n"
    "\n"
    "Returns:\n"
    "    float\n"
    "\n"
    "Raises:\n"
    "    TypeError: an argument that is not a real number.";
PyObject* sn2_model_1d(Call& c) {
  const double x = c.get<double>(0);
  // The barrier is narrower than the wells (factor 8 against 2), so at x = ±1.5 it adds only about
  // 2e-8.
  const double barrier = 1.5 * std::exp(-8.0 * x * x);
  // The wells differ in depth, about −3 at x = 1.5 and −2 at x = −1.5. Their tails reach the
  // centre and lower the energy at x = 0 from 1.5 to about 1.444.
  const double wells = -3.0 * std::exp(-2.0 * (x - 1.5) * (x - 1.5)) - 2.0 * std::exp(-2.0 * (x + 1.5) * (x + 1.5));
  return to_python(barrier + wells);
}

// Müller & Brown, Theor. Chim. Acta 53, 75 (1979); scaled by 0.001.
struct MullerBrownTerm {
  // One term is A·exp(a·dx² + b·dx·dy + c·dy²), with dx and dy measured from (x0, y0). The table
  // fills these fields by position, so their order must not change; A and a are different fields.
  double A, a, b, c, x0, y0;
};
// The first three rows decay away from their centres. The last has a positive exponent and grows:
// at (49, 1) dx is 50, the exponent is 1750, and exp overflows, so the surface returns infinity
// there.
constexpr MullerBrownTerm kMullerBrown[4] = {
    {-200.0, -1.0, 0.0, -10.0, 1.0, 0.0},
    {-100.0, -1.0, 0.0, -10.0, 0.0, 0.5},
    {-170.0, -6.5, 11.0, -6.5, -0.5, 1.5},
    {15.0, 0.7, 0.6, 0.7, -1.0, 1.0},
};

constexpr char kMullerBrown2d[] = "muller_brown_2d(x, y)";
constexpr char kMullerBrown2dDoc[] =
    "Müller–Brown surface (Theor. Chim. Acta 53, 75 (1979)) scaled by 0.001.\n"
    "\n"
    "Model potential in reduced units (no physical unit); checks nothing: NaN in gives NaN out.\n"
    "\n"
    "Args:\n"
    "    x, y (float): coordinates.\n"
    "\n"
    "Returns:\n"
    "    float\n"
    "\n"
    "Raises:\n"
    "    TypeError: an argument that is not a real number.";
PyObject* muller_brown_2d(Call& c) {
  const double x = c.get<double>(0);
  const double y = c.get<double>(1);
  double t[4];
  for (int k = 0; k < 4; ++k) {
    const auto& p = kMullerBrown[k];
    const double dx = x - p.x0, dy = y - p.y0;
    // At a term's own centre the exponent is 0 and t[k] equals A; for k = 0 at (1, 0) that is −200
    // before scaling.
    t[k] = p.A * std::exp(p.a * dx * dx + p.b * dx * dy + p.c * dy * dy);
  }
  // Floating-point addition is not associative, so regrouping these terms or turning them into a
  // running sum could change the last bits. The indices also tie this line to the row order of the
  // table.
  return to_python(0.001 * (t[3] + ((t[0] + t[1]) + t[2])));
}

constexpr char kEvb[] = "proton_transfer_evb(s, k, coupling)";
constexpr char kEvbDoc[] =
    "Lower eigenvalue of a two-state EVB model of proton transfer: diabatic wells k(s + 1)² and\n"
    "k(s − 1)² coupled by a constant.\n"
    "\n"
    "Model potential in reduced units (no physical unit); checks nothing: NaN in gives NaN out.\n"
    "\n"
    "Args:\n"
    "    s (float): proton-transfer coordinate.\n"
    "    k (float): force constant of the diabatic wells.\n"
    "    coupling (float): off-diagonal coupling.\n"
    "\n"
    "Returns:\n"
    "    float\n"
    "\n"
    "Raises:\n"
    "    TypeError: an argument that is not a real number.";
PyObject* proton_transfer_evb(Call& c) {
  const double s = c.get<double>(0);
  const double k = c.get<double>(1);
  const double coupling = c.get<double>(2);
  const double v1 = k * (s + 1.0) * (s + 1.0);
  const double v2 = k * (s - 1.0) * (s - 1.0);
  const double half_diff = (v1 - v2) / 2.0;
  // The minus sign picks the lower root. With k = 1, s = 0 and coupling 0.5 both wells are 1, so
  // the result is 0.5. With zero coupling it reduces to the smaller well: s = 1 gives v1 = 4, v2 =
  // 0 and 2 − 2 = 0. The coupling enters squared, so its sign has no effect.
  return to_python((v1 + v2) / 2.0 - std::sqrt(half_diff * half_diff + coupling * coupling));
}

constexpr char kMorse2d[] = "proton_transfer_2d_morse(r_ah, r_hb)";
constexpr char kMorse2dDoc[] =
    "Two-dimensional proton-transfer surface: Morse bonds A–H and H–B, 2(1 − e^(−2(r − 1)))² each,\n"
    "plus 50(r_ah + r_hb − 2.5)² holding the donor–acceptor distance.\n"
    "\n"
    "Model potential in reduced units (no physical unit); checks nothing: NaN in gives NaN out.\n"
    "\n"
    "Args:\n"
    "    r_ah (float): A–H distance.\n"
    "    r_hb (float): H–B distance.\n"
    "\n"
    "Returns:\n"
    "    float\n"
    "\n"
    "Raises:\n"
    "    TypeError: an argument that is not a real number.";
PyObject* proton_transfer_2d_morse(Call& c) {
  const double r_ah = c.get<double>(0);
  const double r_hb = c.get<double>(1);
  const double m1 = 1.0 - std::exp(-2.0 * (r_ah - 1.0));
  const double m2 = 1.0 - std::exp(-2.0 * (r_hb - 1.0));
  const double penalty = r_ah + r_hb - 2.5;
  // Both bonds cannot sit at their minimum of 1 for free: the penalty is then −0.5 and costs 12.5.
  // At r_ah = 1 and r_hb = 1.5 the penalty vanishes and the stretched bond alone costs about 0.80.
  // A broken bond levels off at 2.
  return to_python(50.0 * penalty * penalty + (2.0 * m1 * m1 + 2.0 * m2 * m2));
}

}  // namespace

// The submodule is created under its short name, filled, and attached last under its full dotted
// name, so the parent receives it with its functions in place. The local Ref holds it in the
// meantime.
void register_potentials(PyObject* parent) {
  Ref m = new_submodule("potentials", nullptr);
  add_function(m.get(), function<kDoubleWell, double_well_1d>(kDoubleWellDoc));
  add_function(m.get(), function<kAsymmetric, asymmetric_1d>(kAsymmetricDoc));
  add_function(m.get(), function<kSn2, sn2_model_1d>(kSn2Doc));
  add_function(m.get(), function<kMullerBrown2d, muller_brown_2d>(kMullerBrown2dDoc));
  add_function(m.get(), function<kEvb, proton_transfer_evb>(kEvbDoc));
  add_function(m.get(), function<kMorse2d, proton_transfer_2d_morse>(kMorse2dDoc));
  attach_submodule(parent, m.get(), "tessanor.potentials", nullptr);
}

}  // namespace tessanor::python::potentials
