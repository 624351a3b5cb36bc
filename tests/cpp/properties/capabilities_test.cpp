// The UFF typing predicate and STO exponent scaling.
#include <gtest/gtest.h>

#include <ranges>
#include <utility>
#include <vector>

#include "forcefields/uff/typing.hpp"
#include "properties/capabilities/uff_typing.hpp"
#include "qm/eht/basis.hpp"

namespace tessanor {
namespace {

TEST(HasUffTyping, MembersAndNonMembers) {
  for (int z : {1, 6, 26, 79}) EXPECT_TRUE(properties::capabilities::has_uff_typing(static_cast<uint8_t>(z))) << z;
  // The counters are ints because a uint8_t would wrap from 255 to 0, so the last loop would never
  // end, and because << z would print a character instead of the number.
  std::vector<int> outside = {0, 2, 3, 4, 31, 48, 49};
  for (int z = 10; z <= 13; ++z) outside.push_back(z);
  for (int z = 18; z <= 21; ++z) outside.push_back(z);
  for (int z = 36; z <= 41; ++z) outside.push_back(z);
  for (int z = 43; z <= 45; ++z) outside.push_back(z);
  for (int z = 54; z <= 77; ++z) outside.push_back(z);
  for (int z = 80; z <= 255; ++z) outside.push_back(z);
  for (int z : outside) EXPECT_FALSE(properties::capabilities::has_uff_typing(static_cast<uint8_t>(z))) << z;
}

TEST(HasUffTyping, AgreesWithTheTyperFallback) {
  // Exactly the members get a type other than the carbon fallback (or are carbon).
  for (int z = 0; z < 256; ++z) {
    const auto label = forcefields::uff::type_label(static_cast<uint8_t>(z), false, Hybridization::SP2);
    // Carbon is named outright since a C_3 label on it would look the same as the fallback. For
    // the other elements the label alone decides, so adding one to the typer but not to the
    // predicate, or the reverse, fails here.
    const bool typed = z == 6 || label != "C_3";
    EXPECT_EQ(properties::capabilities::has_uff_typing(static_cast<uint8_t>(z)), typed) << z;
  }
}

TEST(HasUffTyping, ForwardSearchYieldsUntypedElementsInOrder) {
  auto untyped = [](const std::vector<uint8_t>& elements) {
    std::vector<uint8_t> out;
    for (uint8_t z : elements | std::views::filter([](uint8_t e) { return !properties::capabilities::has_uff_typing(e); }))
      out.push_back(z);
    return out;
  };
  EXPECT_TRUE(untyped({8, 1, 1}).empty());
  // Iron (26) and copper (29) are typed and drop out, while both entries for 2 stay: the search
  // neither sorts nor removes duplicates.
  EXPECT_EQ(untyped({26, 2, 29, 2}), (std::vector<uint8_t>{2, 2}));
}

TEST(ScaleStoExponents, ScalesExponentsOnly) {
  const std::vector<std::pair<double, double>> sto = {{0.154329, 3.42525091}, {0.535328, 0.62391373},
                                                      {0.444635, 0.16885540}};
  const auto scaled = qm::eht::scale_sto_exponents(sto, 1.625 * 1.625, 1.0);
  ASSERT_EQ(scaled.size(), 3u);
  for (size_t k = 0; k < 3; ++k) {
    EXPECT_EQ(scaled[k].first, sto[k].first);
    EXPECT_DOUBLE_EQ(scaled[k].second, sto[k].second * 2.640625);
  }
  // The last two arguments multiply: 4.0 × 0.5 doubles the exponent, just as 1.625² × 1.0 gives
  // the 2.640625 above.
  EXPECT_DOUBLE_EQ(qm::eht::scale_sto_exponents(sto, 4.0, 0.5)[0].second, 2.0 * 3.42525091);
  EXPECT_TRUE(qm::eht::scale_sto_exponents({}, 2.0, 1.0).empty());
}

}  // namespace
}  // namespace tessanor
