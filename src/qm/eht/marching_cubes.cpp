// Marching cubes (W. E. Lorensen, H. E. Cline, SIGGRAPH '87) with the
// published Bloyd/Bourke edge and triangle tables.
#include "qm/eht/marching_cubes.hpp"

#include <array>
#include <cmath>

#include "base/platform/checked.hpp"
#include "base/platform/interrupt.hpp"
#include "qm/eht/marching_cubes_tables.hpp"

namespace tessanor::qm::eht::marching_cubes {
namespace {

// Corner offsets and edge end corners in the tables' numbering.
constexpr std::array<std::array<size_t, 3>, 8> kCorner = {
    {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}}};
constexpr std::array<std::array<int, 2>, 12> kEdge = {
    {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6}, {6, 7}, {7, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}}};

// Reads grid samples by index and estimates surface normals from them. It keeps only a reference,
// so the grid must outlive it.
class Sampler {
 public:
  explicit Sampler(const volume::VolumetricGrid& g) : g_(g) {}

  // z runs fastest and x slowest: with dims 4 × 5 × 6, sample (1, 2, 3) is at (1 · 5 + 2) · 6 + 3
  // = 45. Bounds are left to the caller.
  float at(size_t ix, size_t iy, size_t iz) const { return g_.values[(ix * g_.dims[1] + iy) * g_.dims[2] + iz]; }

  // The sample at (i, j, k), or 0 outside the grid.
  double near(int64_t i, int64_t j, int64_t k) const {
    if (i < 0 || j < 0 || k < 0) return 0.0;
    const auto ui = static_cast<size_t>(i), uj = static_cast<size_t>(j), uk = static_cast<size_t>(k);
    // Treating the outside as 0 lets a normal at the border difference a real sample against zero
    // instead of reading past the array.
    if (ui >= g_.dims[0] || uj >= g_.dims[1] || uk >= g_.dims[2]) return 0.0;
    return static_cast<double>(at(ui, uj, uk));
  }

  // Grid index nearest to coordinate x on axis d (half away from zero).
  int64_t index(double x, int d) const {
    // A plain cast of a quotient beyond the int64_t range would be undefined behaviour, hence the
    // saturating conversion.
    return base::platform::saturating_cast<int64_t>(std::round((x - g_.origin[static_cast<size_t>(d)]) / g_.spacing));
  }

  // Central difference of the nearest samples; −∇ normalised, (0, 0, 1) where
  // the field is flat.
  std::array<double, 3> normal(const std::array<double, 3>& p) const {
    const double h = g_.spacing;
    const int64_t i = index(p[0], 0), j = index(p[1], 1), k = index(p[2], 2);
    // The common factor 1/(2h) is left out because normalising cancels it. A point at x index 2.3
    // uses samples 3 and 1.
    const double gx = near(index(p[0] + h, 0), j, k) - near(index(p[0] - h, 0), j, k);
    const double gy = near(i, index(p[1] + h, 1), k) - near(i, index(p[1] - h, 1), k);
    const double gz = near(i, j, index(p[2] + h, 2)) - near(i, j, index(p[2] - h, 2));
    const double len = std::sqrt(gx * gx + gy * gy + gz * gz);
    // The threshold applies to the raw sample differences, so it does not scale with the grid
    // spacing; it also keeps the division below away from zero.
    if (len < 1e-12) return {0.0, 0.0, 1.0};
    return {-gx / len, -gy / len, -gz / len};
  }

 private:
  const volume::VolumetricGrid& g_;
};

}  // namespace

// Handles each cell on its own: classify the corners, interpolate the crossed edges, then emit the
// triangles listed for that corner pattern. An early return still carries the isovalue.
IsosurfaceMesh extract_isosurface(const volume::VolumetricGrid& grid, float isovalue) {
  IsosurfaceMesh mesh;
  mesh.isovalue = isovalue;
  const auto [nx, ny, nz] = grid.dims;
  // Sampler::at has no bounds check, so a value array of the wrong length must be refused before
  // the first read.
  if (nx < 2 || ny < 2 || nz < 2 || grid.values.size() != nx * ny * nz) return mesh;
  const Sampler s(grid);
  const double h = grid.spacing;

  for (size_t ix = 0; ix + 1 < nx; ++ix) {
    base::platform::check_interrupt();
    for (size_t iy = 0; iy + 1 < ny; ++iy) {
      for (size_t iz = 0; iz + 1 < nz; ++iz) {
        std::array<float, 8> v{};
        // Bit c is set when corner c is inside, so corners 0 and 1 alone give cube = 3, the index
        // into both tables.
        unsigned cube = 0;
        for (size_t c = 0; c < 8; ++c) {
          v[c] = s.at(ix + kCorner[c][0], iy + kCorner[c][1], iz + kCorner[c][2]);
          if (v[c] >= isovalue) cube |= 1u << c;  // NaN compares false: outside
        }
        const unsigned mask = kEdgeTable[cube];
        // Patterns 0 and 255 lie wholly on one side of the level, so no surface passes through.
        if (cube == 0 || cube == 255 || mask == 0) continue;

        std::array<std::array<double, 3>, 8> p{};
        for (size_t c = 0; c < 8; ++c)
          for (size_t d = 0; d < 3; ++d)
            p[c][d] = grid.origin[d] + h * static_cast<double>((d == 0 ? ix : d == 1 ? iy : iz) + kCorner[c][d]);

        // Only edges in the mask are filled; the triangle row refers to no others.
        std::array<std::array<double, 3>, 12> edge_point{};
        for (size_t e = 0; e < 12; ++e) {
          if ((mask & (1u << e)) == 0) continue;
          const auto a = static_cast<size_t>(kEdge[e][0]), b = static_cast<size_t>(kEdge[e][1]);
          const float diff = v[b] - v[a];
          // The ends of a crossed edge lie on opposite sides of the level, so t stays within 0 … 1
          // for finite samples: values 0.02 and 0.10 at level 0.04 give t = 0.25. Nearly equal
          // ends take the midpoint instead of dividing by almost zero.
          const float t = std::fabs(diff) < 1e-10f ? 0.5f : (isovalue - v[a]) / diff;
          for (size_t d = 0; d < 3; ++d) edge_point[e][d] = p[a][d] + static_cast<double>(t) * (p[b][d] - p[a][d]);
        }

        const auto& row = kTriTable[cube];
        for (size_t k = 0; k + 2 < row.size() && row[k] != -1; k += 3) {
          // Taken before the three vertices are appended, so the second triangle starts at index
          // 3.
          const auto base = static_cast<uint32_t>(mesh.vertices.size() / 3);
          for (size_t q = 0; q < 3; ++q) {
            const auto& pt = edge_point[static_cast<size_t>(row[k + q])];
            const auto nrm = s.normal(pt);
            for (size_t d = 0; d < 3; ++d) {
              mesh.vertices.push_back(static_cast<float>(pt[d]));
              mesh.normals.push_back(static_cast<float>(nrm[d]));
            }
            mesh.indices.push_back(base + static_cast<uint32_t>(q));
          }
        }
      }
    }
  }
  mesh.num_triangles = mesh.indices.size() / 3;
  return mesh;
}

}  // namespace tessanor::qm::eht::marching_cubes
