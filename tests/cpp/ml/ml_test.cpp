/*
 * Tests the configuration reader, symmetry functions, dense networks, the energies and forces
 * built on them, and the route from SMILES through molecular descriptors to predicted properties.
 * Small builders wrap one piece of JSON in an otherwise valid configuration, so a refusal can be
 * traced to that piece. Numerical results are compared with hand-written formulas, plain reference
 * algorithms or energies at displaced points. Many of these comparisons are exact, so reordering
 * arithmetic can break them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fmt/format.h>
#include <string>
#include <vector>

#include "base/platform/pool.hpp"
#include "ml/config.hpp"
#include "ml/descriptor_inputs.hpp"
#include "ml/descriptors.hpp"
#include "ml/inference.hpp"
#include "ml/mlff.hpp"
#include "ml/property_model.hpp"
#include "ml/symmetry_functions.hpp"

namespace tessanor::ml {
namespace {

// ---- configuration reader ----

constexpr const char* kParams =
    R"({"radial_cutoff": 5.0, "angular_cutoff": 3.5, "radial_shifts": [1.0, 2.0], "radial_etas": [4.0],)"
    R"( "angular_shifts": [1.5], "angular_etas": [2.0], "angular_zetas": [1.0, 2.0]})";
// One output times four inputs needs four weights and one bias, so the sizes agree.
constexpr const char* kLayer =
    R"({"weights": [0.1, 0.2, 0.3, 0.4], "bias": [0.5], "in_features": 4, "out_features": 1, "activation": "Gelu"})";

// Doubled braces are literal braces to fmt; the single pairs take the arguments.
std::string config_with(const std::string& params, const std::string& nets) {
  return fmt::format(R"({{"aev_params": {}, "element_nets": {}}})", params, nets);
}
// Places the layer as the only one in the network stored under key 6.
std::string config_with_layer(const std::string& layer) {
  return config_with(kParams, fmt::format(R"({{"6": {{"layers": [{}]}}}})", layer));
}
// Varies only the element key; the empty layer list keeps the rest acceptable.
std::string config_with_key(const std::string& key) {
  return config_with(kParams, fmt::format(R"({{"{}": {{"layers": []}}}})", key));
}

// Returns the error without its position, or a marker that matches no refusal. Searching from the
// end cuts only the final position, even if quoted input contains the same words.
std::string message_of(const std::string& text) {
  auto r = MlffConfig::deserialize(text);
  if (r) return "<accepted>";
  // Every message ends with the position of the reader.
  const auto at = r.error().rfind(" at line ");
  return at == std::string::npos ? r.error() : r.error().substr(0, at);
}

// The name becomes part of the test's name, so gtest needs it to be unique and made of letters,
// digits and underscores.
struct RefusalCase {
  const char* name;
  std::string text;
  std::string message;
};

class MlffConfigRefusals : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(MlffConfigRefusals, NameTheFaultInTheReadersWords) {
  EXPECT_EQ(message_of(GetParam().text), GetParam().message) << GetParam().text;
}

// Six values, one short of the seven parameters: the last list, angular_zetas, is missing.
const std::string kSix = R"([5.0, 3.5, [1.0], [4.0], [1.5], [2.0]])";
// One value too many. A short list is refused by its length, a long one as trailing characters at
// the eighth value.
const std::string kEight = R"([5.0, 3.5, [1.0], [4.0], [1.5], [2.0], [1.0], 9])";
const std::string kUnknownVariant = "unknown variant `relu`, expected one of `Gelu`, `Relu`, `Celu`, `Linear`";

// Each case breaks one thing. Number-like keys go through number parsing, so "6e1" fails as the
// float 60.0, while "06" or "+6" fails as no number at all. In LongActivation the quoted name
// stops before the é instead of splitting its bytes. Infinity fails at its first letter, but
// -Infinity gets past the minus sign and so reads as a bad number. DescriptorTooLong asks for 1025
// × 1025 = 1050625 entries, just above 1048576.
INSTANTIATE_TEST_SUITE_P(
    Messages, MlffConfigRefusals,
    ::testing::Values(
        RefusalCase{"NoElementNets", fmt::format(R"({{"aev_params": {}}})", kParams), "missing field `element_nets`"},
        RefusalCase{"NothingAtAll", "{}", "missing field `aev_params`"},
        RefusalCase{"LayerMissingBias", config_with_layer(R"({"weights": [], "in_features": 0, "out_features": 0, "activation": "Relu"})"),
                    "missing field `bias`"},
        RefusalCase{"ParamsListOfSix", config_with(kSix, "{}"),
                    "invalid length 6, expected struct SymmetryFunctionParams with 7 elements"},
        RefusalCase{"ParamsListOfEight", config_with(kEight, "{}"), "trailing characters"},
        RefusalCase{"ConfigListOfOne", fmt::format("[{}]", kParams), "invalid length 1, expected struct MlffConfig with 2 elements"},
        RefusalCase{"EmptyNetList", config_with(kParams, R"({"6": []})"), "invalid length 0, expected struct InferenceNet with 1 element"},
        RefusalCase{"LayerListOfFour", config_with_layer("[[], [], 0, 0]"), "invalid length 4, expected struct DenseLayer with 5 elements"},
        RefusalCase{"InFeaturesFloat", config_with_layer(R"({"weights": [], "bias": [], "in_features": 4.0, "out_features": 1, "activation": "Gelu"})"),
                    "invalid type: floating point `4.0`, expected usize"},
        RefusalCase{"OutFeaturesNegative", config_with_layer(R"({"weights": [], "bias": [], "in_features": 4, "out_features": -2, "activation": "Gelu"})"),
                    "invalid value: integer `-2`, expected usize"},
        RefusalCase{"OutFeaturesString", config_with_layer(R"({"weights": [], "bias": [], "in_features": 4, "out_features": "1", "activation": "Gelu"})"),
                    R"(invalid type: string "1", expected usize)"},
        RefusalCase{"KeyTooLarge", config_with_key("300"), "invalid value: integer `300`, expected u8"},
        RefusalCase{"KeyNegative", config_with_key("-1"), "invalid value: integer `-1`, expected u8"},
        RefusalCase{"KeyLetter", config_with_key("C"), "invalid value: expected key to be a number in quotes"},
        RefusalCase{"KeyLeadingZero", config_with_key("06"), "invalid value: expected key to be a number in quotes"},
        RefusalCase{"KeyLeadingSpace", config_with_key(" 6"), "invalid value: expected key to be a number in quotes"},
        RefusalCase{"KeyPlus", config_with_key("+6"), "invalid value: expected key to be a number in quotes"},
        RefusalCase{"KeyEmpty", config_with_key(""), "invalid value: expected key to be a number in quotes"},
        RefusalCase{"KeyFraction", config_with_key("6.0"), "invalid type: floating point `6.0`, expected u8"},
        RefusalCase{"KeyExponent", config_with_key("6e1"), "invalid type: floating point `60.0`, expected u8"},
        RefusalCase{"LowerCaseActivation", config_with_layer(R"({"weights": [], "bias": [], "in_features": 0, "out_features": 0, "activation": "relu"})"),
                    kUnknownVariant},
        RefusalCase{"LowerCaseActivationObject", config_with_layer(R"([[], [], 0, 0, {"relu": null}])"), kUnknownVariant},
        RefusalCase{"ActivationWithNewline", config_with_layer(R"([[], [], 0, 0, "Re\nlu"])"),
                    "unknown variant `Re\\nlu`, expected one of `Gelu`, `Relu`, `Celu`, `Linear`"},
        RefusalCase{"StringWithControls", config_with(R"(["a\"b\t\u0001", 3.5, [], [], [], [], []])", "{}"),
                    R"(invalid type: string "a\"b\t\u0001", expected f64)"},
        RefusalCase{"LongActivation", config_with_layer("[[], [], 0, 0, \"" + std::string(99, 'x') + "\u00e9xyz\"]"),
                    "unknown variant `" + std::string(99, 'x') + "...`, expected one of `Gelu`, `Relu`, `Celu`, `Linear`"},
        RefusalCase{"ActivationNumber", config_with_layer("[[], [], 0, 0, 5]"), "expected value"},
        RefusalCase{"ActivationNull", config_with_layer("[[], [], 0, 0, null]"), "expected value"},
        RefusalCase{"ActivationList", config_with_layer(R"([[], [], 0, 0, ["Relu"]])"), "expected value"},
        RefusalCase{"ActivationTwoKeys", config_with_layer(R"([[], [], 0, 0, {"Relu": null, "Gelu": null}])"), "expected value"},
        RefusalCase{"ActivationNotUnit", config_with_layer(R"([[], [], 0, 0, {"Relu": 1}])"), "invalid type: integer `1`, expected unit"},
        RefusalCase{"NaN", config_with(R"([NaN, 3.5, [], [], [], [], []])", "{}"), "expected value"},
        RefusalCase{"Infinity", config_with(R"([Infinity, 3.5, [], [], [], [], []])", "{}"), "expected value"},
        RefusalCase{"MinusInfinity", config_with(R"([-Infinity, 3.5, [], [], [], [], []])", "{}"), "invalid number"},
        RefusalCase{"DuplicateField", config_with_layer(R"({"weights": [], "weights": [], "bias": [], "in_features": 0, "out_features": 0, "activation": "Gelu"})"),
                    "duplicate field `weights`"},
        RefusalCase{"DuplicateTopLevel", fmt::format(R"({{"aev_params": {0}, "aev_params": {0}, "element_nets": {{}}}})", kParams),
                    "duplicate field `aev_params`"},
        RefusalCase{"NetsAsList", config_with(kParams, "[]"), "invalid type: sequence, expected a map"},
        RefusalCase{"LayersAsMap", config_with(kParams, R"({"6": {"layers": {}}})"), "invalid type: map, expected a sequence"},
        RefusalCase{"CutoffAsString", config_with(R"(["x", 3.5, [], [], [], [], []])", "{}"), R"(invalid type: string "x", expected f64)"},
        RefusalCase{"CutoffAsList", config_with(R"([[], 3.5, [], [], [], [], []])", "{}"), "invalid type: sequence, expected f64"},
        RefusalCase{"ShiftAsBool", config_with(R"([5, 3.5, [true], [], [], [], []])", "{}"), "invalid type: boolean `true`, expected f64"},
        RefusalCase{"ParamsAsNumber", config_with("5", "{}"), "invalid type: integer `5`, expected struct SymmetryFunctionParams"},
        RefusalCase{"ParamsAsNull", config_with("null", "{}"), "invalid type: null, expected struct SymmetryFunctionParams"},
        RefusalCase{"LayerAsString", config_with_layer(R"("x")"), R"(invalid type: string "x", expected struct DenseLayer)"},
        RefusalCase{"DocumentAsNumber", "1.5", "invalid type: floating point `1.5`, expected struct MlffConfig"},
        RefusalCase{"TextAfterDocument", config_with(kParams, "{}") + " x", "trailing characters"},
        RefusalCase{"SecondDocument", config_with(kParams, "{}") + " {}", "trailing characters"},
        RefusalCase{"Empty", "", "EOF while parsing a value"},
        RefusalCase{"BadUtf8", config_with("[\"\xff\xfe\", 1, [], [], [], [], []]", "{}"),
                    "invalid string: ill-formed UTF-8 byte"},
        RefusalCase{"MissingComma", config_with("[1 2, 1, [], [], [], [], []]", "{}"), "unexpected number literal; expected ']'"},
        RefusalCase{"Truncated", config_with(kParams, "{}").substr(0, 30), "EOF while parsing a value"},
        RefusalCase{"DescriptorTooLong",
                    config_with(fmt::format(R"([5, 3.5, [{}], [{}], [], [], []])", fmt::join(std::vector<int>(1025, 1), ","),
                                            fmt::join(std::vector<int>(1025, 1), ",")),
                                "{}"),
                    "aev_params ask for 1025×1025 radial and 0×0×0 angular descriptor entries per atom; the limit is 1048576 in all"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MlffConfigReader, PositionsCountLinesAndColumns) {
  EXPECT_EQ(MlffConfig::deserialize("{}").error(), "missing field `aev_params` at line 1 column 2");
  EXPECT_EQ(MlffConfig::deserialize("{\n  \"x\": 1\n}").error(), "missing field `aev_params` at line 3 column 1");
  // Points at the N, the first character that cannot start a value, not at the bracket before it.
  EXPECT_EQ(MlffConfig::deserialize("[NaN]").error(), "expected value at line 1 column 2");
}

TEST(MlffConfigReader, ReadsObjectAndArrayFormsAlike) {
  const std::string object_form = config_with_layer(kLayer);
  // In array form the fields follow in a fixed order. The four opening brackets after "6" are the
  // network, its layers, the first layer and that layer's weights. The activation is written as an
  // object with a null value, the other accepted spelling.
  const std::string array_form =
      R"( [[5, 3.5, [1.0, 2.0], [4.0], [1.5], [2.0], [1.0, 2.0]], {"6": [[[[0.1, 0.2, 0.3, 0.4], [0.5], 4, 1, {"Gelu": null}]]]}] )";
  for (const std::string& text : {object_form, array_form}) {
    auto r = MlffConfig::deserialize(text);
    ASSERT_TRUE(r.has_value()) << r.error();
    EXPECT_EQ(r->aev_params.radial_cutoff, 5.0);
    EXPECT_EQ(r->aev_params.radial_shifts, (std::vector<double>{1.0, 2.0}));
    EXPECT_EQ(r->aev_params.angular_zetas, (std::vector<double>{1.0, 2.0}));
    ASSERT_EQ(r->element_nets.size(), 1u);
    const DenseLayer& l = r->element_nets.at(6).layers.at(0);
    EXPECT_EQ(l.weights, (std::vector<double>{0.1, 0.2, 0.3, 0.4}));
    EXPECT_EQ(l.in_features, 4u);
    EXPECT_EQ(l.out_features, 1u);
    EXPECT_EQ(l.activation, Activation::Gelu);
  }
}

TEST(MlffConfigReader, SkipsUnknownKeysWhateverTheirValues) {
  const std::string text = fmt::format(
      R"({{"extra": {{"a": [1, [2, {{"b": null}}]], "c": "d"}}, "aev_params": {}, "element_nets": {{"6": {{"layers": [)"
      R"({{"note": [[[]]], "weights": [], "bias": [], "in_features": 0, "out_features": 0, "activation": "Celu", "x": NaN}}]}}}}}})",
      kParams);
  // NaN is not JSON, even where it would be skipped.
  EXPECT_EQ(message_of(text), "expected value");
  // With the only NaN replaced by an object the same text is accepted, so the refusal above came
  // from the NaN and not from the unknown keys.
  auto r = MlffConfig::deserialize(std::string(text).replace(text.find("NaN"), 3, "{}"));
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_EQ(r->element_nets.at(6).layers.at(0).activation, Activation::Celu);
}

TEST(MlffConfigReader, LaterElementKeysReplaceEarlierOnesAndEmptyMapsRead) {
  // A repeated element key replaces the earlier network, whereas a repeated struct field is
  // refused. The key "-0" reads as 0.
  auto r = MlffConfig::deserialize(config_with(kParams, R"({"6": {"layers": [[[], [], 0, 0, "Relu"]]}, "6": {"layers": []}, "-0": {"layers": []}})"));
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_TRUE(r->element_nets.at(6).layers.empty());
  EXPECT_TRUE(r->element_nets.contains(0));
  auto empty = MlffConfig::deserialize(config_with(kParams, "{}"));
  ASSERT_TRUE(empty.has_value());
  EXPECT_TRUE(empty->element_nets.empty());
}

TEST(MlffConfigReader, DeepNestingNeedsNoRecursion) {
  // Deep enough that a skip using one stack frame per bracket would risk exhausting the stack.
  const size_t depth = 200000;
  const std::string deep = std::string(depth, '[') + std::string(depth, ']');
  auto r = MlffConfig::deserialize(fmt::format(R"({{"skip": {}, "aev_params": {}, "element_nets": {{}}}})", deep, kParams));
  EXPECT_TRUE(r.has_value()) << r.error();
  // Read as the array forms of the configuration and its parameters.
  EXPECT_EQ(message_of(std::string(depth, '[')), "invalid type: sequence, expected f64");
}

// ---- symmetry functions ----

SymmetryFunctionParams small_params() {
  // Gives 3 shifts × 2 widths = 6 radial entries and 2 shifts × 1 width × 2 zetas = 4 angular
  // entries. The networks further down take 10 inputs for this reason.
  return SymmetryFunctionParams{5.0, 3.5, {1.0, 2.0, 3.0}, {4.0, 0.5}, {1.5, 2.5}, {2.0}, {1.0, 4.0}};
}

TEST(SymmetryFunctions, OneAtomAndDistantPairsGiveZeros) {
  const auto p = small_params();
  const std::vector<Vec3> one{{1, 2, 3}};
  const auto d = *symmetry_functions::compute_all_descriptors(1, one, p);
  EXPECT_EQ(d[0].radial, std::vector<double>(6, 0.0));
  EXPECT_EQ(d[0].angular, std::vector<double>(4, 0.0));
  // At exactly the cutoff the contribution must be zero, not merely small.
  const std::vector<Vec3> at_cutoff{{0, 0, 0}, {5.0, 0, 0}};
  EXPECT_EQ((*symmetry_functions::compute_all_descriptors(2, at_cutoff, p))[0].radial, std::vector<double>(6, 0.0));
  // Just inside the cutoff the value is only about 1e-14, so the check asks for more than zero and
  // not for a size.
  const std::vector<Vec3> inside{{0, 0, 0}, {4.999, 0, 0}};
  EXPECT_GT((*symmetry_functions::compute_all_descriptors(2, inside, p))[0].radial[2], 0.0);
}

TEST(SymmetryFunctions, RadialBlockRepeatsTheShiftSeriesPerWidth) {
  const auto p = small_params();
  const std::vector<Vec3> x{{0, 0, 0}, {1.3, 0, 0}};
  const auto d = *symmetry_functions::compute_all_descriptors(2, x, p);
  // The cutoff factor at distance 1.3, which scales every radial entry of this pair.
  const double fc = 0.5 * (std::cos(3.141592653589793 * 1.3 / 5.0) + 1.0);
  // Widths form the outer index and shifts the inner one: k = 1, m = 2 is entry 5, with width 0.5
  // and shift 3.0. The comparison is exact, so regrouping the factors here could change the last
  // bit.
  for (size_t k = 0; k < 2; ++k)
    for (size_t m = 0; m < 3; ++m) {
      const double dr = 1.3 - p.radial_shifts[m];
      EXPECT_EQ(d[0].radial[k * 3 + m], std::exp(-(p.radial_etas[k] * (dr * dr))) * fc) << k << m;
    }
}

TEST(SymmetryFunctions, StraightAnglesAndEmptyListsGiveNoAngularTerms) {
  auto p = small_params();
  // The middle atom sees its neighbours at 180°, where 1 + cos θ vanishes. The end atom sees both
  // in the same direction, at 1.2 and 2.4, inside the angular cutoff of 3.5, and so has a positive
  // term.
  const std::vector<Vec3> line{{-1.2, 0, 0}, {0, 0, 0}, {1.2, 0, 0}};
  const auto d = *symmetry_functions::compute_all_descriptors(3, line, p);
  EXPECT_EQ(d[1].angular, std::vector<double>(4, 0.0));
  EXPECT_GT(d[0].angular[0], 0.0);
  // The number of angular entries is a product of list lengths, so one empty list removes the
  // whole block.
  p.angular_zetas.clear();
  EXPECT_TRUE((*symmetry_functions::compute_all_descriptors(3, line, p))[0].angular.empty());
}

TEST(SymmetryFunctions, RefusesMissingPositionsAndOversizedRequests) {
  const auto p = small_params();
  const std::vector<Vec3> x(2);
  EXPECT_EQ(symmetry_functions::compute_all_descriptors(3, x, p).error(), "elements (3) and positions (2) length mismatch");
  // Extra positions are ignored.
  EXPECT_EQ(symmetry_functions::compute_all_descriptors(1, x, p)->size(), 1u);
  auto wide = p;
  // Each atom would need 1000 × 1000 radial and 4 angular entries. For 300 atoms that is
  // 300001200, above the limit of 268435456, although one atom alone would stay below it.
  wide.radial_shifts.assign(1000, 1.0);
  wide.radial_etas.assign(1000, 1.0);
  EXPECT_EQ(symmetry_functions::compute_all_descriptors(300, std::vector<Vec3>(300), wide).error(),
            "descriptors of 300 atoms with 1000004 entries each exceed the limit of 268435456 entries");
}

TEST(SymmetryFunctions, ResultsAreIdenticalForOneAndManyThreads) {
  std::vector<Vec3> x;
  // Positions come from sines and cosines, so they are spread out without a random generator.
  for (int i = 0; i < 30; ++i) x.push_back({std::sin(i * 1.7) * 3, std::cos(i * 0.9) * 3, std::sin(i * 0.37) * 3});
  std::vector<AtomDescriptor> one, many;
  base::platform::with_pool(1, [&] { one = *symmetry_functions::compute_all_descriptors(30, x, small_params()); });
  base::platform::with_pool(4, [&] { many = *symmetry_functions::compute_all_descriptors(30, x, small_params()); });
  // Exact equality: neither the values nor the order of summation may depend on the number of
  // threads.
  for (size_t i = 0; i < 30; ++i) {
    EXPECT_EQ(one[i].radial, many[i].radial);
    EXPECT_EQ(one[i].angular, many[i].angular);
  }
}

// ---- dense networks ----

DenseLayer layer(size_t in, size_t out, std::vector<double> w, std::vector<double> b, Activation a) {
  // The parameters put the sizes first, but the struct takes weights and bias before them. Sizes
  // are not checked here, which lets later tests build inconsistent layers.
  return DenseLayer{std::move(w), std::move(b), in, out, a};
}

TEST(DenseNetworks, ActivationsFollowTheirDefinitions) {
  EXPECT_EQ(inference::activate(Activation::Gelu, 0.0), 0.0);
  // Negative zero must come out as positive zero; only signbit can tell the two apart.
  EXPECT_FALSE(std::signbit(inference::activate(Activation::Relu, -0.0)));
  // NaN is turned into 0 instead of being passed on, so a broken input does not show after a ReLU
  // layer.
  EXPECT_EQ(inference::activate(Activation::Relu, std::nan("")), 0.0);
  EXPECT_EQ(inference::activate(Activation::Relu, -3.0), 0.0);
  // For negative input CELU stays strictly between -1 and 0, a range that neither ReLU nor the
  // identity would give for -0.7.
  const double celu = inference::activate(Activation::Celu, -0.7);
  EXPECT_TRUE(celu > -1.0 && celu < 0.0);
  EXPECT_EQ(inference::activate(Activation::Linear, -2.5), -2.5);
  EXPECT_NEAR(inference::activate(Activation::Gelu, 1.0), 0.5 * (1.0 + std::erf(1.0 / std::sqrt(2.0))), 2e-7);
}

TEST(DenseNetworks, LayersReadOnlyTheLeadingInputsAndEmptyNetworksCopy) {
  const std::vector<double> x{1.0, 2.0, 3.0};
  // A network without layers returns its input unchanged, at its full length.
  EXPECT_EQ(*inference::forward({}, x), x);
  // The layer reads two of the three inputs: 1.0 + 0.5 · 1 + 0.25 · 2 = 2.0, and the 3.0 has no
  // effect.
  const std::vector<DenseLayer> net{layer(2, 1, {0.5, 0.25}, {1.0}, Activation::Linear)};
  EXPECT_EQ(*inference::forward(net, x), std::vector<double>{1.0 + 0.5 * 1.0 + 0.25 * 2.0});
  // Nine declared inputs against three given ones is no fault here, because a layer with no
  // outputs reads nothing.
  const std::vector<DenseLayer> none{layer(9, 0, {}, {}, Activation::Gelu)};
  EXPECT_TRUE(inference::forward(none, x)->empty());
}

TEST(DenseNetworks, SizeFaultsAreReportedBeforeAnyArithmetic) {
  const std::vector<double> x{1.0, 2.0, 3.0, 4.0};
  // Puts the layer under test behind a valid 4 to 4 layer, so the messages must say layer 1 and
  // the input length must be the first layer's output count.
  const auto error = [&](DenseLayer l) {
    const std::vector<DenseLayer> net{layer(4, 4, std::vector<double>(16, 0.1), std::vector<double>(4), Activation::Relu),
                                      std::move(l)};
    auto r = inference::forward(net, x);
    return r ? std::string("<accepted>") : r.error();
  };
  EXPECT_EQ(error(layer(5, 1, std::vector<double>(5), {0.0}, Activation::Gelu)), "layer 1: in_features (5) exceeds input length (4)");
  EXPECT_EQ(error(layer(4, 2, std::vector<double>(7), {0.0, 0.0}, Activation::Gelu)),
            "layer 1: weights length (7) is less than out_features * in_features (8)");
  EXPECT_EQ(error(layer(4, 2, std::vector<double>(8), {0.0}, Activation::Gelu)), "layer 1: bias length (1) is less than out_features (2)");
  // A product past 64 bits cannot wrap into a size the weights satisfy.
  EXPECT_EQ(error(layer(4, size_t{1} << 62, std::vector<double>(8), {0.0}, Activation::Gelu)),
            "layer 1: weights length (8) is less than out_features * in_features (18446744073709551616)");
}

// ---- energies and forces ----

MlffConfig one_layer_config() {
  // One network each for carbon and hydrogen, with different activations. Each single layer turns
  // the 10 descriptor entries into one energy; other elements have no network, which the refusal
  // tests rely on.
  MlffConfig c;
  c.aev_params = small_params();
  c.element_nets[6].layers = {layer(10, 1, {0.3, -0.2, 0.1, 0.4, 0.2, -0.1, 0.5, 0.3, -0.4, 0.2}, {0.1}, Activation::Gelu)};
  c.element_nets[1].layers = {layer(10, 1, {0.1, 0.2, -0.3, 0.1, 0.4, 0.2, -0.2, 0.1, 0.3, 0.1}, {-0.2}, Activation::Celu)};
  return c;
}

TEST(MlffEnergy, RefusalsNameTheFirstFault) {
  const auto c = one_layer_config();
  const std::vector<Vec3> x(3);
  EXPECT_EQ(mlff::compute_mlff({}, {}, c).error(), "Empty molecule");
  // There are more positions than elements. The symmetry functions ignore such extras, but here
  // the counts must match.
  EXPECT_EQ(mlff::compute_mlff(std::vector<uint8_t>{6, 1}, x, c).error(), "elements (2) and positions (3) length mismatch");
  // Neither 8 nor 9 has a network; the first in atom order is named.
  EXPECT_EQ(mlff::compute_mlff(std::vector<uint8_t>{6, 8, 9}, x, c).error(), "No neural network parameters for element Z=8");
  auto silent = c;
  // Zero outputs pass the size checks of the network itself, so the missing energy has to be
  // caught afterwards. Hydrogen comes first and is fine, and the message must still name carbon.
  silent.element_nets[6].layers = {layer(10, 0, {}, {}, Activation::Gelu)};
  EXPECT_EQ(mlff::compute_mlff(std::vector<uint8_t>{1, 6}, std::vector<Vec3>(2), silent).error(),
            "Network for element Z=6 produced no output");
  auto short_bias = c;
  // Size faults inside a network come through with the network's own message, which names the
  // layer but not the element.
  short_bias.element_nets[1].layers[0].bias.clear();
  EXPECT_EQ(mlff::compute_mlff(std::vector<uint8_t>{1}, std::vector<Vec3>(1), short_bias).error(),
            "layer 0: bias length (0) is less than out_features (1)");
}

TEST(MlffEnergy, IsolatedAtomsFeelNoForce) {
  const auto c = one_layer_config();
  const auto one = *mlff::compute_mlff(std::vector<uint8_t>{6}, std::vector<Vec3>{{1, 1, 1}}, c);
  EXPECT_EQ(one.forces[0], (Vec3{0.0, 0.0, 0.0}));
  EXPECT_EQ(one.energy, one.atomic_energies[0]);
  // At distance 9 the atoms lie beyond the radial cutoff of 5.0, so small displacements change
  // nothing.
  const auto far = *mlff::compute_mlff(std::vector<uint8_t>{6, 1}, std::vector<Vec3>{{0, 0, 0}, {9, 0, 0}}, c);
  for (const auto& f : far.forces) EXPECT_EQ(f, (Vec3{0.0, 0.0, 0.0}));
}

TEST(MlffEnergy, ForcesAreTheFiniteDifferencesOfTheTotalEnergy) {
  // Four atoms close enough that both radial and angular terms contribute.
  const auto c = one_layer_config();
  const std::vector<uint8_t> el{6, 1, 1, 6};
  const std::vector<Vec3> x{{0, 0, 0}, {1.1, 0.1, 0}, {-0.3, 1.0, 0.2}, {1.6, 1.4, -0.5}};
  const auto r = *mlff::compute_mlff(el, x, c);
  EXPECT_EQ(r.energy, mlff::total_energy(el, x, c));
  for (size_t i = 0; i < 4; ++i)
    for (size_t a = 0; a < 3; ++a) {
      // Both copies start afresh from x, so just one coordinate differs from the original.
      auto p = x, m = x;
      p[i][a] = x[i][a] + 0.0001;
      m[i][a] = x[i][a] - 0.0001;
      // Dividing by -0.0002 combines the step of 0.0001 on either side with the minus sign of a
      // force. The equality is exact, so the step, the order of the subtraction and the division
      // must stay as compute_mlff has them.
      EXPECT_EQ(r.forces[i][a], (mlff::total_energy(el, p, c) - mlff::total_energy(el, m, c)) / -0.0002);
    }
}

// ---- descriptors ----

MolecularDescriptors of_smiles(const char* smiles) {
  // Dereferences the result directly, so it is meant for SMILES that parse. The inputs include
  // hydrogens as atoms of their own, as the ethane counts below show.
  const auto in = *ml::descriptor_inputs_from_smiles(smiles);
  return descriptors::compute_descriptors(in.elements, in.bonds);
}

TEST(MolecularDescriptorsTest, EthaneHasTheDocumentedRecord) {
  const auto d = of_smiles("CC");
  EXPECT_EQ(d.n_heavy_atoms, 2u);
  EXPECT_EQ(d.n_hydrogens, 6u);
  // Six C–H bonds and one C–C bond.
  EXPECT_EQ(d.n_bonds, 7u);
  EXPECT_EQ(d.n_rotatable_bonds, 0u);  // a methyl turn makes no distinct conformer
  EXPECT_EQ(d.fsp3, 1.0);
  EXPECT_EQ(d.n_rings, 0u);
  EXPECT_EQ(d.n_hbd, 0u);
  EXPECT_EQ(d.n_hba, 0u);
  EXPECT_NEAR(d.molecular_weight, 2 * 12.011 + 6 * 1.008, 1e-12);
}

// A negative wiener value means that the index is not checked for that molecule.
struct DescriptorCase {
  const char* smiles;
  size_t rotatable, hbd, hba, rings;
  double fsp3, wiener;
  size_t aromatic;
};

class MolecularDescriptorRules : public ::testing::TestWithParam<DescriptorCase> {};

TEST_P(MolecularDescriptorRules, CountAsTheRulesSay) {
  const auto& c = GetParam();
  const auto d = of_smiles(c.smiles);
  EXPECT_EQ(d.n_rotatable_bonds, c.rotatable);
  EXPECT_EQ(d.n_hbd, c.hbd);
  EXPECT_EQ(d.n_hba, c.hba);
  EXPECT_EQ(d.n_rings, c.rings);
  EXPECT_EQ(d.fsp3, c.fsp3);
  if (c.wiener >= 0) {
    EXPECT_EQ(d.wiener_index, c.wiener);
  }
  EXPECT_EQ(d.n_aromatic, c.aromatic);
}

// Water's Wiener index is 1 + 1 + 2 = 4, hydrogens included; methane's is four C–H pairs at 1 and
// six H–H pairs at 2, giving 16. The last column counts aromatic rings, not atoms: benzene has 1.
// In the last molecule one of 13 carbons is sp3, hence 1/13.
INSTANTIATE_TEST_SUITE_P(Molecules, MolecularDescriptorRules,
                         ::testing::Values(DescriptorCase{"O", 0, 1, 1, 0, 0.0, 4.0, 0},
                                           DescriptorCase{"CO", 0, 1, 1, 0, 1.0, -1, 0},
                                           DescriptorCase{"c1ccccc1", 0, 0, 0, 1, 0.0, -1, 1},
                                           DescriptorCase{"C1CCCCC1", 0, 0, 0, 1, 1.0, -1, 0},
                                           DescriptorCase{"C=C", 0, 0, 0, 0, 0.0, -1, 0},
                                           DescriptorCase{"[H][H]", 0, 0, 0, 0, 0.0, 1.0, 0},
                                           DescriptorCase{"C", 0, 0, 0, 0, 1.0, 16.0, 0},
                                           DescriptorCase{"NCC(=O)O", 1, 2, 3, 0, 0.5, -1, 0},
                                           DescriptorCase{"c1ccc2[nH]ccc2c1", 0, 1, 1, 2, 0.0, -1, 2},
                                           DescriptorCase{"c1ccccc1Cc1ccccc1", 2, 0, 0, 2, 1.0 / 13.0, -1, 2}));

// Half the sum of breadth-first distances over every reachable pair, one
// search per atom: the plain definition of the Wiener index.
double plain_wiener_index(size_t n, const std::vector<CodedBond>& bonds) {
  // Bonds are entered in both directions and their code is ignored, since only the number of steps
  // counts.
  std::vector<std::vector<size_t>> adjacency(n);
  for (const auto& [a, b, code] : bonds) {
    adjacency[a].push_back(b);
    adjacency[b].push_back(a);
  }
  double total = 0.0;
  for (size_t s = 0; s < n; ++s) {
    // SIZE_MAX marks atoms not reached yet. Those in another fragment keep it and add nothing to
    // the sum.
    std::vector<size_t> dist(n, SIZE_MAX), queue{s};
    dist[s] = 0;
    for (size_t head = 0; head < queue.size(); ++head)
      for (const size_t v : adjacency[queue[head]])
        if (dist[v] == SIZE_MAX) {
          dist[v] = dist[queue[head]] + 1;
          total += static_cast<double>(dist[v]);
          queue.push_back(v);
        }
  }
  // Each pair was counted once from either end. The sums are whole numbers, so the result is exact
  // and can be compared with EXPECT_EQ.
  return total / 2.0;
}

class WienerIndex : public ::testing::TestWithParam<const char*> {};

// Trees take the linear subtree-size route, graphs with rings the searches;
// both must give the plain sum.
TEST_P(WienerIndex, MatchesThePlainSumOverPairs) {
  const auto in = *ml::descriptor_inputs_from_smiles(GetParam());
  EXPECT_EQ(descriptors::compute_descriptors(in.elements, in.bonds).wiener_index,
            plain_wiener_index(in.elements.size(), in.bonds));
}

// Includes single-atom fragments, a bridged ring system next to a separate chain, and trees with
// heavy branching, so both routes meet disconnected input.
INSTANTIATE_TEST_SUITE_P(TreesForestsAndRings, WienerIndex,
                         ::testing::Values("C", "CC", "CC(C)(C)C", "CCCCCCCCCC", "CC(C)CC(CC)C(C)(C)CO",
                                           "CCO.N.[Na+].[Cl-]", "C1CC1", "c1ccccc1CCO", "C1CC2CCC1C2.CC"));

TEST(MolecularDescriptorsTest, KekuleRingBondsDoNotRotateAndAreNotAromatic) {
  // Benzene written by hand: carbons 0 to 5, then hydrogens 6 to 11. The ring alternates bond
  // codes 1 and 2 and the last bond closes back to atom 0. Without an aromatic code no ring counts
  // as aromatic.
  std::vector<uint8_t> el(6, 6);
  el.insert(el.end(), 6, 1);
  std::vector<CodedBond> bonds;
  for (uint32_t i = 0; i < 6; ++i) bonds.emplace_back(i, (i + 1) % 6, i % 2 == 0 ? 1 : 2);
  for (uint32_t i = 0; i < 6; ++i) bonds.emplace_back(i, i + 6, 1);
  const auto d = descriptors::compute_descriptors(el, bonds);
  EXPECT_EQ(d.n_rotatable_bonds, 0u);
  EXPECT_EQ(d.n_rings, 1u);
  EXPECT_EQ(d.n_aromatic, 0u);
}

TEST(MolecularDescriptorsTest, ElementsOutsideTheTableAndBadIndices) {
  const std::vector<uint8_t> se{34};
  const auto d = descriptors::compute_descriptors(se, {});
  // Selenium takes a fallback weight here, not its real one of about 79. The next two values are
  // fallbacks as well.
  EXPECT_EQ(d.molecular_weight, 51.0);
  EXPECT_EQ(d.sum_electronegativity, 1.8);
  EXPECT_EQ(d.sum_polarizability, 2.0);
  // A bond to an atom that does not exist is left out of every rule that reads atoms.
  const std::vector<uint8_t> el{6, 6};
  // Only the first bond joins two existing atoms; 7 and 9 lie outside the list of two.
  const std::vector<CodedBond> bonds{{0, 1, 1}, {1, 7, 1}, {9, 0, 1}};
  const auto b = descriptors::compute_descriptors(el, bonds);
  EXPECT_EQ(b.n_bonds, 3u);
  EXPECT_EQ(b.n_rotatable_bonds, 0u);
  EXPECT_EQ(b.wiener_index, 1.0);
  // The bond count includes the two bad bonds: 3 bonds - 2 atoms + 1 fragment = 2.
  EXPECT_EQ(b.n_rings, 2u);
  const auto empty = descriptors::compute_descriptors({}, {});
  // The weight of nothing is negative zero, while the Wiener index is positive zero. Equality
  // alone would not show the difference.
  EXPECT_TRUE(std::signbit(empty.molecular_weight) && empty.molecular_weight == 0.0);
  EXPECT_EQ(empty.fsp3, 0.0);
  EXPECT_FALSE(std::signbit(empty.wiener_index));
}

TEST(MolecularDescriptorsTest, UnparsableSmilesReturnsTheParsersMessage) {
  // Ring bond 1 is opened but not closed. Only the presence of a message is checked, so the parser
  // may change its wording.
  const auto r = ml::descriptor_inputs_from_smiles("C1CC");
  ASSERT_FALSE(r.has_value());
  EXPECT_FALSE(r.error().empty());
}

// ---- property model ----

TEST(PropertyModel, EthaneMatchesTheDocumentedValues) {
  const auto p = ml_predict(of_smiles("CC"));
  EXPECT_NEAR(p.logp, -0.28965, 1e-12);
  EXPECT_NEAR(p.molar_refractivity, 19.075792, 1e-12);
  // 0.2220455 with the ethane C–C bond counted as rotatable; it is not.
  EXPECT_NEAR(p.log_solubility, 0.1560455, 1e-12);
  EXPECT_EQ(p.lipinski_violations, 0);
  EXPECT_TRUE(p.lipinski_passes);
  EXPECT_EQ(p.druglikeness, 1.0);
}

// Sets only the fields that the thresholds read; the rest keep their defaults. The heavy atom
// count matters because it moves logP.
MolecularDescriptors record(double mw, size_t hbd, size_t hba, size_t rotatable, size_t heavy = 10) {
  MolecularDescriptors d;
  d.molecular_weight = mw;
  d.n_hbd = hbd;
  d.n_hba = hba;
  d.n_rotatable_bonds = rotatable;
  d.n_heavy_atoms = heavy;
  return d;
}

TEST(PropertyModel, ThresholdsAreStrictAndPenaltiesSaturate) {
  // With no hetero atoms logP stays far below 5 for these weights.
  EXPECT_EQ(ml_predict(record(500.0, 0, 0, 0, 0)).lipinski_violations, 0);
  EXPECT_EQ(ml_predict(record(500.0, 0, 0, 0, 0)).druglikeness, 1.0);
  EXPECT_EQ(ml_predict(record(500.5, 0, 0, 0, 0)).lipinski_violations, 1);
  // One violation still passes; the case with 6 donors and 11 acceptors below has two and fails.
  EXPECT_TRUE(ml_predict(record(500.5, 0, 0, 0, 0)).lipinski_passes);
  EXPECT_NEAR(ml_predict(record(700.0, 0, 0, 0, 0)).druglikeness, 0.8, 1e-15);
  // Five donors, ten acceptors and ten rotatable bonds sit exactly on their limits, which still
  // costs nothing.
  EXPECT_EQ(ml_predict(record(300.0, 5, 10, 10, 30)).druglikeness, 1.0);
  EXPECT_EQ(ml_predict(record(300.0, 5, 10, 10, 30)).lipinski_violations, 0);
  const auto p6 = ml_predict(record(300.0, 6, 11, 0, 40));
  EXPECT_EQ(p6.lipinski_violations, 2);
  EXPECT_FALSE(p6.lipinski_passes);
  // Each rotatable bond above ten costs 0.02: eleven give 0.98 and fifteen 0.9. The penalty stops
  // at 0.1, so forty also give 0.9.
  EXPECT_NEAR(ml_predict(record(300.0, 0, 0, 11, 20)).druglikeness, 0.98, 1e-15);
  EXPECT_NEAR(ml_predict(record(300.0, 0, 0, 15, 20)).druglikeness, 0.9, 1e-15);
  EXPECT_NEAR(ml_predict(record(300.0, 0, 0, 40, 20)).druglikeness, 0.9, 1e-15);
  // Every penalty at its maximum: logP ≥ 8 needs many heavy atoms.
  auto worst = record(900.0, 6, 11, 30, 120);
  // Lets the sp3 term show: the capped penalties leave 0.2, and 0.05 · 0.5 = 0.025 is added,
  // giving 0.225.
  worst.fsp3 = 0.5;
  const auto w = ml_predict(worst);
  EXPECT_GT(w.logp, 8.0);
  EXPECT_EQ(w.lipinski_violations, 4);
  EXPECT_NEAR(w.druglikeness, 0.2 + 0.05 * 0.5, 1e-12);
  // No heavy atoms: the aromatic term is 0 without a division.
  EXPECT_TRUE(std::isfinite(ml_predict(of_smiles("[H][H]")).log_solubility));
}

}  // namespace
}  // namespace tessanor::ml
