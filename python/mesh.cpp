// orbital_mesh: one orbital's isosurface with the chosen method's energies.
#include <cstdint>
#include <string>
#include <vector>

#include "common/call.hpp"
#include "common/charge_spin.hpp"
#include "common/checks.hpp"
#include "common/module.hpp"
#include "common/result_class.hpp"
#include "properties/mesh/orbital_mesh.hpp"
#include "registry.hpp"

namespace tessanor::python::mesh {
namespace {

// Filled by position in orbital_mesh. The scalar members have no default values, so a record
// created without a braced list would hold indeterminate numbers. It shares the unnamed namespace
// with its describe overload, which lets lookup by type find that function.
struct OrbitalMeshRecord {
  std::vector<float> vertices;
  std::vector<float> normals;
  // Indices count vertices, not floats: index 4 refers to vertices[12] to vertices[14], and to the
  // same three places in normals.
  std::vector<uint32_t> indices;
  uint64_t num_triangles;
  std::string method;
  // Numbers an extended-Hückel orbital, while homo_index belongs to the chosen method. The two
  // agree in meaning only when that method is "eht".
  uint64_t mo_index;
  uint64_t homo_index;
  std::vector<double> orbital_energies;
  double gap;
};

// The Python class is named OrbitalMeshResultPy, unlike the C++ record; that string is what users
// see.
const ClassDef& describe(const OrbitalMeshRecord*) {
  static const ClassDef def{
      "OrbitalMeshResultPy",
      {attr<&OrbitalMeshRecord::vertices>("vertices", "list[float]; flat [x0, y0, z0, ...] of the mesh vertices, Å."), attr<&OrbitalMeshRecord::normals>("normals", "list[float]; flat unit normal per vertex."),
       attr<&OrbitalMeshRecord::indices>("indices", "list[int]; three vertex indices per triangle."), attr<&OrbitalMeshRecord::num_triangles>("num_triangles", "int; number of triangles."),
       attr<&OrbitalMeshRecord::method>("method", "str; the method, lower case (\"eht\", \"pm3\", \"xtb\", \"gfn0\", \"hf3c\")."), attr<&OrbitalMeshRecord::mo_index>("mo_index", "int; the extended-Hückel orbital drawn."),
       attr<&OrbitalMeshRecord::homo_index>("homo_index", "int; the method's HOMO index."),
       attr<&OrbitalMeshRecord::orbital_energies>("orbital_energies", "list[float]; the method's orbital energies, eV."), attr<&OrbitalMeshRecord::gap>("gap", "float; the method's HOMO-LUMO gap, eV.")}};
  return def;
}

// Order and defaults are mirrored by the indexed reads in orbital_mesh, so a change here needs the
// same change there.
constexpr char kOrbitalMesh[] =
    "orbital_mesh(elements, coords, method=\"eht\", mo_index=0, spacing=0.2, padding=3.0, isovalue=0.02, charge=0, "
    "uhf=None)";
constexpr char kOrbitalMeshDoc[] =
    "Generate an orbital mesh for any supported method.\n"
    "\n"
    "The mesh is always an extended-Hückel orbital; the orbital energies, HOMO index and gap come\n"
    "from the chosen method.\n"
    "\n"
    "Args:\n"
    "    elements (list[int]): atomic numbers, 1 to 118.\n"
    "    coords (list[float]): flat [x0, y0, z0, x1, ...] in Å, three values per element.\n"
    "    method (str): \"eht\", \"pm3\", \"xtb\" (GFN2-xTB), \"gfn0\" (the simple tight-binding model) or\n"
    "        \"hf3c\"; case ignored.\n"
    "    mo_index (int): extended-Hückel orbital to draw, 0 = lowest.\n"
    "    spacing (float): grid spacing, Å.\n"
    "    padding (float): margin around the atoms, Å.\n"
    "    isovalue (float): orbital value of the surface, atomic units.\n"
    "    charge (int): total charge of the method's calculation (not \"gfn0\").\n"
    "    uhf (int or None): unpaired electrons, for \"xtb\" (\"pm3\", \"hf3c\": 0 or None).\n"
    "\n"
    "Returns:\n"
    "    OrbitalMeshResultPy\n"
    "\n"
    "Raises:\n"
    "    ValueError: coords that are not three values per element, a coordinate that is not finite or lies beyond ±1e9 Å, or an atomic number outside 1 to 118. Also an mo_index past the last orbital, or a grid setting out of range. Also the charge and uhf refusals of the method's single point, a charge or uhf with \"gfn0\", or a uhf with \"eht\".\n"
    "    TypeError: a charge or uhf that is not an int.\n"
    "    RuntimeError: an unknown method, a method that refuses the molecule, or an SCF that does not\n"
    "        converge.";
// Reads and checks the arguments, computes mesh and energies in one library call without the GIL,
// then translates either the error or the result for Python.
PyObject* orbital_mesh(Call& c) {
  const auto elements = c.get<std::vector<uint8_t>>(0);
  const auto coords = c.get<Coords>(1).values;
  // The name is not checked here; an unknown method comes back as an error from the library call.
  const auto method = c.get_or<std::string>(2, "eht");
  const auto mo_index = c.get_or<uint64_t>(3, 0);
  const auto spacing = c.get_or<double>(4, 0.2);
  const auto padding = c.get_or<double>(5, 3.0);
  // Read as a double and narrowed by require_float below, which is given the argument's name, so
  // the conversion to float is a checked step and not an implicit one.
  const auto isovalue_arg = c.get_or<double>(6, 0.02);
  // Covers the last two arguments, charge at index 7 and uhf at index 8.
  const auto state = charge_spin_args(c, 7);
  // Checks only: the library call takes the flat coordinate list as it is, so no positions are
  // built here.
  require_geometry(elements, coords, CoordsText::kElementsLenTimes3);
  const float isovalue = require_float(isovalue_arg, "isovalue");
  // The lambda returns errors as a value, and the exceptions are created after it, once the GIL is
  // held again.
  auto r = without_gil([&] {
    return tessanor::properties::mesh::orbital_mesh(elements, coords, method, mo_index, spacing, padding, isovalue,
                                                    state);
  });
  if (!r) {
    // The error kind decides the Python type: InvalidArgument becomes ValueError, and every other
    // kind becomes RuntimeError. A new kind that stands for bad input must be added to this test.
    const bool argument = r.error().kind == tessanor::properties::mesh::OrbitalMeshError::Kind::InvalidArgument;
    throw argument ? value_error(r.error().message) : runtime_error(r.error().message);
  }
  // Same order as the members of OrbitalMeshRecord. Vectors and the method string are moved out of
  // r, which spares a copy of a possibly large mesh.
  return wrap(OrbitalMeshRecord{std::move(r->vertices), std::move(r->normals), std::move(r->indices),
                                r->num_triangles, std::move(r->method), r->mo_index, r->homo_index,
                                std::move(r->orbital_energies), r->gap});
}

}  // namespace

// Adds the function and its result class together, so the module body needs a single call for this
// group.
void register_mesh(PyObject* m) {
  add_function(m, function<kOrbitalMesh, orbital_mesh>(kOrbitalMeshDoc));
  add_class<OrbitalMeshRecord>(m);
}

}  // namespace tessanor::python::mesh
