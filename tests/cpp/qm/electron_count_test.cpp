// Electron counts from a charge and a number of unpaired electrons, and the
// alpha/beta smearing of the tight-binding methods.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "qm/wavefunction/electron_count.hpp"
#include "qm/xtb/gfn2_occupation.hpp"

namespace {

using tessanor::qm::wavefunction::ChargeSpin;
using tessanor::qm::wavefunction::count_electrons;

// One row gives the inputs (neutral count, charge and spin, orbital count) and either the expected
// counts or the expected refusal text. A zero in `electrons` selects the refusal branch, so a row
// cannot describe an accepted state with no electrons.
struct CountCase {
  const char* name;
  uint64_t neutral;
  // Rows write this as {charge, uhf}. With uhf unset the pairing follows parity: 7 electrons give
  // 1 unpaired, while 23 with charge -1 gives 24 electrons and 0 unpaired.
  ChargeSpin state;
  uint64_t orbitals;
  uint64_t electrons;  // 0: refused with `error`
  uint64_t unpaired;
  const char* error;
};

class ElectronCount : public ::testing::TestWithParam<CountCase> {};

TEST_P(ElectronCount, FollowsChargeAndUhf) {
  const CountCase& c = GetParam();
  const auto r = count_electrons(c.neutral, c.state, c.orbitals);
  // Refusals return here because the checks further down dereference `r`, which holds no counts
  // after an error.
  if (c.electrons == 0) {
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), c.error);
    return;
  }
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_EQ(r->electrons, c.electrons);
  EXPECT_EQ(r->unpaired, c.unpaired);
  // Sum and difference together fix both spin counts. For triplet_o2 they demand alpha 7 and beta
  // 5, since 7 + 5 = 12 and 7 - 5 = 2.
  EXPECT_EQ(r->alpha() + r->beta(), c.electrons);
  EXPECT_EQ(r->alpha() - r->beta(), c.unpaired);
}

// The two overfull rows reach different limits. Charge -5 makes 8 + 5 = 13 electrons, more than
// the 12 that 6 orbitals hold; uhf 8 keeps only 8 electrons, but puts all of them in one spin,
// where 6 is the limit.
INSTANTIATE_TEST_SUITE_P(
    Table, ElectronCount,
    ::testing::Values(
        CountCase{"water", 8, {}, 6, 8, 0, ""},
        CountCase{"methyl_radical_default", 7, {}, 7, 7, 1, ""},
        CountCase{"acetate", 23, {-1, std::nullopt}, 16, 24, 0, ""},
        CountCase{"triplet_o2", 12, {0, 2}, 8, 12, 2, ""},
        CountCase{"quartet", 7, {0, 3}, 7, 7, 3, ""},
        CountCase{"no_electron", 8, {8, std::nullopt}, 6, 0, 0,
                  "charge 8 leaves 0 electrons; it must be below 8 (the neutral molecule's electron count)"},
        CountCase{"overfull", 8, {-5, std::nullopt}, 6, 0, 0,
                  "charge -5 puts 13 electrons into 6 orbitals, which hold at most 12"},
        CountCase{"negative_uhf", 8, {0, -2}, 6, 0, 0, "uhf must be >= 0 (unpaired electrons), got -2"},
        CountCase{"parity", 8, {0, 1}, 6, 0, 0,
                  "uhf 1 does not match the 8 electrons left by charge 0: an even count takes an even uhf"},
        CountCase{"beyond", 8, {0, 10}, 6, 0, 0, "uhf 10 exceeds the 8 electrons left by charge 0"},
        CountCase{"one_spin_overfull", 8, {0, 8}, 6, 0, 0, "uhf 8 puts 8 electrons of one spin into 6 orbitals"}),
    [](const ::testing::TestParamInfo<CountCase>& info) { return std::string(info.param.name); });

// The method name passed in must reappear in the message. The last check shows that an explicit
// uhf of 0 is accepted once the charge makes the count even: 23 + 1 = 24.
TEST(ElectronCount, ClosedShellRefusalSaysHowToAskForAnIonOrARadical) {
  const auto odd = tessanor::qm::wavefunction::closed_shell_electrons(7, {}, 7, "PM3");
  ASSERT_FALSE(odd.has_value());
  EXPECT_EQ(odd.error(),
            "charge 0 leaves 7 electrons, and PM3 needs an even number of electrons: pass charge=1 or charge=-1 for "
            "an ion with paired electrons; a radical (uhf=1) needs gfn2_calculate or gfn1_calculate");
  const auto open = tessanor::qm::wavefunction::closed_shell_electrons(8, {0, 2}, 6, "HF-3c");
  ASSERT_FALSE(open.has_value());
  EXPECT_EQ(open.error(),
            "uhf 2 asks for an open shell (charge 0), and HF-3c fills closed shells only: pass uhf=0 or leave it out; "
            "an open shell needs gfn2_calculate or gfn1_calculate");
  EXPECT_EQ(*tessanor::qm::wavefunction::closed_shell_electrons(23, {-1, 0}, 16, "PM3"), 24u);
}

// Far from the Fermi level the smearing is exact filling: a doublet holds
// two electrons in the lowest orbital, one in the next (one spin) and none
// above; the entropy term vanishes, where a half-filled orbital in both
// spins would give −2 kT ln 2.
TEST(SpinOccupations, FillAlphaAndBetaSeparately) {
  const std::vector<double> energies{-1.0, -0.5, 0.5, 1.0};
  // Three electrons with one unpaired split into two alpha and one beta, so the lowest orbital
  // gets 1 + 1, the second 1 + 0 and the others nothing.
  const auto doublet = tessanor::qm::xtb::gfn2::spin_occupations({3, 1}, energies);
  ASSERT_EQ(doublet.occupations.size(), 4u);
  EXPECT_NEAR(doublet.occupations[0], 2.0, 1e-12);
  EXPECT_NEAR(doublet.occupations[1], 1.0, 1e-12);
  EXPECT_NEAR(doublet.occupations[2], 0.0, 1e-12);
  EXPECT_NEAR(doublet.entropy_term, 0.0, 1e-12);
  // A closed shell is twice one spin's smearing, bit for bit.
  const auto closed = tessanor::qm::xtb::gfn2::spin_occupations({4, 0}, energies);
  // Four paired electrons are two per spin. Occupations are doubled for the comparison but the
  // entropy term is not, so both functions must report that term on the same scale.
  const auto one_spin = tessanor::qm::xtb::gfn2::fermi_occupations(2.0, energies);
  for (size_t k = 0; k < energies.size(); ++k) EXPECT_EQ(closed.occupations[k], 2.0 * one_spin.occupations[k]);
  EXPECT_EQ(closed.entropy_term, one_spin.entropy_term);
}

}  // namespace
