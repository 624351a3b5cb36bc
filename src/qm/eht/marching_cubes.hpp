#pragma once
// Triangle mesh of one level of a sampled field by classic marching cubes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "qm/eht/volume.hpp"

namespace tessanor::qm::eht::marching_cubes {

struct IsosurfaceMesh {
  std::vector<float> vertices;   // x, y, z per vertex, ångström; three own vertices per triangle
  std::vector<float> normals;    // unit normal per vertex, pointing from higher to lower values
  std::vector<uint32_t> indices;  // 0, 1, 2, 3, …
  size_t num_triangles = 0;
  float isovalue = 0.0f;
};

// Cube corner k counts as inside when its value is ≥ isovalue (NaN is
// outside). Grids with fewer than two points on an axis give an empty mesh.
IsosurfaceMesh extract_isosurface(const volume::VolumetricGrid& grid, float isovalue);

}  // namespace tessanor::qm::eht::marching_cubes
