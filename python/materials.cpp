// Materials: unit cells from cell parameters, and framework assembly.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <utility>

#include <fmt/format.h>

#include "common/call.hpp"
#include "common/checks.hpp"
#include "common/module.hpp"
#include "common/result_class.hpp"
#include "geometry/materials/assembly.hpp"
#include "registry.hpp"

namespace tessanor::geometry::materials {
// Declared ahead because the binding code below needs it, while the definition stands at the end
// of the file.
const python::ClassDef& describe(const CrystalStructure*);
}

namespace tessanor::python::materials {

// Describes the cell that was built, not the arguments: lengths, angles and volume are measured
// from the lattice vectors, so they agree with `lattice` even where the input could not be met.
struct UnitCellPy {
  double a = 0.0, b = 0.0, c = 0.0;
  double alpha = 0.0, beta = 0.0, gamma = 0.0;
  double volume = 0.0;
  std::array<std::array<double, 3>, 3> lattice{};
};

const ClassDef& describe(const UnitCellPy*) {
  static const ClassDef def{"UnitCellPy",
                            {attr<&UnitCellPy::a>("a", "float; length of the first vector, Å."), attr<&UnitCellPy::b>("b", "float; length of the second vector, Å."), attr<&UnitCellPy::c>("c", "float; length of the third vector, Å."),
                             attr<&UnitCellPy::alpha>("alpha", "float; angle between b and c, degrees."), attr<&UnitCellPy::beta>("beta", "float; angle between a and c, degrees."),
                             attr<&UnitCellPy::gamma>("gamma", "float; angle between a and b, degrees."), attr<&UnitCellPy::volume>("volume", "float; cell volume, Å³."),
                             attr<&UnitCellPy::lattice>("lattice", "list[list[float]]; the three lattice vectors as rows, Å.")}};
  return def;
}

namespace {

using Vec = std::array<double, 3>;

constexpr double kDegToRad = 0.017453292519943295;
constexpr double kRadToDeg = 57.29577951308232;

double dot(const Vec& u, const Vec& v) { return u[0] * v[0] + u[1] * v[1] + u[2] * v[2]; }
double norm(const Vec& v) { return std::sqrt(dot(v, v)); }
// Right-handed cross product; with dot it gives the triple product used for the volume.
Vec cross(const Vec& u, const Vec& v) {
  return {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
}

// The angle between two vectors in degrees, from a clamped cosine.
double angle_deg(const Vec& u, const Vec& v, double lengths) {
  // `lengths` is the product of the two norms, supplied by the caller. Rounding can push the
  // quotient of parallel vectors slightly past 1, where acos returns NaN; the clamp prevents that.
  return std::acos(std::clamp(dot(u, v) / lengths, -1.0, 1.0)) * kRadToDeg;
}

// Places a along x and b in the xy plane, solves for c from the angles, then measures the result
// back from the vectors. Impossible angles give a warning and a flattened cell and no exception;
// the finite and non-zero checks are left to unit_cell.
UnitCellPy unit_cell_of(double a, double b, double c, double alpha, double beta, double gamma) {
  const double ca = std::cos(alpha * kDegToRad), cb = std::cos(beta * kDegToRad), cg = std::cos(gamma * kDegToRad);
  const double sg = std::sin(gamma * kDegToRad);
  // This is the squared volume of a cell with unit edges. Three right angles give 1. For 60, 60
  // and 150 it is 2 * 0.5 * 0.5 * (-0.866) + (1 - 0.25 - 0.25 - 0.75) = -0.683, so no such cell
  // exists and the warning is printed. Execution then continues.
  if (2 * ca * cb * cg + (1 - ca * ca - cb * cb - cg * cg) <= 0) {
    const std::string line =
        fmt::format("Warning: cell angles α={:.1f}° β={:.1f}° γ={:.1f}° produce non-positive volume\n", alpha, beta, gamma);
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
  }
  Vec va, vb, vc;
  // Guards the division by sg below. At gamma = 180 the computed sine is about 1e-16, not exactly
  // 0, hence a tolerance. This branch ignores all three angles and builds an orthogonal cell, so
  // the result reports 90 degrees.
  if (std::abs(sg) < 1e-12) {
    va = {a, 0, 0};
    vb = {0, b, 0};
    vc = {0, 0, c};
  } else {
    va = {a, 0, 0};
    vb = {b * cg, b * sg, 0};
    // Both follow from the dot products: a·c fixes cx = c cos(beta), and b·c then leaves cy as the
    // only unknown, divided by sin(gamma).
    const double cx = c * cb, cy = c * (ca - cb * cg) / sg;
    // What remains of c squared for the z component. It turns negative for impossible angles: with
    // c = 1 and 60, 60, 150, cx = 0.5 and cy = 1.866 leave -2.73. Using 0 there avoids the root of
    // a negative number and puts all three vectors in one plane.
    const double rest = c * c - cx * cx - cy * cy;
    vc = {cx, cy, rest > 0 ? std::sqrt(rest) : 0.0};
  }
  UnitCellPy out;
  out.a = norm(va);
  out.b = norm(vb);
  // Can differ from the argument: in the flattened example above the vector has length 1.93
  // although c was 1.
  out.c = norm(vc);
  // Measured from the vectors, so a negative length shows up here: a = -5 with gamma = 60 reverses
  // the first vector and gives length 5 and gamma 120.
  out.alpha = angle_deg(vb, vc, out.b * out.c);
  out.beta = angle_deg(va, vc, out.c * out.a);
  out.gamma = angle_deg(va, vb, out.b * out.a);
  // The triple product is negative when an odd number of lengths is negative; the absolute value
  // keeps the volume independent of handedness.
  out.volume = std::abs(dot(va, cross(vb, vc)));
  out.lattice = {va, vb, vc};
  return out;
}

constexpr char kUnitCell[] = "unit_cell(a, b, c, alpha=90.0, beta=90.0, gamma=90.0)";
constexpr char kUnitCellDoc[] =
    "Lattice vectors and volume of a unit cell (a along x, b in the xy plane). Angles that admit no\n"
    "positive volume print a warning on standard error and still return.\n"
    "\n"
    "Args:\n"
    "    a, b, c (float): cell lengths, Å; finite and non-zero (a negative length gives a reversed\n"
    "        lattice vector and its absolute value as the length).\n"
    "    alpha, beta, gamma (float): cell angles, degrees, not refused outside 0 to 180: each enters\n"
    "        through its cosine (gamma also through its sine), so 400 acts as 40 and -40 as 40, and the\n"
    "        result gives the angles of the cell built. A gamma whose sine is below 1e-12 (0, 180) puts\n"
    "        the vectors along x, y and z. Angles that admit no positive volume (alpha 0 with the other\n"
    "        two 90, or 60, 60 and 150) print the warning and return a flattened cell of volume 0.\n"
    "\n"
    "Returns:\n"
    "    UnitCellPy\n"
    "\n"
    "Raises:\n"
    "    ValueError: a length that is zero or not finite, an angle that is not finite, or lengths that\n"
    "        overflow the volume.";
// Refuses input that would make the result undefined, builds the cell and then tests the outcome.
// The third length is named cc because c is the call object.
PyObject* unit_cell(Call& c) {
  const auto a = c.get<double>(0);
  const auto b = c.get<double>(1);
  const auto cc = c.get<double>(2);
  const auto alpha = c.get_or<double>(3, 90.0);
  const auto beta = c.get_or<double>(4, 90.0);
  const auto gamma = c.get_or<double>(5, 90.0);
  // A zero length leaves its angles undefined (0/0).
  for (const auto& [value, name] : {std::pair{a, "a"}, std::pair{b, "b"}, std::pair{cc, "c"}})
    if (!std::isfinite(value) || value == 0.0)
      throw value_error(fmt::format("{} must be finite and non-zero, got {}", name, value));
  // Only NaN and infinity are refused; an angle such as 400 is accepted and acts through its sine
  // and cosine.
  require_finite(alpha, "alpha");
  require_finite(beta, "beta");
  require_finite(gamma, "gamma");
  UnitCellPy cell = unit_cell_of(a, b, cc, alpha, beta, gamma);
  // Lengths near the largest double overflow the products of the volume and angles.
  const double scalars[] = {cell.a, cell.b, cell.c, cell.alpha, cell.beta, cell.gamma, cell.volume};
  // The inputs were finite, so a non-finite value here comes from overflow. With all lengths 1e150
  // and right angles the norms still fit, but the volume would be 1e450 and becomes infinite; with
  // 1e200 the squared lengths already overflow.
  if (!std::ranges::all_of(scalars, [](double v) { return std::isfinite(v); }))
    throw value_error(fmt::format("cell lengths ({}, {}, {}) overflow the volume or the angles", a, b, cc));
  return wrap(std::move(cell));
}

constexpr char kAssembleFramework[] =
    "assemble_framework(topology=\"pcu\", metal=30, geometry=\"octahedral\", lattice_a=10.0, supercell=1)";
constexpr char kAssembleFrameworkDoc[] =
    "A schematic framework: one metal atom on every node and a two-carbon linker on every edge of a\n"
    "net in a cubic cell.\n"
    "\n"
    "Args:\n"
    "    topology (str): the net, \"pcu\", \"dia\" or \"sql\".\n"
    "    metal (int): atomic number of the node atom, 1 to 118.\n"
    "    geometry (str): node geometry label (it does not change the structure).\n"
    "    lattice_a (float): cubic cell length, Å.\n"
    "    supercell (int): replications per axis, 1 to 32 (0 builds one cell, as 1).\n"
    "\n"
    "Returns:\n"
    "    CrystalStructurePy\n"
    "\n"
    "Raises:\n"
    "    ValueError: an unknown topology or geometry, a metal outside 1 to 118, a lattice_a that is zero\n"
    "        or not finite, or a supercell above 32.";
// Reads the arguments, all of them optional, checks the metal itself and leaves the remaining
// checks to the library function.
PyObject* assemble_framework(Call& c) {
  const auto topology = c.get_or<std::string>(0, "pcu");
  const auto metal = c.get_or<uint8_t>(1, 30);
  const auto geometry = c.get_or<std::string>(2, "octahedral");
  const auto lattice_a = c.get_or<double>(3, 10.0);
  const auto supercell = c.get_or<uint64_t>(4, 1);
  // Every node would carry a made-up element that no later calculation reads.
  require_known_element(metal, "metal");
  // The library takes supercell before lattice_a, the reverse of the Python order. Both are
  // numbers, so a swap could compile unnoticed. Any failure it reports is raised as ValueError.
  return wrap(unwrap(tessanor::geometry::materials::assembly::assemble_framework(topology, metal, geometry, supercell, lattice_a),
                     PyExc_ValueError));
}

}  // namespace

void register_materials(PyObject* m) {
  add_function(m, function<kUnitCell, unit_cell>(kUnitCellDoc));
  add_function(m, function<kAssembleFramework, assemble_framework>(kAssembleFrameworkDoc));
  add_class<UnitCellPy>(m);
  add_class<tessanor::geometry::materials::CrystalStructure>(m);
}

}  // namespace tessanor::python::materials

namespace tessanor::geometry::materials {
const python::ClassDef& describe(const CrystalStructure*) {
  using python::attr;
  using R = CrystalStructure;
  // Exposes the library type directly, so its members are what Python reads, with no intermediate
  // record as UnitCellPy is for cells.
  static const python::ClassDef def{
      "CrystalStructurePy",
      {attr<&R::num_atoms>("num_atoms", "int; number of atoms."), attr<&R::elements>("elements", "list[int]; atomic numbers."), attr<&R::frac_coords>("frac_coords", "list[list[float]]; fractional coordinates (not wrapped into the cell)."),
       attr<&R::cart_coords>("cart_coords", "list[list[float]]; Cartesian coordinates, Å."), attr<&R::labels>("labels", "list[str]; \"node_{i}\" or \"linker_{i}\" per atom."), attr<&R::lattice>("lattice", "list[list[float]]; the lattice vectors as rows, Å.")}};
  return def;
}
}  // namespace tessanor::geometry::materials
