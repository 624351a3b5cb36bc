/*
 * Checks the vibrational path from Hessian to labelled IR spectrum, plus the rigid-ring reduction.
 * Hand-made or committed Hessians go straight into analyze_hessian, where wavenumbers can be
 * compared with a formula or with PySCF; the request tests go through the public entry points,
 * where the first failing check decides the message. Spectrum and band tests skip the Hessian and
 * feed compute_ir_spectrum synthetic analyses, so labels, peak order and grid depend only on the
 * modes written here. Thread tests run the same job in pools of 1 and 8 and compare doubles for
 * exact equality.
 */
#include <cmath>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/platform/pool.hpp"
#include "spectra/ir/hessian.hpp"
#include "spectra/ir/vibrations.hpp"
#include "spectra/mbh/mbh.hpp"

namespace tessanor::spectra::ir {
namespace {

using vibrations::VibrationalAnalysis;
using vibrations::VibrationalMode;

// Diatomic on z with a pure stretch force constant k: ν = √(k/μ)·conversion,
// five rigid motions and one vibration.
TEST(NormalModes, HarmonicDiatomicMatchesForceConstant) {
  const double k = 36.0;  // eV/Å²
  const std::vector<uint8_t> elements{1, 9};
  const std::vector<Vec3> positions{{0, 0, 0}, {0, 0, 0.92}};
  // Coordinates are flattened as 3·atom + axis, so 2 and 5 are the z coordinates of the two atoms.
  // The −k coupling makes the rows sum to zero: shifting both atoms together costs no energy,
  // which leaves the stretch as the one motion with a restoring force.
  Eigen::MatrixXd h = Eigen::MatrixXd::Zero(6, 6);
  h(2, 2) = h(5, 5) = k;
  h(2, 5) = h(5, 2) = -k;
  auto a = vibrations::analyze_hessian(elements, positions, h, VibrationalMethod::Eht, std::nullopt, 0.005);
  ASSERT_TRUE(a) << a.error();
  const double mu = 1.00794 * 18.9984 / (1.00794 + 18.9984);
  // 9.6485e27 turns eV/(Å²·amu) into s⁻², and dividing by 2πc with c in cm/s gives cm⁻¹. With μ ≈
  // 0.957 the stretch lies near 3198 cm⁻¹.
  const double expected = std::sqrt(k / mu * 9.6485e27) / (2 * M_PI * 2.99792458e10);
  // All 3N = 6 modes are returned, rigid ones included. ASSERT stops the test here if the count is
  // wrong, because the checks below index up to 5.
  ASSERT_EQ(a->modes.size(), 6u);
  EXPECT_EQ(a->n_real_modes, 1u);
  EXPECT_NEAR(a->modes[5].frequency_cm1, expected, 1e-9 * expected);
  // The rigid motions come before the stretch and are flagged as not real instead of being
  // dropped. Their wavenumbers are compared with an absolute tolerance, since a relative one means
  // nothing at zero.
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_FALSE(a->modes[i].is_real);
    EXPECT_NEAR(a->modes[i].frequency_cm1, 0.0, 1e-3);
  }
  // Zero-point energy is half the wavenumber of the one real mode, at 8065.544 cm⁻¹ per eV: about
  // 0.198 eV.
  EXPECT_NEAR(a->zpve_ev, expected * 0.5 / 8065.544, 1e-12);
  // A linear molecule has three translations and two rotations, because turning about its own axis
  // moves no atom. A sixth removed vector would take away the stretch.
  EXPECT_NE(a->notes[2].find("(5 basis vectors removed)"), std::string::npos);
  EXPECT_EQ(a->notes[0], "Numerical Hessian computed with EHT using central finite differences (\xCE\xB4 = 0.005 \xC3\x85).");
  // The same Hessian read as kcal/mol scales every wavenumber by 1/√23.0605.
  auto u = vibrations::analyze_hessian(elements, positions, h, VibrationalMethod::Uff, std::nullopt, 0.005);
  ASSERT_TRUE(u);
  EXPECT_NEAR(u->modes[5].frequency_cm1, expected / std::sqrt(23.0605), 1e-9 * expected);
  EXPECT_EQ(u->modes[5].ir_intensity, 0.0);
}

// The error must come back as a failed result before any modes are produced. The identity Hessian
// is finite, so in the first case only the atomic number 0 can cause the refusal; in the second
// the elements are ordinary and the NaN is in the matrix.
TEST(NormalModes, NonFiniteMassWeightingIsRefused) {
  const std::vector<Vec3> positions{{0, 0, 0}, {0, 0, 1}};
  const Eigen::MatrixXd h = Eigen::MatrixXd::Identity(6, 6);
  auto zero_mass = vibrations::analyze_hessian(std::vector<uint8_t>{0, 1}, positions, h, VibrationalMethod::Uff,
                                               std::nullopt, 0.005);
  ASSERT_FALSE(zero_mass);
  EXPECT_EQ(zero_mass.error(), "Hessian has non-finite entries");
  Eigen::MatrixXd nan_h = h;
  // Set in both triangles so that the matrix stays symmetric in layout and the NaN is met
  // whichever half is read.
  nan_h(0, 3) = nan_h(3, 0) = std::nan("");
  auto nan = vibrations::analyze_hessian(std::vector<uint8_t>{1, 1}, positions, nan_h, VibrationalMethod::Uff,
                                         std::nullopt, 0.005);
  ASSERT_FALSE(nan);
  EXPECT_EQ(nan.error(), "Hessian has non-finite entries");
}

// PySCF's hessian.thermo.harmonic_analysis on the committed Hessian with the
// same masses (scripts/reference/vibrations_reference.py).
TEST(NormalModes, AgreesWithPyscfHarmonicAnalysis) {
  std::ifstream in(std::string(TESSANOR_TEST_DATA) + "/vibrations_reference.json");
  const auto data = nlohmann::json::parse(in)["pyscf_harmonic"];
  const auto elements = data["elements"].get<std::vector<uint8_t>>();
  const auto coords = data["coords"].get<std::vector<double>>();
  const auto flat = data["hessian_ev_a2"].get<std::vector<double>>();
  const auto reference = data["frequencies_cm1"].get<std::vector<double>>();
  // n is the number of coordinates, 3 per atom, and therefore also the side length of the Hessian.
  const auto n = static_cast<Eigen::Index>(coords.size());
  Eigen::MatrixXd h(n, n);
  // The stored Hessian is a flat row-major list, so entry (i, j) sits at i·n + j.
  for (Eigen::Index i = 0; i < n; ++i)
    for (Eigen::Index j = 0; j < n; ++j) h(i, j) = flat[static_cast<size_t>(i * n + j)];
  auto a = vibrations::analyze_hessian(elements, hessian::flat_to_triples(coords), h, VibrationalMethod::Eht,
                                       std::nullopt, 0.005);
  ASSERT_TRUE(a) << a.error();
  std::vector<double> real;
  // The reference holds vibrations only, so rigid modes are filtered out first. The comparison is
  // by position, which needs both lists in the same order and of the same length.
  for (const auto& m : a->modes)
    if (m.is_real) real.push_back(m.frequency_cm1);
  ASSERT_EQ(real.size(), reference.size());
  for (size_t i = 0; i < real.size(); ++i) EXPECT_NEAR(real[i], reference[i], 1e-5 * std::abs(reference[i]));
}

// The inputs often break several rules at once, which pins the order of the checks: method name,
// then at least two atoms, then matching lengths. "Pm3" with one element and three positions must
// still report the method, and names are case-sensitive.
TEST(VibrationalAnalysis, RequestChecksAndMessages) {
  const std::vector<uint8_t> water{8, 1, 1};
  const std::vector<Vec3> pos{{0, 0, 0.1173}, {0, 0.7572, -0.4692}, {0, -0.7572, -0.4692}};
  EXPECT_EQ(compute_vibrational_analysis(water, pos, "EHT", {}).error(), "Unknown method 'EHT', use eht/pm3/xtb/gfn1/uff");
  EXPECT_EQ(compute_vibrational_analysis(water, pos, "", {}).error(), "Unknown method '', use eht/pm3/xtb/gfn1/uff");
  EXPECT_EQ(compute_vibrational_analysis(water, pos, "uff", {}).error(),
            "UFF vibrational analysis requires SMILES; use compute_vibrational_analysis_uff");
  EXPECT_EQ(compute_vibrational_analysis(std::vector<uint8_t>{1}, pos, "Pm3", {}).error(),
            "Unknown method 'Pm3', use eht/pm3/xtb/gfn1/uff");
  EXPECT_EQ(compute_vibrational_analysis(std::vector<uint8_t>{1}, pos, "eht", {}).error(),
            "Need at least 2 atoms for vibrational analysis");
  EXPECT_EQ(compute_vibrational_analysis(std::vector<uint8_t>{1, 1}, pos, "eht", {}).error(),
            "elements and positions length mismatch");
  // A step of 0.0 is an error while an empty step {} is accepted, as the thread-count test shows,
  // so the two must stay distinguishable.
  for (double bad : {0.0, std::nan(""), std::numeric_limits<double>::infinity()})
    EXPECT_EQ(compute_vibrational_analysis(water, pos, "eht", bad).error(),
              "Finite-difference step must be finite and non-zero");
  EXPECT_EQ(compute_vibrational_analysis_uff("O", std::vector<uint8_t>{8}, pos, {}).error(),
            "Need at least 2 atoms for vibrational analysis");
  // "CO" is methanol, six atoms with its hydrogens, against the three atoms of water.
  EXPECT_EQ(compute_vibrational_analysis_uff("CO", water, pos, {}).error(),
            "SMILES atom count does not match coordinates for UFF relaxation");
  EXPECT_EQ(compute_vibrational_analysis_uff("O", water, pos, 0.0).error(),
            "Finite-difference step must be finite and non-zero");
}

// The limit is strict: −100.5 triggers the energy Hessian, −100.0 does not. A mode that is not
// real is ignored however negative it is, and NaN fails the comparison, so it triggers nothing.
TEST(VibrationalAnalysis, UffFallsBackOnlyForStronglyImaginaryRealModes) {
  const auto with_mode = [](double nu, bool real) {
    VibrationalAnalysis a;
    VibrationalMode m;
    m.frequency_cm1 = nu;
    m.is_real = real;
    a.modes = {m};
    return a;
  };
  EXPECT_TRUE(detail::needs_energy_hessian(with_mode(-100.5, true)));
  EXPECT_FALSE(detail::needs_energy_hessian(with_mode(-100.0, true)));
  EXPECT_FALSE(detail::needs_energy_hessian(with_mode(-500.0, false)));
  EXPECT_FALSE(detail::needs_energy_hessian(with_mode(std::nan(""), true)));
}

// Equality is exact on purpose. Floating-point sums depend on their order, so work shared out in a
// way that changes the order of summation with the number of threads would show up here.
TEST(VibrationalAnalysis, ThreadCountDoesNotChangeBits) {
  const std::vector<uint8_t> water{8, 1, 1};
  const std::vector<Vec3> pos{{0, 0, 0.1173}, {0, 0.7572, -0.4692}, {0, -0.7572, -0.4692}};
  VibrationalAnalysis one, many;
  base::platform::with_pool(1, [&] { one = *compute_vibrational_analysis(water, pos, "eht", {}); });
  base::platform::with_pool(8, [&] { many = *compute_vibrational_analysis(water, pos, "eht", {}); });
  ASSERT_EQ(one.modes.size(), many.modes.size());
  for (size_t i = 0; i < one.modes.size(); ++i) {
    EXPECT_EQ(one.modes[i].frequency_cm1, many.modes[i].frequency_cm1);
    EXPECT_EQ(one.modes[i].ir_intensity, many.modes[i].ir_intensity);
    EXPECT_EQ(one.modes[i].displacement, many.modes[i].displacement);
  }
}

// A synthetic analysis whose single mode moves the given atoms.
VibrationalAnalysis one_mode(std::vector<uint8_t> elements, double nu, std::vector<size_t> moving) {
  VibrationalAnalysis a;
  // The atom count must be taken before the vector is moved from; it also sizes the displacement
  // below.
  a.n_atoms = elements.size();
  a.elements = std::move(elements);
  a.method = "EHT";
  VibrationalMode m;
  m.frequency_cm1 = nu;
  m.ir_intensity = 1.0;
  m.is_real = true;
  m.displacement.assign(3 * a.n_atoms, 0.0);
  // One unit along x is enough to mark an atom as moving; atoms left at zero do not take part in
  // the mode.
  for (size_t i : moving) m.displacement[3 * i] = 1.0;
  a.modes.push_back(m);
  return a;
}

// One synthetic mode and the label it must get: the molecule's elements, the wavenumber in cm⁻¹
// and the indices of the atoms that move.
struct BandCase {
  std::vector<uint8_t> elements;
  double nu;
  std::vector<size_t> moving;
  std::string label;
};
class BandAssignment : public ::testing::TestWithParam<BandCase> {};

TEST_P(BandAssignment, LabelsTheMode) {
  const auto& c = GetParam();
  // Ten grid points are enough because the label is read from the peak, not from the curve. The
  // 399 cm⁻¹ row shows that a mode just below the 400 cm⁻¹ start of the grid still gives a peak.
  const auto s = vibrations::compute_ir_spectrum(one_mode(c.elements, c.nu, c.moving), 10, 15.0, 400, 4000);
  ASSERT_EQ(s.peaks.size(), 1u);
  EXPECT_EQ(s.peaks[0].label, c.label);
}

// The pairs around 3500 and 1000 pin which side of a generic limit the exact value falls on: 3500
// is still "N-H stretch", 3500.5 is "O-H stretch (broad)". One label is split into two literals
// because a C directly after \xA1 would be read as a further hex digit.
INSTANTIATE_TEST_SUITE_P(
    Rules, BandAssignment,
    ::testing::Values(
        // O and H move, no N in the molecule: rows 2 and 3, row 2 scores higher.
        BandCase{{8, 1, 1}, 3300, {0, 1}, "O-H (H-bonded) stretch"},
        // N moves too and the molecule has N: rows 4 and 6 join, row 6 wins.
        BandCase{{8, 1, 7}, 3300, {0, 1, 2}, "N-H (amide) stretch"},
        // Only "H-O-H bend" passes both rules although "N-H" bend would score higher.
        BandCase{{8, 1, 1}, 1600, {0, 1}, "H-O-H bend"},
        // A window edge is inside the window.
        BandCase{{8, 1, 1}, 3650, {0, 1}, "O-H (free) stretch"},
        // Generic labels: empty element list, or no accepted row.
        BandCase{{}, 3300.5, {}, "N-H stretch"}, BandCase{{}, 3500, {}, "N-H stretch"},
        BandCase{{}, 3500.5, {}, "O-H stretch (broad)"}, BandCase{{}, 2100, {}, "skeletal mode"},
        BandCase{{}, 2200, {}, "C\xE2\x89\xA1N or C\xE2\x89\xA1" "C stretch"}, BandCase{{}, 1000, {}, "skeletal mode"},
        BandCase{{}, 1000.5, {}, "C-O stretch"}, BandCase{{1, 1}, 399, {0}, "skeletal mode"},
        BandCase{{1, 1}, 700, {0, 1}, "C-H out-of-plane bend"},
        // Nitro needs N in the molecule only; metal bands need a metal among the movers.
        BandCase{{7, 8, 6}, 1540, {2}, "N=O (nitro) asymm. stretch"},
        BandCase{{26, 6, 8}, 1900, {0, 1, 2}, "M-CO (terminal carbonyl) stretch"}));

TEST(IrSpectrum, DefaultGridPeakOrderAndNotes) {
  VibrationalAnalysis a = one_mode({8, 1, 1}, 3300, {0, 1});
  auto weak = a.modes[0];
  weak.frequency_cm1 = 1600;
  weak.ir_intensity = 0.5;
  auto rigid = weak;
  rigid.is_real = false;
  auto imaginary = weak;
  imaginary.frequency_cm1 = -200;
  auto strong = weak;
  strong.ir_intensity = 1.0;  // ties with mode 0: selection order decides
  // Position in this list becomes mode_index. Modes 0 and 1 must give no peak, one being imaginary
  // and the other not real; modes 2 and 4 tie at 1.0, and mode 3 has 0.5. Peaks therefore come out
  // as 2, 4, 3, by falling intensity and then by index.
  a.modes = {imaginary, rigid, a.modes[0], weak, strong};
  const auto s = vibrations::compute_ir_spectrum(a, 1000, -5.0, 400, 4000);
  ASSERT_EQ(s.wavenumbers.size(), 1000u);
  EXPECT_EQ(s.wavenumbers.front(), 400.0);
  EXPECT_EQ(s.wavenumbers.back(), 4000.0);
  // Both ends belong to the grid, so 1000 points span 999 steps of about 3.6036 cm⁻¹.
  EXPECT_EQ(s.wavenumbers[1], 400.0 + 3600.0 / 999.0);
  ASSERT_EQ(s.peaks.size(), 3u);
  EXPECT_EQ(s.peaks[0].mode_index, 2u);
  EXPECT_EQ(s.peaks[1].mode_index, 4u);
  EXPECT_EQ(s.peaks[2].mode_index, 3u);
  EXPECT_EQ(s.gamma, -5.0);
  EXPECT_EQ(s.notes[0], "IR spectrum generated with Lorentzian broadening (\xCE\xB3 = -5 cm\xE2\x81\xBB\xC2\xB9).");
  EXPECT_EQ(s.notes[1], "Vibrational analysis method: EHT.");
  // A request for zero points is raised to two, the smallest grid that holds both ends.
  EXPECT_EQ(vibrations::compute_ir_spectrum(a, 0, 7.5, 400, 4000).wavenumbers.size(), 2u);
}

TEST(Mbh, BenzeneHasOneRigidRing) {
  // Planar benzene, C–C 1.39 Å, C–H 1.09 Å, atoms in SMILES order (ring carbons, then hydrogens).
  std::vector<uint8_t> elements;
  std::vector<Vec3> pos;
  for (int i = 0; i < 6; ++i) {
    elements.push_back(6);
    // In a regular hexagon the distance from centre to corner equals the side, so the C–C length
    // serves as the radius. The hydrogens lie further out on the same rays, at 1.39 + 1.09 = 2.48
    // Å.
    pos.push_back({1.39 * std::cos(i * M_PI / 3), 1.39 * std::sin(i * M_PI / 3), 0.0});
  }
  for (int i = 0; i < 6; ++i) {
    elements.push_back(1);
    pos.push_back({2.48 * std::cos(i * M_PI / 3), 2.48 * std::sin(i * M_PI / 3), 0.0});
  }
  const std::vector<std::vector<size_t>> rings{{0, 1, 2, 3, 4, 5}};
  auto r = spectra::mbh::compute_mbh_frequencies(elements, pos, rings, "c1ccccc1", 0.005);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->n_blocks, 1u);
  EXPECT_EQ(r->n_flexible, 6u);
  // The ring moves as one body with 6 degrees of freedom and the six hydrogens keep 3 each: 6 + 18
  // = 24. Against the full 3·12 = 36 that is the speedup of 1.5.
  EXPECT_EQ(r->n_dof_reduced, 24u);
  EXPECT_EQ(r->n_dof_full, 36u);
  EXPECT_EQ(r->speedup, 1.5);
  EXPECT_EQ(r->frequencies.size(), 24u);
  spectra::mbh::MbhResult one, many;
  base::platform::with_pool(1, [&] { one = *spectra::mbh::compute_mbh_frequencies(elements, pos, rings, "c1ccccc1", 0.005); });
  base::platform::with_pool(8, [&] { many = *spectra::mbh::compute_mbh_frequencies(elements, pos, rings, "c1ccccc1", 0.005); });
  EXPECT_EQ(one.frequencies, many.frequencies);

  // Valid indices are 0 to 11, so 12 is the first one out of range.
  EXPECT_EQ(spectra::mbh::compute_mbh_frequencies(elements, pos, {{0, 12}}, "c1ccccc1", 0.005).error(),
            "ring atom index 12 out of range for 12 atoms");
  EXPECT_EQ(spectra::mbh::compute_mbh_frequencies(elements, pos, rings, "c1ccccc1", 0.0).error(),
            "Finite-difference step must be finite and non-zero");
  // "C" is methane with 5 atoms, which needs 15 coordinates, while the 12 positions supply 36.
  EXPECT_EQ(spectra::mbh::compute_mbh_frequencies(elements, pos, rings, "C", 0.005).error(),
            "coords length 36 != 3 * atoms 5");
}

}  // namespace
}  // namespace tessanor::spectra::ir
