#include <gtest/gtest.h>

#include "base/elements/elements.hpp"

namespace tessanor::base::elements {
namespace {

struct ElementRow {
  int element;
  double valence;
  double radius;
};

class ElementTable : public ::testing::TestWithParam<ElementRow> {};

TEST_P(ElementTable, GivesTabulatedValuesAndDefaults) {
  const auto& row = GetParam();
  const auto z = static_cast<uint8_t>(row.element);
  EXPECT_EQ(valence_electrons(z), row.valence);
  EXPECT_EQ(covalent_radius(z), row.radius);
}

INSTANTIATE_TEST_SUITE_P(Rows, ElementTable,
                         ::testing::Values(ElementRow{0, 0.0, 0.76}, ElementRow{1, 1.0, 0.31},
                                           ElementRow{6, 4.0, 0.76}, ElementRow{8, 6.0, 0.66},
                                           ElementRow{17, 7.0, 1.02}, ElementRow{26, 8.0, 1.16},
                                           ElementRow{31, 3.0, 1.24}, ElementRow{57, 3.0, 0.76},
                                           ElementRow{64, 10.0, 0.76}, ElementRow{71, 17.0, 0.76},
                                           ElementRow{72, 4.0, 1.50}, ElementRow{80, 12.0, 1.33},
                                           ElementRow{86, 8.0, 1.50}, ElementRow{87, 0.0, 0.76},
                                           ElementRow{255, 0.0, 0.76}));

}  // namespace
}  // namespace tessanor::base::elements
