// EHT element parameters: valence orbitals with their ionisation energies (eV)
// and single Slater exponents. Main-group values follow R. Hoffmann,
// J. Chem. Phys. 39, 1397 (1963) and its later compilations; the d-block rows
// use one exponent per d shell and are treated as provisional.
#include "qm/eht/params.hpp"

#include <algorithm>
#include <array>
#include <optional>

#include <fmt/format.h>
#include <fmt/ranges.h>

namespace tessanor::qm::eht {
namespace {

// clang-format off
constexpr EhtOrbital kH[] = {{"1s", -13.6, 1.3, 1, 0}};
// Fields are label, energy in eV, Slater exponent, n and l. These arrays need static storage
// because the element records hold spans into them. build_basis walks the entries in order, so
// reordering them also reorders the rows of S and H.
constexpr EhtOrbital kB[] = {{"2s", -15.2, 1.3, 2, 0}, {"2p", -8.5, 1.3, 2, 1}};
// One s and one p entry expand to 1 + 3 = 4 basis functions per atom.
constexpr EhtOrbital kC[] = {{"2s", -21.4, 1.625, 2, 0}, {"2p", -11.4, 1.625, 2, 1}};
constexpr EhtOrbital kN[] = {{"2s", -26.0, 1.95, 2, 0}, {"2p", -13.4, 1.95, 2, 1}};
constexpr EhtOrbital kO[] = {{"2s", -32.3, 2.275, 2, 0}, {"2p", -14.8, 2.275, 2, 1}};
constexpr EhtOrbital kF[] = {{"2s", -40.0, 2.425, 2, 0}, {"2p", -18.1, 2.425, 2, 1}};
constexpr EhtOrbital kSi[] = {{"3s", -17.3, 1.383, 3, 0}, {"3p", -9.2, 1.383, 3, 1}};
constexpr EhtOrbital kP[] = {{"3s", -18.6, 1.6, 3, 0}, {"3p", -14.0, 1.6, 3, 1}};
constexpr EhtOrbital kS[] = {{"3s", -20.0, 1.817, 3, 0}, {"3p", -11.0, 1.817, 3, 1}};
constexpr EhtOrbital kCl[] = {{"3s", -26.3, 2.183, 3, 0}, {"3p", -14.2, 1.733, 3, 1}};
constexpr EhtOrbital kSc[] = {{"4s", -8.87, 1.3, 4, 0}, {"4p", -2.75, 1.3, 4, 1}, {"3d", -8.51, 4.35, 3, 2}};
constexpr EhtOrbital kTi[] = {{"4s", -8.97, 1.075, 4, 0}, {"4p", -5.44, 1.075, 4, 1}, {"3d", -10.81, 4.55, 3, 2}};
constexpr EhtOrbital kV[] = {{"4s", -8.81, 1.3, 4, 0}, {"4p", -5.52, 1.3, 4, 1}, {"3d", -11.0, 4.75, 3, 2}};
constexpr EhtOrbital kCr[] = {{"4s", -8.66, 1.7, 4, 0}, {"4p", -5.24, 1.7, 4, 1}, {"3d", -11.22, 4.95, 3, 2}};
constexpr EhtOrbital kMn[] = {{"4s", -9.75, 1.8, 4, 0}, {"4p", -5.89, 1.8, 4, 1}, {"3d", -11.67, 5.15, 3, 2}};
constexpr EhtOrbital kFe[] = {{"4s", -9.1, 1.9, 4, 0}, {"4p", -5.32, 1.9, 4, 1}, {"3d", -12.6, 5.35, 3, 2}};
constexpr EhtOrbital kCo[] = {{"4s", -9.21, 2.0, 4, 0}, {"4p", -5.29, 2.0, 4, 1}, {"3d", -13.18, 5.55, 3, 2}};
constexpr EhtOrbital kNi[] = {{"4s", -10.95, 2.1, 4, 0}, {"4p", -6.27, 2.1, 4, 1}, {"3d", -13.49, 5.75, 3, 2}};
constexpr EhtOrbital kCu[] = {{"4s", -11.4, 2.2, 4, 0}, {"4p", -6.06, 2.2, 4, 1}, {"3d", -14.0, 5.95, 3, 2}};
constexpr EhtOrbital kZn[] = {{"4s", -12.41, 2.01, 4, 0}, {"4p", -6.53, 2.01, 4, 1}, {"3d", -17.1, 6.15, 3, 2}};
// No d entry here, so bromine gives four functions and its filled 3d shell is left out of the
// electron count too.
constexpr EhtOrbital kBr[] = {{"4s", -22.07, 2.588, 4, 0}, {"4p", -13.1, 2.131, 4, 1}};
constexpr EhtOrbital kY[] = {{"5s", -7.29, 1.39, 5, 0}, {"5p", -4.37, 1.39, 5, 1}, {"4d", -8.46, 3.31, 4, 2}};
constexpr EhtOrbital kZr[] = {{"5s", -8.12, 1.52, 5, 0}, {"5p", -5.12, 1.52, 5, 1}, {"4d", -10.14, 3.84, 4, 2}};
constexpr EhtOrbital kNb[] = {{"5s", -10.1, 1.64, 5, 0}, {"5p", -6.86, 1.64, 5, 1}, {"4d", -12.1, 4.08, 4, 2}};
constexpr EhtOrbital kMo[] = {{"5s", -8.34, 1.73, 5, 0}, {"5p", -5.24, 1.73, 5, 1}, {"4d", -10.5, 4.54, 4, 2}};
constexpr EhtOrbital kTc[] = {{"5s", -9.0, 1.82, 5, 0}, {"5p", -5.6, 1.82, 5, 1}, {"4d", -11.2, 4.9, 4, 2}};
constexpr EhtOrbital kRu[] = {{"5s", -10.4, 1.9, 5, 0}, {"5p", -6.87, 1.9, 5, 1}, {"4d", -14.9, 5.38, 4, 2}};
constexpr EhtOrbital kRh[] = {{"5s", -8.09, 2.135, 5, 0}, {"5p", -4.57, 2.135, 5, 1}, {"4d", -12.5, 4.29, 4, 2}};
constexpr EhtOrbital kPd[] = {{"5s", -7.32, 2.19, 5, 0}, {"5p", -3.75, 2.19, 5, 1}, {"4d", -12.02, 5.983, 4, 2}};
constexpr EhtOrbital kAg[] = {{"5s", -6.27, 2.242, 5, 0}, {"5p", -3.97, 2.242, 5, 1}, {"4d", -14.58, 6.07, 4, 2}};
constexpr EhtOrbital kCd[] = {{"5s", -11.79, 2.3, 5, 0}, {"5p", -6.1, 2.3, 5, 1}, {"4d", -17.84, 6.33, 4, 2}};
constexpr EhtOrbital kI[] = {{"5s", -18.0, 2.679, 5, 0}, {"5p", -12.7, 2.322, 5, 1}};
// With n = 6, the s and p entries take the six-term expansion in build_basis, while 5d takes the
// three-term one.
constexpr EhtOrbital kHf[] = {{"6s", -8.2, 1.72, 6, 0}, {"6p", -4.65, 1.72, 6, 1}, {"5d", -11.18, 4.36, 5, 2}};
constexpr EhtOrbital kTa[] = {{"6s", -10.79, 1.83, 6, 0}, {"6p", -6.86, 1.83, 6, 1}, {"5d", -12.1, 4.762, 5, 2}};
constexpr EhtOrbital kW[] = {{"6s", -8.26, 1.89, 6, 0}, {"6p", -5.17, 1.89, 6, 1}, {"5d", -10.37, 4.982, 5, 2}};
constexpr EhtOrbital kRe[] = {{"6s", -9.36, 1.98, 6, 0}, {"6p", -5.96, 1.98, 6, 1}, {"5d", -12.66, 5.343, 5, 2}};
constexpr EhtOrbital kOs[] = {{"6s", -8.17, 2.07, 6, 0}, {"6p", -4.81, 2.07, 6, 1}, {"5d", -11.84, 5.571, 5, 2}};
constexpr EhtOrbital kIr[] = {{"6s", -11.36, 2.2, 6, 0}, {"6p", -4.5, 2.2, 6, 1}, {"5d", -12.17, 5.796, 5, 2}};
constexpr EhtOrbital kPt[] = {{"6s", -9.077, 2.554, 6, 0}, {"6p", -5.475, 2.554, 6, 1}, {"5d", -12.59, 6.013, 5, 2}};
constexpr EhtOrbital kAu[] = {{"6s", -10.92, 2.602, 6, 0}, {"6p", -5.55, 2.602, 6, 1}, {"5d", -15.07, 6.163, 5, 2}};
constexpr EhtOrbital kHg[] = {{"6s", -13.68, 2.649, 6, 0}, {"6p", -8.47, 2.649, 6, 1}, {"5d", -17.5, 6.35, 5, 2}};
// clang-format on

struct Row {
  // Decides the slot in kTable; params.z repeats it for callers that hold only the parameters.
  unsigned z;
  EhtElementParams params;
  // Electrons that belong to the listed orbitals: zinc counts 12 because its 3d shell is in the
  // basis, bromine 7 because only 4s and 4p are.
  uint64_t valence_electrons;
};

// clang-format off
constexpr Row kRows[] = {
    {1, {"H", kH, 1}, 1},
    {5, {"B", kB, 5}, 3},
    {6, {"C", kC, 6}, 4},
    {7, {"N", kN, 7}, 5},
    {8, {"O", kO, 8}, 6},
    {9, {"F", kF, 9}, 7},
    {14, {"Si", kSi, 14}, 4},
    {15, {"P", kP, 15}, 5},
    {16, {"S", kS, 16}, 6},
    {17, {"Cl", kCl, 17}, 7},
    {21, {"Sc", kSc, 21}, 3},
    {22, {"Ti", kTi, 22}, 4},
    {23, {"V", kV, 23}, 5},
    {24, {"Cr", kCr, 24}, 6},
    {25, {"Mn", kMn, 25}, 7},
    {26, {"Fe", kFe, 26}, 8},
    {27, {"Co", kCo, 27}, 9},
    {28, {"Ni", kNi, 28}, 10},
    {29, {"Cu", kCu, 29}, 11},
    {30, {"Zn", kZn, 30}, 12},
    {35, {"Br", kBr, 35}, 7},
    {39, {"Y", kY, 39}, 3},
    {40, {"Zr", kZr, 40}, 4},
    {41, {"Nb", kNb, 41}, 5},
    {42, {"Mo", kMo, 42}, 6},
    {43, {"Tc", kTc, 43}, 7},
    {44, {"Ru", kRu, 44}, 8},
    {45, {"Rh", kRh, 45}, 9},
    {46, {"Pd", kPd, 46}, 10},
    {47, {"Ag", kAg, 47}, 11},
    {48, {"Cd", kCd, 48}, 12},
    {53, {"I", kI, 53}, 7},
    {72, {"Hf", kHf, 72}, 4},
    {73, {"Ta", kTa, 73}, 5},
    {74, {"W", kW, 74}, 6},
    {75, {"Re", kRe, 75}, 7},
    {76, {"Os", kOs, 76}, 8},
    {77, {"Ir", kIr, 77}, 9},
    {78, {"Pt", kPt, 78}, 10},
    {79, {"Au", kAu, 79}, 11},
    {80, {"Hg", kHg, 80}, 12},
};
// clang-format on

// Slot z − 1 for z = 1 … 80; empty slots hold nullopt.
constexpr std::array<std::optional<Row>, 80> kTable = [] {
  std::array<std::optional<Row>, 80> t{};
  // Iron, z = 26, goes to slot 25. The table is evaluated at compile time, so a z outside 1 … 80
  // fails to compile, whereas a repeated z would silently replace the earlier row.
  for (const Row& r : kRows) t[r.z - 1] = r;
  return t;
}();

}  // namespace

// The pointer refers to the static table, so it stays valid for the whole run and must not be
// freed. A null result doubles as the test for an unparameterised element.
const EhtElementParams* has_eht_params(uint8_t z) {
  // The range tests must come first: for z = 0 the index z − 1 would wrap to a huge value.
  if (z == 0 || z > kTable.size() || !kTable[z - 1]) return nullptr;
  return &kTable[z - 1]->params;
}

// Zero means there is no row, not an element without electrons. solve_eht refuses such elements
// before it sums these counts.
uint64_t eht_valence_electrons(uint8_t z) {
  if (z == 0 || z > kTable.size() || !kTable[z - 1]) return 0;
  return kTable[z - 1]->valence_electrons;
}

bool is_transition_metal(uint8_t z) {
  // The ranges include zinc, cadmium and mercury but not elements 57 to 71. Each z inside them has
  // a row in kRows, and a new row within them is classed as provisional automatically.
  return (z >= 21 && z <= 30) || (z >= 39 && z <= 48) || (z >= 72 && z <= 80);
}

std::string_view to_string(EhtSupportLevel level) {
  switch (level) {
    case EhtSupportLevel::Unsupported:
      return "Unsupported";
    case EhtSupportLevel::Experimental:
      return "Experimental";
    case EhtSupportLevel::Supported:
      return "Supported";
  }
  // Reached only by a value that is none of the enumerators, such as one cast from an integer.
  return "Unsupported";
}

// Puts each distinct element in exactly one of three lists, then derives the warnings and the
// level from them. For {26, 6, 6, 2} the lists are supported {6}, provisional {26} and unsupported
// {2}, with two warnings and level Unsupported.
EhtSupport eht_support(std::span<const uint8_t> elements) {
  EhtSupport s;
  auto add_once = [](std::vector<uint8_t>& list, uint8_t z) {
    // A linear search is enough, since a uint8_t allows at most 256 distinct entries however many
    // atoms there are.
    if (std::find(list.begin(), list.end(), z) == list.end()) list.push_back(z);
  };
  for (const uint8_t z : elements) {
    // Missing parameters are tested first, so the provisional list holds only elements that can be
    // computed.
    if (has_eht_params(z) == nullptr)
      add_once(s.unsupported_elements, z);
    else if (!is_transition_metal(z))
      add_once(s.supported_elements, z);
    else
      add_once(s.provisional_elements, z);
  }
  // Sorting makes the lists and the warning texts independent of the order of the atoms.
  std::ranges::sort(s.supported_elements);
  std::ranges::sort(s.provisional_elements);
  std::ranges::sort(s.unsupported_elements);

  // fmt writes a range of integers as "[26, 29]".
  auto as_ints = [](const std::vector<uint8_t>& v) { return std::vector<unsigned>(v.begin(), v.end()); };
  // This warning precedes the one for missing parameters, and solve_eht joins both into its error
  // message when an element is unsupported.
  if (!s.provisional_elements.empty())
    s.warnings.push_back(fmt::format(
        "Transition-metal EHT parameters are provisional for elements {}; results should be treated as "
        "experimental until benchmark calibration is completed.",
        as_ints(s.provisional_elements)));
  if (!s.unsupported_elements.empty())
    s.warnings.push_back(
        fmt::format("No EHT parameters are available for elements {}.", as_ints(s.unsupported_elements)));

  // Set independently of the level, so it stays true when another element makes the whole list
  // Unsupported.
  s.has_transition_metals = !s.provisional_elements.empty();
  // The worst class decides: one unsupported element outweighs everything else. An empty list
  // falls through to Supported.
  if (!s.unsupported_elements.empty())
    s.level = EhtSupportLevel::Unsupported;
  else if (s.has_transition_metals)
    s.level = EhtSupportLevel::Experimental;
  else
    s.level = EhtSupportLevel::Supported;
  return s;
}

}  // namespace tessanor::qm::eht
