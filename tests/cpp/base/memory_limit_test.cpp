#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "base/platform/checked.hpp"
#include "base/platform/memory.hpp"

namespace tp = tessanor::base::platform;

namespace {

constexpr size_t kGiB = size_t{1} << 30;
constexpr size_t kMax = std::numeric_limits<size_t>::max();

std::string refusal(const tp::ByteCount& count, size_t limit) {
  try {
    tp::require_memory("test matrix", count, limit);
  } catch (const tp::TooLarge& e) {
    return e.what();
  }
  return {};
}

}  // namespace

struct SumCase {
  const char* name;
  std::vector<std::vector<size_t>> terms;  // each term: the factors of one product
  std::optional<size_t> bytes;              // nullopt: the sum does not fit in size_t
};

class ByteCountSum : public testing::TestWithParam<SumCase> {};

TEST_P(ByteCountSum, IsExactOrMarkedOverflowed) {
  const SumCase& c = GetParam();
  tp::ByteCount count;
  for (const auto& t : c.terms) {
    switch (t.size()) {
      case 1: count.add({t[0]}); break;
      case 2: count.add({t[0], t[1]}); break;
      case 3: count.add({t[0], t[1], t[2]}); break;
      default: count.add({t[0], t[1], t[2], t[3]}); break;
    }
  }
  if (c.bytes) {
    EXPECT_FALSE(count.overflowed);
    EXPECT_EQ(count.bytes, *c.bytes);
  } else {
    EXPECT_TRUE(count.overflowed);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ByteCountSum,
    testing::Values(
        // 8 matrices of 40 000² doubles: 102.4 GB, well inside size_t.
        SumCase{"eht_20000_atoms", {{8, 40000, 40000, 8}}, size_t{102'400'000'000}},
        SumCase{"largest_square_fits", {{4294967295, 4294967297}}, kMax},
        SumCase{"square_of_two_to_32_wraps", {{size_t{1} << 32, size_t{1} << 32}}, std::nullopt},
        SumCase{"n_to_the_fourth_wraps", {{70000, 70000, 70000, 70000}}, std::nullopt},
        SumCase{"sum_of_fitting_terms_wraps", {{kMax}, {1}}, std::nullopt},
        SumCase{"sum_reaching_max_fits", {{kMax - 1}, {1}}, kMax},
        SumCase{"wrapped_term_stays_wrapped", {{kMax, 2}, {1}}, std::nullopt},
        SumCase{"zero_factor_is_zero_bytes", {{size_t{1} << 40, size_t{1} << 40, 0}}, size_t{0}},
        SumCase{"terms_add", {{3, 3, 8}, {5, 7}, {1}}, size_t{72 + 35 + 1}}),
    [](const testing::TestParamInfo<SumCase>& info) { return std::string(info.param.name); });

TEST(ByteCount, CopiesOfAnotherCountAreCheckedToo) {
  tp::ByteCount one = tp::dense_matrices(8, 1000);
  tp::ByteCount total;
  total.add(one, 4);
  EXPECT_EQ(total.bytes, 4 * 8 * 1000 * 1000 * 8u);
  tp::ByteCount many;
  many.add(one, kMax / 2);
  EXPECT_TRUE(many.overflowed);
  tp::ByteCount wrapped;
  wrapped.add({kMax, kMax});
  tp::ByteCount carried;
  carried.add(wrapped, 1);
  EXPECT_TRUE(carried.overflowed);
}

struct LimitCase {
  const char* name;
  tp::ByteCount count;
  size_t limit;
  const char* message;  // empty: allowed
};

class RequireMemory : public testing::TestWithParam<LimitCase> {};

TEST_P(RequireMemory, RefusesOnlyPastTheLimitNamingSizeAndLimit) {
  EXPECT_EQ(refusal(GetParam().count, GetParam().limit), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RequireMemory,
    testing::Values(LimitCase{"exactly_the_limit", tp::ByteCount{}.add({8 * kGiB}), 8 * kGiB, ""},
                    LimitCase{"one_byte_past", tp::ByteCount{}.add({8 * kGiB + 1}), 8 * kGiB,
                              "test matrix needs 8.0 GiB (limit 8 GiB)"},
                    LimitCase{"eht_20000_atoms", tp::dense_matrices(8, 80000), 8 * kGiB,
                              "test matrix needs 381.5 GiB (limit 8 GiB)"},
                    LimitCase{"fractional_limit", tp::ByteCount{}.add({kGiB}), kGiB / 2,
                              "test matrix needs 1.0 GiB (limit 0.5 GiB)"},
                    LimitCase{"wrapped_count_never_passes", tp::ByteCount{}.add({size_t{1} << 33, size_t{1} << 33}),
                              kMax, "test matrix needs 68719476736.0 GiB (limit 1.71799e+10 GiB)"},
                    LimitCase{"below_a_tenth_of_a_gib_keeps_three_digits", tp::ByteCount{}.add({size_t{1} << 20}),
                              size_t{1} << 10, "test matrix needs 0.000977 GiB (limit 9.53674e-07 GiB)"},
                    LimitCase{"nothing_needed", tp::ByteCount{}, 0, ""}),
    [](const testing::TestParamInfo<LimitCase>& info) { return std::string(info.param.name); });

struct ParseCase {
  const char* name;
  const char* text;
  std::optional<size_t> bytes;
};

class MemoryLimitSetting : public testing::TestWithParam<ParseCase> {};

TEST_P(MemoryLimitSetting, ReadsPositiveFiniteGibOrNothing) {
  EXPECT_EQ(tp::parse_memory_limit_gib(GetParam().text), GetParam().bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MemoryLimitSetting,
    testing::Values(ParseCase{"whole", "4", 4 * kGiB}, ParseCase{"fraction", "0.5", kGiB / 2},
                    ParseCase{"nearest_byte", "0.001", size_t{1073742}},
                    ParseCase{"blanks_around", " 16\n", 16 * kGiB}, ParseCase{"exponent", "1e1", 10 * kGiB},
                    ParseCase{"past_the_address_space_saturates", "1e30", kMax},
                    ParseCase{"unset", nullptr, std::nullopt}, ParseCase{"empty", "", std::nullopt},
                    ParseCase{"zero", "0", std::nullopt}, ParseCase{"negative", "-2", std::nullopt},
                    ParseCase{"below_one_byte", "1e-12", std::nullopt}, ParseCase{"unit_suffix", "4GB", std::nullopt},
                    ParseCase{"comma_decimal", "0,5", std::nullopt}, ParseCase{"hex", "0x10", std::nullopt},
                    ParseCase{"not_a_number", "nan", std::nullopt}, ParseCase{"infinite", "inf", std::nullopt},
                    ParseCase{"out_of_double_range", "1e999", std::nullopt},
                    ParseCase{"words", "lots", std::nullopt}),
    [](const testing::TestParamInfo<ParseCase>& info) { return std::string(info.param.name); });
