// tessanor.beta: validated experimental methods.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

#include <Eigen/Dense>
#include <fmt/format.h>

#include "base/platform/positions.hpp"
#include "common/call.hpp"
#include "common/checks.hpp"
#include "common/module.hpp"
#include "common/result_class.hpp"
#include "common/submodule.hpp"
#include "geometry/psd/psd.hpp"
#include "qm/cpm/cpm.hpp"
#include "qm/eht/basis.hpp"
#include "qm/eht/hamiltonian.hpp"
#include "qm/eht/overlap.hpp"
#include "qm/eht/solver.hpp"
#include "qm/kpm/kpm.hpp"
#include "qm/nystrom/nystrom.hpp"
#include "registry.hpp"

namespace tessanor::python::beta {

// Exposes approximate extended-Hückel calculations, constant-potential charges and PSD matrix
// operations to Python as the submodule `tessanor.beta`. An entry function reads its arguments
// from a Call by position, checks them, computes, and hands back either a plain value or a record
// passed to wrap. The extended-Hückel and charge calculations run without the interpreter's lock,
// so their arguments are turned into C++ values beforehand and their errors are thrown afterwards.
// A record reaches Python through the describe overload for its type and must also be registered
// with add_class. register_beta ties the functions and classes together and attaches the finished
// module last.
struct KpmDosRecord {
  std::vector<double> energies;
  std::vector<double> total_dos;
  double e_min;
  double e_max;
  uint64_t order;
};
// The two lists differ in length: charges run over atoms, populations over basis functions, so an
// index into one is no index into the other.
struct KpmMullikenRecord {
  std::vector<double> mulliken_charges;
  std::vector<double> orbital_populations;
};
// Filled by position from a braced list in eht_randnla, so the field order here must match that
// list; two swapped doubles would still compile.
struct RandNlaRecord {
  std::vector<double> orbital_energies;
  uint64_t homo_index;
  double homo_energy;
  double lumo_energy;
  double gap;
  uint64_t k;
  // Read this with used_fallback: when that is true, the value belongs to the rejected sketch and
  // says nothing about the accuracy of the returned energies.
  double residual_error;
  bool used_fallback;
};
struct CpmRecord {
  std::vector<double> charges;
  double total_charge;
  double energy;
};

// The overload is picked by the pointer's type alone; the parameter is unnamed and its value is
// never read. The static is built on the first call and lives until the process ends, so the
// returned reference stays valid.
const ClassDef& describe(const KpmDosRecord*) {
  static const ClassDef def{"KpmDosResultPy",
                            {attr<&KpmDosRecord::energies>("energies", "list[float]; energy grid, eV."), attr<&KpmDosRecord::total_dos>("total_dos", "list[float]; density of states, states per eV."),
                             attr<&KpmDosRecord::e_min>("e_min", "float; lower spectral bound of the expansion (the Hamiltonian's Gershgorin bound, widened by 1 % of the window), eV; not the grid's end."),
                             attr<&KpmDosRecord::e_max>("e_max", "float; upper spectral bound of the expansion (the Hamiltonian's Gershgorin bound, widened by 1 % of the window), eV; not the grid's end."),
                             attr<&KpmDosRecord::order>("order", "int; expansion order used.")}};
  return def;
}
const ClassDef& describe(const KpmMullikenRecord*) {
  static const ClassDef def{"KpmMullikenResultPy",
                            {attr<&KpmMullikenRecord::mulliken_charges>("mulliken_charges", "list[float]; charge per atom, e."),
                             attr<&KpmMullikenRecord::orbital_populations>("orbital_populations", "list[float]; population of each basis function, electrons.")}};
  return def;
}
const ClassDef& describe(const RandNlaRecord*) {
  static const ClassDef def{"RandNlaResultPy",
                            {attr<&RandNlaRecord::orbital_energies>("orbital_energies", "list[float]; orbital energies, ascending, eV."),
                             attr<&RandNlaRecord::homo_index>("homo_index", "int; index of the HOMO."),
                             attr<&RandNlaRecord::homo_energy>("homo_energy", "float; HOMO energy, eV."),
                             attr<&RandNlaRecord::lumo_energy>("lumo_energy", "float; LUMO energy, eV."), attr<&RandNlaRecord::gap>("gap", "float; LUMO - HOMO, eV."),
                             attr<&RandNlaRecord::k>("k", "int; sketch size used."), attr<&RandNlaRecord::residual_error>("residual_error", "float; relative residual of the sketch (of the rejected one on fallback)."),
                             attr<&RandNlaRecord::used_fallback>("used_fallback", "bool; whether the dense solution was returned.")}};
  return def;
}
// total_charge is carried over from the solver's result, not summed again from charges here.
const ClassDef& describe(const CpmRecord*) {
  static const ClassDef def{"CpmResultPy",
                            {attr<&CpmRecord::charges>("charges", "list[float]; charge per atom, e."), attr<&CpmRecord::total_charge>("total_charge", "float; their sum, e."),
                             attr<&CpmRecord::energy>("energy", "float; electrostatic energy at the potential, eV.")}};
  return def;
}

// The EHT valence basis, overlap and Hamiltonian (default K) of the first
// min(elements, positions) atoms; elements without parameters add nothing.
struct EhtMatrices {
  // Row and column i of both s and h belong to basis[i], so the three members are valid only
  // together and in this order.
  std::vector<tessanor::qm::eht::EhtBasisFunction> basis;
  Eigen::MatrixXd s;
  Eigen::MatrixXd h;
};
// Works on C++ data only, which lets callers run it without the interpreter's lock. The steps
// cannot be reordered: the overlap is computed from the basis, and the Hamiltonian from the basis
// and the overlap.
EhtMatrices eht_overlap_and_hamiltonian(std::span<const uint8_t> elements, std::span<const Vec3> positions) {
  EhtMatrices m;
  m.basis = tessanor::qm::eht::build_basis(elements, positions);
  m.s = tessanor::qm::eht::overlap::build_overlap_matrix(m.basis);
  m.h = tessanor::qm::eht::hamiltonian::build_hamiltonian(m.basis, m.s);
  return m;
}

namespace {

struct AtomsInput {
  std::vector<uint8_t> elements;
  std::vector<double> coords;
};

// Exactly three coordinates per element: a shorter or longer list would
// silently describe another molecule.
std::vector<Vec3> exact_positions(const std::vector<uint8_t>& elements, const std::vector<double>& coords) {
  return checked_positions(elements, coords, CoordsText::kLenElements);
}

// parse_signature reads the parameter names from this text, and their order fixes the indices used
// with c.get: elements is 0, coords 1, order 2, temperature 3. The first two have no '=', so two
// arguments are required. The default texts are skipped in parsing; the values that count are
// those given to get_or, and both places must be changed together. It is a named array because a
// string literal cannot be a template argument of function<>.
constexpr char kKpmDos[] = "kpm_dos(elements, coords, order=100, temperature=0.0)";
// make_method_def puts the signature and a "--" line before this text, which is how CPython
// separates the text signature from the docstring.
constexpr char kKpmDosDoc[] =
    "Compute EHT KPM Density of States (O(N) scaling).\n"
    "\n"
    "In fact dense: every moment is a dense matrix product (O(N³)), the overlap is not used, and\n"
    "temperature is ignored. Fixed grid from -30 to 5 eV (`energies`); `e_min` and `e_max` are the\n"
    "spectral bounds the expansion maps onto [-1, 1], wider than the grid.\n"
    "\n"
    "Args:\n"
    "    elements (list[int]): Atomic numbers.\n"
    "    coords (list[float]): Flat coordinates in Å.\n"
    "    order (int, default 100): Chebyshev expansion order, 1 to 100000.\n"
    "    temperature (float, default 0): Electronic temperature in K (ignored).\n"
    "\n"
    "Returns:\n"
    "    KpmDosResultPy\n"
    "\n"
    "Raises:\n"
    "    ValueError: coords that are not three values per element, a coordinate that is not finite or lies beyond ±1e9 Å, or an atomic number outside 1 to 118. Also an order of 0 or above 100000.\n"
    "    MemoryError: past the memory limit.";
// Refuses bad input before any matrix is built: conversions first, then the geometry, the order
// and the memory estimate. Unlike kpm_mulliken it does not run the solver first, so an element
// without parameters raises nothing and simply contributes no orbitals.
PyObject* kpm_dos(Call& c) {
  const auto elements = c.get<std::vector<uint8_t>>(0);
  // Read as Coords, not as a plain vector of doubles, so that a nested list or an N × 3 array is
  // refused with a message on how to flatten it.
  const auto coords = c.get<Coords>(1).values;
  const auto order = c.get_or<uint64_t>(2, 100);
  // Converted so that a non-number is refused; the expansion is at zero temperature.
  (void)c.get_or<double>(3, 0.0);
  const auto positions = exact_positions(elements, coords);
  // The value is unsigned, so 0 is the one number below the valid range that can arrive here.
  if (order == 0) throw value_error("order must be > 0");
  if (order > tessanor::qm::kpm::kMaxOrder)
    throw value_error(fmt::format("order must be <= {}", tessanor::qm::kpm::kMaxOrder));
  // S, H, the rescaled H and the four matrices of the Chebyshev recursion.
  tessanor::qm::eht::require_eht_memory("kpm_dos", elements, 7);
  auto r = without_gil([&] {
    // Only h is passed on; the basis and overlap were needed just to build it. The temporary
    // holding h lives until the full expression ends, so it outlasts the expansion.
    return tessanor::qm::kpm::kpm_dos(eht_overlap_and_hamiltonian(elements, positions).h, order);
  });
  // The failure travels as a value out of the block without the lock and becomes a Python
  // ValueError only here, with the lock held again.
  if (!r) throw value_error(std::move(r.error()));
  return wrap(KpmDosRecord{std::move(r->energies), std::move(r->total_dos), r->e_min, r->e_max, r->order});
}

constexpr char kKpmMulliken[] = "kpm_mulliken(elements, coords)";
constexpr char kKpmMullikenDoc[] =
    "Compute EHT Mulliken populations using KPM stochastic trace.\n"
    "\n"
    "In fact a dense Chebyshev expansion (order 100) of the zero-temperature density matrix.\n"
    "\n"
    "Args:\n"
    "    elements (list[int]): Atomic numbers.\n"
    "    coords (list[float]): Flat coordinates in Å.\n"
    "\n"
    "Returns:\n"
    "    KpmMullikenResultPy\n"
    "\n"
    "Raises:\n"
    "    ValueError: coords that are not three values per element, a coordinate that is not finite or lies beyond ±1e9 Å, or an atomic number outside 1 to 118.\n"
    "    RuntimeError: an element without extended-Hückel parameters.\n"
    "    MemoryError: past the memory limit.";
// Runs in two stages, each without the lock: a full solve, which validates the input and supplies
// the electron count, then the Chebyshev expansion on matrices built afresh.
PyObject* kpm_mulliken(Call& c) {
  const auto elements = c.get<std::vector<uint8_t>>(0);
  const auto coords = c.get<Coords>(1).values;
  const auto positions = exact_positions(elements, coords);
  // The solver's refusals (unsupported elements, no orbitals, non-finite
  // positions) come first; its electron count is the bisection target.
  // The solve's C, S, H, X, X·H, XᵀHX, the rescaled matrix and the density
  // recursion's five matrices with its doubled result.
  tessanor::qm::eht::require_eht_memory("kpm_mulliken", elements, 13);
  // Do not drop this as redundant: build_basis skips elements without parameters, so without the
  // solver's refusal the populations would silently describe a smaller system.
  const auto solved = unwrap(without_gil([&] { return tessanor::qm::eht::solve_eht(elements, positions); }));
  auto r = unwrap(without_gil([&] {
    const EhtMatrices m = eht_overlap_and_hamiltonian(elements, positions);
    // The count becomes a double because the bisection compares it with a trace that varies
    // continuously.
    return tessanor::qm::kpm::kpm_mulliken(elements, m.basis, m.s, m.h, static_cast<double>(solved.n_electrons));
  }));
  return wrap(KpmMullikenRecord{std::move(r.mulliken_charges), std::move(r.orbital_populations)});
}

constexpr char kEhtRandnla[] = "eht_randnla(elements, coords, sketch_size=None, max_error=0.001)";
constexpr char kEhtRandnlaDoc[] =
    "Solve EHT eigenvalue problem using randomized Nyström approximation.\n"
    "\n"
    "Scales as O(N k²) instead of O(N³), where k ≈ √N.\n"
    "In fact it forms n × n products and a full eigen-decomposition; the default sketch is\n"
    "min(⌈log2 n⌉ + 50, n); a sketch whose residual exceeds max_error falls back to the dense result.\n"
    "\n"
    "Args:\n"
    "    elements (list[int]): Atomic numbers.\n"
    "    coords (list[float]): Flat coordinates in Å.\n"
    "    sketch_size (int, optional): Nyström rank k, 1 or more; one above the n basis functions is\n"
    "        read as n. Default: min(⌈log2 n⌉ + 50, n).\n"
    "    max_error (float, default 0.001): Max relative residual.\n"
    "\n"
    "Returns:\n"
    "    RandNlaResultPy\n"
    "\n"
    "Raises:\n"
    "    ValueError: coords that are not three values per element, a coordinate that is not finite or lies beyond ±1e9 Å, or an atomic number outside 1 to 118. Also a sketch_size of 0 or a negative or non-finite max_error.\n"
    "    RuntimeError: an element without extended-Hückel parameters.\n"
    "    MemoryError: past the memory limit.";
// A rejected sketch is no error: the dense solution comes back in the same record, and
// used_fallback is the way for the caller to tell.
PyObject* eht_randnla(Call& c) {
  const auto elements = c.get<std::vector<uint8_t>>(0);
  const auto coords = c.get<Coords>(1).values;
  // Left empty when not given, so that the default is worked out where the basis size n is known.
  // For n = 1000 it is ⌈9.97⌉ + 50 = 60; for n = 30 the sum 5 + 50 = 55 is capped at 30.
  const auto sketch_size = c.get_optional<uint64_t>(2);
  const auto max_error = c.get_or<double>(3, 0.001);
  const auto positions = exact_positions(elements, coords);
  // Only 0 is refused; a size above n is legal and is read as n.
  if (sketch_size && *sketch_size == 0) throw value_error("sketch_size must be > 0");
  // A relative residual is at least 0: a negative bound, or none, means nothing.
  require_at_least(max_error, 0.0, "max_error");
  auto r = unwrap(without_gil([&] {
    return tessanor::qm::nystrom::eht_randnla(elements, positions, sketch_size, max_error);
  }));
  return wrap(RandNlaRecord{std::move(r.orbital_energies), r.homo_index, r.homo_energy, r.lumo_energy, r.gap, r.k,
                            r.residual_error, r.used_fallback});
}

// A row-major dim × dim matrix; the caller has checked the length.
Eigen::MatrixXd row_major(const std::vector<double>& flat, size_t dim) {
  const auto n = static_cast<Eigen::Index>(dim);
  // The map is a view of flat, but the return type is an owning column-major matrix, so the values
  // are copied into the other layout and flat may go away afterwards. For {1, 2, 3, 4} and dim 2,
  // entry (0, 1) is 2; without RowMajor it would be 3.
  return Eigen::Map<const Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>>(flat.data(), n, n);
}

// The Python name is the text before the parenthesis, so it carries the beta_ prefix that the C++
// function lacks.
constexpr char kPsdDistance[] = "beta_psd_distance(matrix_a, matrix_b, dim)";
constexpr char kPsdDistanceDoc[] =
    "Compute Riemannian distance between two PSD matrices.\n"
    "\n"
    "In fact the Frobenius distance.\n"
    "\n"
    "Args:\n"
    "    matrix_a (list[float]): Row-major flat matrix.\n"
    "    matrix_b (list[float]): Row-major flat matrix.\n"
    "    dim (int): Dimension of both matrices.\n"
    "\n"
    "Returns:\n"
    "    float\n"
    "\n"
    "Raises:\n"
    "    ValueError: a matrix that does not hold dim × dim values, or a value that is not finite.";
// The lengths are checked before row_major runs, since that reads dim × dim values without looking
// at the vector's size. The computation keeps the interpreter's lock.
PyObject* psd_distance(Call& c) {
  const auto a = c.get<std::vector<double>>(0);
  const auto b = c.get<std::vector<double>>(1);
  const auto dim = c.get<uint64_t>(2);
  const auto length = tessanor::geometry::psd::flat_length(dim);
  // Comparing a with dim and b with a covers both matrices: for dim 3, both must hold 9 values.
  // The empty result of flat_length is tested first because dereferencing it would be undefined.
  if (!length || *length != a.size() || b.size() != a.size())
    throw value_error(tessanor::geometry::psd::kLengthMessage);
  require_all_finite(a, "matrix_a");
  require_all_finite(b, "matrix_b");
  return to_python(tessanor::geometry::psd::psd_distance(row_major(a, dim), row_major(b, dim)));
}

constexpr char kPsdProjection[] = "beta_psd_projection(matrix, dim)";
constexpr char kPsdProjectionDoc[] =
    "Project a symmetric matrix onto the PSD cone.\n"
    "\n"
    "Args:\n"
    "    matrix (list[float]): Row-major flat matrix.\n"
    "    dim (int): Dimension.\n"
    "\n"
    "Returns:\n"
    "    list[float] — projected flat matrix\n"
    "\n"
    "Raises:\n"
    "    ValueError: a matrix that does not hold dim × dim values, or one that is not finite.";
// Does no checking of its own: length and finiteness are judged by the called function, and the
// second argument of unwrap makes its error a ValueError.
PyObject* psd_projection(Call& c) {
  const auto matrix = c.get<std::vector<double>>(0);
  const auto dim = c.get<uint64_t>(1);
  return to_python(unwrap(tessanor::geometry::psd::psd_projection(matrix, dim), PyExc_ValueError));
}

constexpr char kCpmCharges[] = "cpm_charges(elements, coords, potential=0.0)";
constexpr char kCpmChargesDoc[] =
    "Compute constant-potential CPM charges.\n"
    "\n"
    "Damped Gauss–Seidel with one dielectric constant (78.5); elements without a row of its 13-row\n"
    "table get the carbon row, and whole coordinate triples past the elements are ignored.\n"
    "\n"
    "Args:\n"
    "    elements (list[int]): Atomic numbers, 0 to 255; a number without a row (0 and those above 53\n"
    "        included) is read with the carbon row, not refused.\n"
    "    coords (list[float]): Flat coordinates in Å.\n"
    "    potential (float): Electrode potential in eV.\n"
    "\n"
    "Returns:\n"
    "    CpmResultPy\n"
    "\n"
    "Raises:\n"
    "    ValueError: fewer than three coordinates per element, a coordinate that is not finite or beyond\n"
    "        ±1e9 Å, or a potential that is not finite or large enough to overflow.";
PyObject* cpm_charges(Call& c) {
  const auto elements = c.get<std::vector<uint8_t>>(0);
  const auto coords = c.get<Coords>(1).values;
  const auto potential = c.get_or<double>(2, 0.0);
  // Extra whole triples are ignored; too few, or a partial triple, are refused.
  if (coords.size() % 3 != 0 || coords.size() / 3 < elements.size())
    throw value_error(fmt::format("coords length {} != elements.len() * 3 = {}", coords.size(), 3 * elements.size()));
  // Relies on the length check above, as first() may not reach past the end of the list. Only the
  // triples in use are examined: with 2 elements and 9 values, indices 0 to 5 are checked and 6 to
  // 8 may hold anything.
  require_finite_coords(std::span(coords).first(3 * elements.size()));
  require_finite(potential, "potential");
  const auto positions = tessanor::base::platform::flat_to_positions(coords);
  // positions may be longer than elements here, because the whole list was converted. The result
  // is a plain record with no error state, hence the test for overflow that follows.
  auto r = without_gil([&] { return tessanor::qm::cpm::cpm_charges(elements, positions, potential); });
  // Finite input can still overflow: charges grow with the potential and the
  // energy with its square.
  if (!std::isfinite(r.energy) || !std::ranges::all_of(r.charges, [](double q) { return std::isfinite(q); }))
    throw value_error(fmt::format("potential {} eV is too large: the charges or the energy overflow", potential));
  return wrap(CpmRecord{std::move(r.charges), r.total_charge, r.energy});
}

}  // namespace

// Takes the module as a borrowed pointer and stands outside the unnamed namespace, so it can be
// called from other source files as well as from register_beta.
void register_cpm(PyObject* m) {
  add_class<CpmRecord>(m);
  add_function(m, function<kCpmCharges, cpm_charges>(kCpmChargesDoc));
}

// The Ref owns the submodule while it is being filled, so a throw on the way releases it.
// add_function also enters the name in the module's `__all__`, in the order of these calls.
void register_beta(PyObject* parent) {
  Ref m = new_submodule("tessanor.beta",
                        "Beta-tier experimental modules for tessanor.\n\nThese APIs have passed validation but may "
                        "still change before stable release.");
  add_class<KpmDosRecord>(m.get());
  add_class<KpmMullikenRecord>(m.get());
  add_function(m.get(), function<kKpmDos, kpm_dos>(kKpmDosDoc));
  add_function(m.get(), function<kKpmMulliken, kpm_mulliken>(kKpmMullikenDoc));
  register_mbh(m.get());
  add_class<RandNlaRecord>(m.get());
  add_function(m.get(), function<kEhtRandnla, eht_randnla>(kEhtRandnlaDoc));
  add_function(m.get(), function<kPsdDistance, psd_distance>(kPsdDistanceDoc));
  add_function(m.get(), function<kPsdProjection, psd_projection>(kPsdProjectionDoc));
  register_cpm(m.get());
  // Comes last so that this function leaves the parent untouched if an earlier registration
  // throws.
  attach_submodule(parent, m.get(), "tessanor.beta", "beta");
}

}  // namespace tessanor::python::beta
