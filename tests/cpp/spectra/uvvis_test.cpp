// UV-Vis spectra from EHT orbitals: the broadening on the pool and the
// broadening texts; reference spectra live in tests/python/test_uvvis.py.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "base/platform/pool.hpp"
#include "properties/population/population.hpp"
#include "qm/eht/solver.hpp"
#include "spectra/uvvis/uvvis.hpp"
#include "spectra/uvvis/uvvis_detail.hpp"

namespace tessanor::spectra::uvvis {
namespace {

// Atomic numbers N, C, O, H, H, H; entry i belongs to position i below, so both lists must change
// together.
const std::vector<uint8_t> kFormamide = {7, 6, 8, 1, 1, 1};
const std::vector<Vec3> kFormamidePos = {{-1.15, -0.18, 0.0}, {0.10, 0.40, 0.0}, {1.12, -0.28, 0.02},
                                          {-1.95, 0.43, 0.01}, {-1.25, -1.19, -0.02}, {0.08, 1.50, 0.0}};

// Vector equality compares every double exactly, with no tolerance, so a sum whose order depended
// on the thread count could fail here by one rounding step.
TEST(UvVis, SpectraAreBitIdenticalForOneAndManyThreads) {
  UvVisSpectrum u1, u4;
  StdaUvVisSpectrum s1, s4;
  base::platform::with_pool(1, [&] {
    u1 = *uvvis_spectrum(kFormamide, kFormamidePos, 5000, 0.25, 0.0, 60.0);
    s1 = *stda_uvvis(kFormamide, kFormamidePos, 5000, SpectrumBroadening::Lorentzian, 0.3, 0.0, 60.0);
  });
  base::platform::with_pool(4, [&] {
    u4 = *uvvis_spectrum(kFormamide, kFormamidePos, 5000, 0.25, 0.0, 60.0);
    s4 = *stda_uvvis(kFormamide, kFormamidePos, 5000, SpectrumBroadening::Lorentzian, 0.3, 0.0, 60.0);
  });
  EXPECT_EQ(u1.intensities, u4.intensities);
  EXPECT_EQ(s1.absorptivity, s4.absorptivity);
  // Without an excitation the absorptivity comparison could pass on two flat spectra and prove
  // nothing.
  EXPECT_FALSE(s1.excitations.empty());
}

TEST(UvVis, BroadeningTexts) {
  EXPECT_EQ(parse_broadening("Lorentzian"), SpectrumBroadening::Lorentzian);
  EXPECT_EQ(parse_broadening("lorentzian"), SpectrumBroadening::Lorentzian);
  // Only the capitalised and all-lowercase spellings are shown to select Lorentzian; other text,
  // the empty string included, falls back to Gaussian instead of failing.
  EXPECT_EQ(parse_broadening("LORENTZIAN"), SpectrumBroadening::Gaussian);
  EXPECT_EQ(parse_broadening(""), SpectrumBroadening::Gaussian);
  EXPECT_EQ(to_string(SpectrumBroadening::Gaussian), "Gaussian");
  EXPECT_EQ(to_string(SpectrumBroadening::Lorentzian), "Lorentzian");
}

TEST(UvVis, SizeAndRangeAreRefusedBeforeTheCalculation) {
  const std::vector<uint8_t> helium = {2};
  const std::vector<Vec3> origin = {{0, 0, 0}};
  // One point above the limit, the smallest count that must be refused; the message is compared
  // word for word.
  EXPECT_EQ(uvvis_spectrum(helium, origin, 1'000'001, 0.25, 0.5, 8.0).error(),
            "n_points 1000001 exceeds the limit of 1000000");
  // With IEEE doubles 1.0 / 0.0 is positive infinity, which gives a non-finite upper bound.
  EXPECT_EQ(stda_uvvis(helium, origin, 10, SpectrumBroadening::Gaussian, 0.3, 1.0, 1.0 / 0.0).error(),
            "e_min and e_max must be finite");
}

TEST(UvVis, StdaWindowDropsTheLowEdgeAndKeepsTheHighEdge) {
  const std::vector<uint8_t> h2 = {1, 1};
  const std::vector<Vec3> pos = {{0, 0, 0}, {0, 0, 0.74}};
  // H2 has two electrons in two orbitals, hence one occupied-to-empty pair. Overwriting the
  // energies below sets its gap while the solved orbitals stay as they are.
  qm::eht::EhtResult r = *qm::eht::solve_eht(h2, pos);
  const auto frame = properties::population::eht_frame(h2, pos);
  // Orbital energies moved so that the single pair sits on each edge.
  r.energies = {0.0, 0.01};
  // With the lower orbital at 0.0 the gap is exactly the second energy, free of subtraction
  // rounding. A gap of 0.01 is dropped, and the next double above it is kept.
  EXPECT_TRUE(detail::stda_excitations(r, frame, 10.0).empty());
  r.energies = {0.0, std::nextafter(0.01, 1.0)};
  EXPECT_EQ(detail::stda_excitations(r, frame, 10.0).size(), 1u);
  r.energies = {0.0, 5.0};
  // The last argument is the upper edge and is inclusive: a gap of 5.0 passes a limit of 5.0 but
  // not the next double below it.
  EXPECT_EQ(detail::stda_excitations(r, frame, 5.0).size(), 1u);
  EXPECT_TRUE(detail::stda_excitations(r, frame, std::nextafter(5.0, 0.0)).empty());
}

}  // namespace
}  // namespace tessanor::spectra::uvvis
