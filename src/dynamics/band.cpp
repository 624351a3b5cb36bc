#include "dynamics/band.hpp"

#include <algorithm>
#include <cmath>
#include <new>

#include <fmt/format.h>

#include "base/platform/checked.hpp"
#include "base/platform/interrupt.hpp"
#include "base/platform/pool.hpp"
#include "dynamics/step_cap.hpp"

namespace tessanor::dynamics {
namespace {

using Image = std::vector<double>;

// The chain is held twice during an iteration; refuse absurd image counts
// before allocating instead of running out of memory image by image.
constexpr size_t kMaxChainBytes = size_t{1} << 33;

std::vector<Image> interpolate(std::span<const double> start, std::span<const double> end, size_t n_images) {
  std::vector<Image> images(n_images, Image(start.size()));
  const double last = static_cast<double>(n_images - 1);
  for (size_t i = 0; i < n_images; ++i) {
    const double t = static_cast<double>(i) / last;
    for (size_t k = 0; k < start.size(); ++k) images[i][k] = (1.0 - t) * start[k] + t * end[k];
  }
  // 0·x is not 0 for infinite x: the ends are the inputs themselves.
  std::copy(start.begin(), start.end(), images.front().begin());
  std::copy(end.begin(), end.end(), images.back().begin());
  return images;
}

// Beyond these the band has left chemistry; stop instead of reporting it.
constexpr double kMaxBandEnergy = 1e6;   // kcal/mol
constexpr double kMaxCoordinate = 1e4;  // Å

struct Stepped {
  Image coords;
  double energy_before;  // of the image the step started from
  std::string error;     // the surface's, empty on success
};

Stepped step_image(const EnergyGradient& surface, const std::vector<Image>& old, size_t k, double spring_k,
                   double step_size) {
  const Image& x = old[k];
  Image g(x.size(), 0.0);
  const auto energy = surface(x, g);
  if (!energy) return {x, 0.0, energy.error()};
  Image step(x.size());
  for (size_t c = 0; c < x.size(); ++c) {
    const double spring = spring_k * (old[k + 1][c] - 2.0 * x[c] + old[k - 1][c]);
    step[c] = step_size * (spring - g[c]);
  }
  Image next = x;
  add_capped_step(next, step);
  return {std::move(next), *energy, {}};
}

bool bounded(const Image& x) {
  return std::all_of(x.begin(), x.end(), [](double v) { return std::abs(v) <= kMaxCoordinate; });
}

}  // namespace

std::expected<std::vector<std::vector<double>>, std::string> relax_band(const EnergyGradient& surface,
                                                                        std::span<const double> start,
                                                                        std::span<const double> end,
                                                                        uint64_t n_images, uint64_t n_iter,
                                                                        double spring_k, double step_size) {
  // Each image costs its vector record too, so an empty molecule is no way
  // around the limit.
  base::platform::require_bytes(fmt::format("NEB path of {} images of {} coordinates", n_images, start.size()),
                          static_cast<double>(n_images),
                          static_cast<double>(sizeof(Image)) + static_cast<double>(start.size()) * sizeof(double),
                          kMaxChainBytes);
  std::vector<Image> images = interpolate(start, end, static_cast<size_t>(n_images));
  const size_t n_internal = images.size() - 2;
  if (n_internal == 0) return images;
  for (uint64_t iter = 1; iter <= n_iter; ++iter) {
    base::platform::check_interrupt();
    auto updated = base::platform::parallel_map<Stepped>(
        n_internal, 1, [&](size_t j) { return step_image(surface, images, j + 1, spring_k, step_size); });
    for (size_t j = 0; j < n_internal; ++j) {
      if (!updated[j].error.empty())
        return std::unexpected(fmt::format("{} (image {}, iteration {})", updated[j].error, j + 1, iter));
      // The negated test also stops on a NaN energy or coordinate.
      if (!(updated[j].energy_before <= kMaxBandEnergy) || !bounded(updated[j].coords))
        return std::unexpected(fmt::format("NEB diverged at iteration {}", iter));
      images[j + 1] = std::move(updated[j].coords);
    }
  }
  return images;
}

}  // namespace tessanor::dynamics
