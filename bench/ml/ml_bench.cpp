// ANI potential on alkane chains of about 20, 50, 100 and 200 atoms: one
// thread and eight, with the shares of the placeholder-model build and of
// the angular terms (vectors and their gradients); then the finite-difference
// force field against one energy evaluation (goal: at most 1.1·(6n + 1)).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "base/platform/pool.hpp"
#include "ml/ani/aev.hpp"
#include "ml/ani/api.hpp"
#include "ml/ani/gradients.hpp"
#include "ml/ani/neighbor.hpp"
#include "ml/ani/nn.hpp"
#include "ml/mlff.hpp"

#include "bench_support.hpp"

using namespace tessanor;
using bench::alkane;
using bench::best_ms;

namespace {

// Vectors and gradients of every atom with the given parameters, serially.
void vectors_and_gradients(const std::vector<uint8_t>& el, const std::vector<Vec3>& pos, const ml::ani::AevParams& p) {
  const size_t L = ml::ani::aev_length(p);
  // The neighbour lists are built once and shared by all atoms, so they add to the time only once
  // per call.
  const auto lists = ml::ani::neighbor::neighbor_lists(ml::ani::neighbor::find_pairs(pos, 5.2), el.size());
  // A constant weight for every vector element takes the place of a network's derivative, so
  // atom_gradient can be timed with no model at all.
  const std::vector<double> ones(L, 1e-3);
  for (size_t i = 0; i < el.size(); ++i) {
    ml::ani::detail::AevCache cache;
    // Must run before atom_gradient, which takes the cache this call is handed. The cache is
    // declared inside the loop, so nothing carries over from one atom to the next.
    const auto v = ml::ani::aev::compute_aev(i, el, pos, lists, p, L, &cache);
    const auto g = ml::ani::gradients::atom_gradient(i, el, pos, lists, p, ones, cache);
    if (v.empty() || g.neighbors.size() > el.size()) std::puts("?");
  }
}

ml::MlffConfig small_mlff() {
  ml::MlffConfig c;
  c.aev_params = {5.0, 3.5, {1.0, 1.5, 2.0, 2.5, 3.0, 3.5, 4.0, 4.5}, {4.0, 1.0}, {1.0, 2.0}, {2.0, 0.5}, {1.0, 4.0}};
  // The input width, 24, must agree with the vector length that aev_params gives. The hidden layer
  // then needs 16 · 24 = 384 weights and 16 biases, the output layer 16 weights and one bias.
  const size_t in = 16 + 8;
  // Only hydrogen and carbon get a network, which is enough for alkanes; another element would
  // have no layers here.
  for (const uint8_t z : {1, 6}) {
    ml::DenseLayer hidden{std::vector<double>(16 * in, 0.01), std::vector<double>(16, 0.1), in, 16,
                          ml::Activation::Gelu};
    ml::DenseLayer out{std::vector<double>(16, 0.05), {0.0}, 16, 1, ml::Activation::Linear};
    c.element_nets[z].layers = {hidden, out};
  }
  return c;
}

}  // namespace

int main() {
  std::vector<uint8_t> el;
  std::vector<Vec3> pos;
  std::puts("ANI potential (energy and analytic forces), alkane chains");
  for (const int carbons : {6, 16, 33, 66}) {
    alkane(carbons, el, pos);
    const size_t L = ml::ani::aev_length(ml::ani::default_aev_params());
    const double build = best_ms([&] { (void)ml::ani::build_default_model(el, L); }, 5);
    // Built ahead and passed in, so the thread timings below leave out the model build, which is
    // printed separately.
    const auto model = ml::ani::build_default_model(el, L);
    double one = 0.0, eight = 0.0;
    base::platform::with_pool(1, [&] { one = best_ms([&] { (void)ml::ani::compute_ani(el, pos, {}, model); }, 5); });
    base::platform::with_pool(8, [&] { eight = best_ms([&] { (void)ml::ani::compute_ani(el, pos, {}, model); }, 5); });
    auto radial_only = ml::ani::default_aev_params();
    // A zero angular cut-off leaves only the radial work, so the difference between the two
    // timings below is the cost of the angular terms.
    radial_only.rc_a = 0.0;
    const double full = best_ms([&] { vectors_and_gradients(el, pos, ml::ani::default_aev_params()); }, 3);
    const double radial = best_ms([&] { vectors_and_gradients(el, pos, radial_only); }, 3);
    // Efficiency is the one-thread time over eight times the eight-thread time: 16 ms against 4 ms
    // gives 50 %. The angular difference is held at zero or above, because noise can make the
    // radial run the slower one.
    std::printf(
        "  %3zu atoms: 1 thread %7.2f ms (+ model build %5.2f ms), 8 threads %6.2f ms (efficiency %3.0f%%); "
        "angular terms %4.1f%% of the one-thread time\n",
        el.size(), one, build, eight, 100.0 * one / (8.0 * eight), 100.0 * std::max(0.0, full - radial) / one);
  }

  std::puts("MLFF forces by finite differences against one energy");
  const auto config = small_mlff();
  // These chains have 11, 20 and 41 atoms, kept short because the number of energies grows with
  // the atom count on top of the cost of each.
  for (const int carbons : {3, 6, 13}) {
    alkane(carbons, el, pos);
    const size_t n = el.size();
    const double energy = best_ms([&] { (void)ml::mlff::total_energy(el, pos, config); }, 5);
    const double all = best_ms([&] { (void)ml::mlff::compute_mlff(el, pos, config); }, 2);
    // Central differences take two energies for each of the 3n coordinates, plus one at the
    // geometry itself: 67 for 11 atoms. A ratio of 1 means the forces cost just those evaluations
    // and nothing more.
    std::printf("  %3zu atoms: one energy %7.3f ms, energy and forces %8.2f ms = %.2f x (6n + 1)\n", n, energy, all,
                all / (energy * static_cast<double>(6 * n + 1)));
  }
  return 0;
}
