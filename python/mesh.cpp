// orbital_mesh: one orbital's isosurface with the chosen method's energies.
#include <cstdint>
#include <string>
#include <vector>

#include "common/call.hpp"
#include "common/checks.hpp"
#include "common/module.hpp"
#include "common/result_class.hpp"
#include "properties/mesh/orbital_mesh.hpp"
#include "registry.hpp"

namespace tessanor::python::mesh {
namespace {

struct OrbitalMeshRecord {
  std::vector<float> vertices;
  std::vector<float> normals;
  std::vector<uint32_t> indices;
  uint64_t num_triangles;
  std::string method;
  uint64_t mo_index;
  uint64_t homo_index;
  std::vector<double> orbital_energies;
  double gap;
};

const ClassDef& describe(const OrbitalMeshRecord*) {
  static const ClassDef def{
      "OrbitalMeshResultPy",
      {attr<&OrbitalMeshRecord::vertices>("vertices"), attr<&OrbitalMeshRecord::normals>("normals"),
       attr<&OrbitalMeshRecord::indices>("indices"), attr<&OrbitalMeshRecord::num_triangles>("num_triangles"),
       attr<&OrbitalMeshRecord::method>("method"), attr<&OrbitalMeshRecord::mo_index>("mo_index"),
       attr<&OrbitalMeshRecord::homo_index>("homo_index"),
       attr<&OrbitalMeshRecord::orbital_energies>("orbital_energies"), attr<&OrbitalMeshRecord::gap>("gap")}};
  return def;
}

constexpr char kOrbitalMesh[] =
    "orbital_mesh(elements, coords, method=\"eht\", mo_index=0, spacing=0.2, padding=3.0, isovalue=0.02)";
constexpr char kOrbitalMeshDoc[] =
    "Generate an orbital mesh for any supported method.\n\n`elements`: list of atomic numbers.\n`coords`: flat xyz "
    "list in \xC3\x85.\n`method`: \"eht\", \"pm3\", \"xtb\" (GFN2-xTB), \"gfn0\" (the simple tight-binding "
    "model) or \"hf3c\".\n`mo_index`: molecular orbital index to visualize.\n`spacing`: grid spacing in "
    "\xC3\x85.\n`padding`: padding around molecule in \xC3\x85.\n`isovalue`: isosurface threshold.";
PyObject* orbital_mesh(Call& c) {
  const auto elements = c.get<std::vector<uint8_t>>(0);
  const auto coords = c.get<Coords>(1).values;
  const auto method = c.get_or<std::string>(2, "eht");
  const auto mo_index = c.get_or<uint64_t>(3, 0);
  const auto spacing = c.get_or<double>(4, 0.2);
  const auto padding = c.get_or<double>(5, 3.0);
  const auto isovalue_arg = c.get_or<double>(6, 0.02);
  require_geometry(elements, coords, CoordsText::kElementsLenTimes3);
  const float isovalue = require_float(isovalue_arg, "isovalue");
  auto r = without_gil([&] {
    return tessanor::properties::mesh::orbital_mesh(elements, coords, method, mo_index, spacing, padding, isovalue);
  });
  if (!r) {
    const bool argument = r.error().kind == tessanor::properties::mesh::OrbitalMeshError::Kind::InvalidArgument;
    throw argument ? value_error(r.error().message) : runtime_error(r.error().message);
  }
  return wrap(OrbitalMeshRecord{std::move(r->vertices), std::move(r->normals), std::move(r->indices),
                                r->num_triangles, std::move(r->method), r->mo_index, r->homo_index,
                                std::move(r->orbital_energies), r->gap});
}

}  // namespace

void register_mesh(PyObject* m) {
  add_function(m, function<kOrbitalMesh, orbital_mesh>(kOrbitalMeshDoc));
  add_class<OrbitalMeshRecord>(m);
}

}  // namespace tessanor::python::mesh
