#include "spectra/nmr/nucleus.hpp"

#include <array>
#include <fmt/format.h>

#include "base/platform/echo.hpp"

namespace tessanor::spectra::nmr {
namespace {

struct NucleusRow {
  const char* name;
  uint8_t z;
  const char* label;
  const char* display;
  const char* symbol;
  double mhz_400;  // table values at 400 MHz 1H, not recomputed from gyromagnetic ratios
  double linewidth_hz;
};

// In declaration order (ordinal).
constexpr std::array<NucleusRow, Nucleus::kCount> kRows{{
    {"H1", 1, "1H", "¹H", "H", 400.0, 1},
    {"H2", 1, "2H", "²H", "H", 61.4, 30},
    {"H3", 1, "3H", "³H", "H", 426.0, 15},
    {"He3", 2, "3He", "³He", "He", 304.6, 15},
    {"Li6", 3, "6Li", "⁶Li", "Li", 58.9, 15},
    {"Li7", 3, "7Li", "⁷Li", "Li", 155.5, 15},
    {"Be9", 4, "9Be", "⁹Be", "Be", 56.3, 120},
    {"B10", 5, "10B", "¹⁰B", "B", 42.9, 70},
    {"B11", 5, "11B", "¹¹B", "B", 128.4, 35},
    {"C13", 6, "13C", "¹³C", "C", 100.6, 5},
    {"N14", 7, "14N", "¹⁴N", "N", 28.9, 90},
    {"N15", 7, "15N", "¹⁵N", "N", 40.6, 12},
    {"O17", 8, "17O", "¹⁷O", "O", 54.2, 180},
    {"F19", 9, "19F", "¹⁹F", "F", 376.5, 5},
    {"Na23", 11, "23Na", "²³Na", "Na", 105.8, 80},
    {"Mg25", 12, "25Mg", "²⁵Mg", "Mg", 24.5, 80},
    {"Al27", 13, "27Al", "²⁷Al", "Al", 104.2, 120},
    {"Si29", 14, "29Si", "²⁹Si", "Si", 79.5, 5},
    {"P31", 15, "31P", "³¹P", "P", 162.0, 12},
    {"S33", 16, "33S", "³³S", "S", 30.7, 180},
    {"Cl35", 17, "35Cl", "³⁵Cl", "Cl", 39.2, 260},
    {"Cl37", 17, "37Cl", "³⁷Cl", "Cl", 32.7, 260},
    {"K39", 19, "39K", "³⁹K", "K", 18.7, 140},
    {"K40", 19, "40K", "⁴⁰K", "K", 2.2, 220},
    {"K41", 19, "41K", "⁴¹K", "K", 10.9, 140},
    {"Ca43", 20, "43Ca", "⁴³Ca", "Ca", 26.9, 80},
    {"Sc45", 21, "45Sc", "⁴⁵Sc", "Sc", 97.2, 120},
    {"Ti47", 22, "47Ti", "⁴⁷Ti", "Ti", 22.6, 150},
    {"Ti49", 22, "49Ti", "⁴⁹Ti", "Ti", 23.2, 150},
    {"V50", 23, "50V", "⁵⁰V", "V", 42.1, 180},
    {"V51", 23, "51V", "⁵¹V", "V", 105.2, 180},
    {"Cr53", 24, "53Cr", "⁵³Cr", "Cr", 22.6, 260},
    {"Fe57", 26, "57Fe", "⁵⁷Fe", "Fe", 54.2, 120},
    {"Co59", 27, "59Co", "⁵⁹Co", "Co", 95.0, 260},
    {"Ni61", 28, "61Ni", "⁶¹Ni", "Ni", 35.2, 120},
    {"Cu63", 29, "63Cu", "⁶³Cu", "Cu", 106.3, 180},
    {"Cu65", 29, "65Cu", "⁶⁵Cu", "Cu", 113.9, 180},
    {"Zn67", 30, "67Zn", "⁶⁷Zn", "Zn", 25.1, 150},
    {"Ga69", 31, "69Ga", "⁶⁹Ga", "Ga", 122.1, 180},
    {"Ga71", 31, "71Ga", "⁷¹Ga", "Ga", 152.5, 180},
    {"Ge73", 32, "73Ge", "⁷³Ge", "Ge", 14.1, 5},
    {"As75", 33, "75As", "⁷⁵As", "As", 52.2, 150},
    {"Se77", 34, "77Se", "⁷⁷Se", "Se", 76.3, 12},
    {"Br79", 35, "79Br", "⁷⁹Br", "Br", 100.2, 600},
    {"Br81", 35, "81Br", "⁸¹Br", "Br", 108.3, 600},
    {"Rb85", 37, "85Rb", "⁸⁵Rb", "Rb", 130.9, 220},
    {"Rb87", 37, "87Rb", "⁸⁷Rb", "Rb", 186.9, 140},
    {"Sr87", 38, "87Sr", "⁸⁷Sr", "Sr", 74.2, 80},
    {"Zr91", 40, "91Zr", "⁹¹Zr", "Zr", 24.5, 120},
    {"Nb93", 41, "93Nb", "⁹³Nb", "Nb", 98.2, 260},
    {"Mo95", 42, "95Mo", "⁹⁵Mo", "Mo", 26.1, 200},
    {"Mo97", 42, "97Mo", "⁹⁷Mo", "Mo", 26.6, 200},
    {"Ru99", 44, "99Ru", "⁹⁹Ru", "Ru", 17.3, 200},
    {"Ru101", 44, "101Ru", "¹⁰¹Ru", "Ru", 22.2, 200},
    {"Rh103", 45, "103Rh", "¹⁰³Rh", "Rh", 15.8, 15},
    {"Pd105", 46, "105Pd", "¹⁰⁵Pd", "Pd", 17.2, 120},
    {"Ag107", 47, "107Ag", "¹⁰⁷Ag", "Ag", 18.6, 35},
    {"Ag109", 47, "109Ag", "¹⁰⁹Ag", "Ag", 21.4, 35},
    {"Cd111", 48, "111Cd", "¹¹¹Cd", "Cd", 88.8, 30},
    {"Cd113", 48, "113Cd", "¹¹³Cd", "Cd", 93.3, 30},
    {"In113", 49, "113In", "¹¹³In", "In", 88.6, 200},
    {"In115", 49, "115In", "¹¹⁵In", "In", 92.9, 200},
    {"Sn115", 50, "115Sn", "¹¹⁵Sn", "Sn", 149.0, 35},
    {"Sn117", 50, "117Sn", "¹¹⁷Sn", "Sn", 149.3, 35},
    {"Sn119", 50, "119Sn", "¹¹⁹Sn", "Sn", 149.2, 35},
    {"Sb121", 51, "121Sb", "¹²¹Sb", "Sb", 102.7, 150},
    {"Sb123", 51, "123Sb", "¹²³Sb", "Sb", 54.3, 150},
    {"Te123", 52, "123Te", "¹²³Te", "Te", 126.0, 12},
    {"Te125", 52, "125Te", "¹²⁵Te", "Te", 126.3, 12},
    {"I127", 53, "127I", "¹²⁷I", "I", 80.0, 1500},
    {"Xe129", 54, "129Xe", "¹²⁹Xe", "Xe", 110.7, 15},
    {"Xe131", 54, "131Xe", "¹³¹Xe", "Xe", 32.9, 120},
    {"Cs133", 55, "133Cs", "¹³³Cs", "Cs", 52.4, 140},
    {"Ba135", 56, "135Ba", "¹³⁵Ba", "Ba", 28.0, 140},
    {"Ba137", 56, "137Ba", "¹³⁷Ba", "Ba", 42.0, 140},
    {"W183", 74, "183W", "¹⁸³W", "W", 16.7, 25},
    {"Pt195", 78, "195Pt", "¹⁹⁵Pt", "Pt", 85.8, 25},
    {"Au197", 79, "197Au", "¹⁹⁷Au", "Au", 8.7, 320},
    {"Hg199", 80, "199Hg", "¹⁹⁹Hg", "Hg", 74.7, 25},
    {"Hg201", 80, "201Hg", "²⁰¹Hg", "Hg", 22.1, 120},
    {"Tl203", 81, "203Tl", "²⁰³Tl", "Tl", 96.6, 30},
    {"Tl205", 81, "205Tl", "²⁰⁵Tl", "Tl", 100.2, 30},
    {"Pb207", 82, "207Pb", "²⁰⁷Pb", "Pb", 83.7, 25},
    {"Bi209", 83, "209Bi", "²⁰⁹Bi", "Bi", 84.2, 320},
    {"Mn55", 25, "55Mn", "⁵⁵Mn", "Mn", 100.0, 260}
}};

// Nuclei of spin 1/2 (and the few others) that are not treated as quadrupolar.
constexpr std::array<Nucleus::Value, 26> kNonQuadrupolar{
    Nucleus::H1,    Nucleus::H3,    Nucleus::He3,   Nucleus::C13,   Nucleus::N15,   Nucleus::F19,   Nucleus::Si29,
    Nucleus::P31,   Nucleus::Ge73,  Nucleus::Se77,  Nucleus::Rh103, Nucleus::Ag107, Nucleus::Ag109, Nucleus::Cd111,
    Nucleus::Cd113, Nucleus::Sn115, Nucleus::Sn117, Nucleus::Sn119, Nucleus::Te123, Nucleus::Te125, Nucleus::Xe129,
    Nucleus::Pt195, Nucleus::Hg199, Nucleus::Tl203, Nucleus::Tl205, Nucleus::Pb207};

constexpr uint8_t kNoNucleus = 0xff;

// Default observed nucleus by element number 0..83; kNoNucleus where the
// element has none.
constexpr std::array<uint8_t, 84> kDefaultByElement{
    kNoNucleus, Nucleus::H1, Nucleus::He3, Nucleus::Li7, Nucleus::Be9, Nucleus::B11, Nucleus::C13, Nucleus::N15,
    Nucleus::O17, Nucleus::F19, kNoNucleus, Nucleus::Na23, Nucleus::Mg25, Nucleus::Al27, Nucleus::Si29, Nucleus::P31,
    Nucleus::S33, Nucleus::Cl35, kNoNucleus, Nucleus::K39, Nucleus::Ca43, Nucleus::Sc45, Nucleus::Ti49, Nucleus::V51,
    Nucleus::Cr53, Nucleus::Mn55, Nucleus::Fe57, Nucleus::Co59, Nucleus::Ni61, Nucleus::Cu63, Nucleus::Zn67, Nucleus::Ga69,
    Nucleus::Ge73, Nucleus::As75, Nucleus::Se77, Nucleus::Br79, kNoNucleus, Nucleus::Rb87, Nucleus::Sr87, kNoNucleus,
    Nucleus::Zr91, Nucleus::Nb93, Nucleus::Mo95, kNoNucleus, Nucleus::Ru101, Nucleus::Rh103, Nucleus::Pd105, Nucleus::Ag107,
    Nucleus::Cd111, Nucleus::In115, Nucleus::Sn119, Nucleus::Sb121, Nucleus::Te125, Nucleus::I127, Nucleus::Xe129, Nucleus::Cs133,
    Nucleus::Ba137, kNoNucleus, kNoNucleus, kNoNucleus, kNoNucleus, kNoNucleus, kNoNucleus, kNoNucleus,
    kNoNucleus, kNoNucleus, kNoNucleus, kNoNucleus, kNoNucleus, kNoNucleus, kNoNucleus, kNoNucleus,
    kNoNucleus, kNoNucleus, Nucleus::W183, kNoNucleus, kNoNucleus, kNoNucleus, Nucleus::Pt195, Nucleus::Au197,
    Nucleus::Hg199, Nucleus::Tl205, Nucleus::Pb207, Nucleus::Bi209};

struct NamedNucleus {
  std::string_view name;
  Nucleus::Value nucleus;
};

constexpr std::array<NamedNucleus, 66> kNames{{
    {"hydrogen", Nucleus::H1},
    {"proton", Nucleus::H1},
    {"deuterium", Nucleus::H2},
    {"tritium", Nucleus::H3},
    {"helium", Nucleus::He3},
    {"lithium", Nucleus::Li7},
    {"beryllium", Nucleus::Be9},
    {"boron", Nucleus::B11},
    {"carbon", Nucleus::C13},
    {"nitrogen", Nucleus::N15},
    {"oxygen", Nucleus::O17},
    {"fluorine", Nucleus::F19},
    {"sodium", Nucleus::Na23},
    {"magnesium", Nucleus::Mg25},
    {"aluminum", Nucleus::Al27},
    {"aluminium", Nucleus::Al27},
    {"silicon", Nucleus::Si29},
    {"phosphorus", Nucleus::P31},
    {"sulfur", Nucleus::S33},
    {"sulphur", Nucleus::S33},
    {"chlorine", Nucleus::Cl35},
    {"potassium", Nucleus::K39},
    {"calcium", Nucleus::Ca43},
    {"scandium", Nucleus::Sc45},
    {"titanium", Nucleus::Ti49},
    {"vanadium", Nucleus::V51},
    {"chromium", Nucleus::Cr53},
    {"manganese", Nucleus::Mn55},
    {"iron", Nucleus::Fe57},
    {"cobalt", Nucleus::Co59},
    {"nickel", Nucleus::Ni61},
    {"copper", Nucleus::Cu63},
    {"zinc", Nucleus::Zn67},
    {"gallium", Nucleus::Ga69},
    {"germanium", Nucleus::Ge73},
    {"arsenic", Nucleus::As75},
    {"arsenico", Nucleus::As75},
    {"selenium", Nucleus::Se77},
    {"bromine", Nucleus::Br79},
    {"rubidium", Nucleus::Rb87},
    {"strontium", Nucleus::Sr87},
    {"zirconium", Nucleus::Zr91},
    {"niobium", Nucleus::Nb93},
    {"molybdenum", Nucleus::Mo95},
    {"ruthenium", Nucleus::Ru101},
    {"rhodium", Nucleus::Rh103},
    {"palladium", Nucleus::Pd105},
    {"silver", Nucleus::Ag107},
    {"cadmium", Nucleus::Cd111},
    {"indium", Nucleus::In115},
    {"tin", Nucleus::Sn119},
    {"antimony", Nucleus::Sb121},
    {"tellurium", Nucleus::Te125},
    {"iodine", Nucleus::I127},
    {"xenon", Nucleus::Xe129},
    {"cesium", Nucleus::Cs133},
    {"caesium", Nucleus::Cs133},
    {"barium", Nucleus::Ba137},
    {"tungsten", Nucleus::W183},
    {"wolfram", Nucleus::W183},
    {"platinum", Nucleus::Pt195},
    {"gold", Nucleus::Au197},
    {"mercury", Nucleus::Hg199},
    {"thallium", Nucleus::Tl205},
    {"lead", Nucleus::Pb207},
    {"bismuth", Nucleus::Bi209}}};

const NucleusRow& row(Nucleus n) { return kRows[n.ordinal()]; }

// `key` (already lower case) equals `text` ignoring the case of ASCII letters.
bool equals_folded(std::string_view key, std::string_view text) {
  if (key.size() != text.size()) return false;
  for (size_t i = 0; i < key.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != key[i]) return false;
  }
  return true;
}

// Keeps ASCII letters (lower-cased) and digits. Bytes of multi-byte UTF-8
// sequences are all >= 0x80, so dropping every non-ASCII byte drops exactly
// the non-ASCII characters.
std::string normalise(std::string_view text) {
  std::string out;
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c >= '0' && c <= '9')
      out.push_back(static_cast<char>(c));
    else if (c >= 'a' && c <= 'z')
      out.push_back(static_cast<char>(c));
    else if (c >= 'A' && c <= 'Z')
      out.push_back(static_cast<char>(c - 'A' + 'a'));
  }
  return out;
}

}  // namespace

uint8_t Nucleus::atomic_number() const { return row(*this).z; }
const char* Nucleus::name() const { return row(*this).name; }
const char* Nucleus::label() const { return row(*this).label; }
const char* Nucleus::display_name() const { return row(*this).display; }
const char* Nucleus::element_symbol() const { return row(*this).symbol; }
double Nucleus::frequency_mhz_400() const { return row(*this).mhz_400; }
double Nucleus::default_linewidth_hz() const { return row(*this).linewidth_hz; }

double Nucleus::equivalence_tolerance_ppm() const {
  switch (value_) {
    case H1:
    case H2:
    case H3:
      return 0.001;
    case C13:
      return 0.01;
    default:
      return 0.005;
  }
}

bool Nucleus::is_quadrupolar() const {
  for (const Value v : kNonQuadrupolar)
    if (v == value_) return false;
  return true;
}

std::optional<Nucleus> Nucleus::default_for_element(uint8_t z) {
  if (z >= kDefaultByElement.size() || kDefaultByElement[z] == kNoNucleus) return std::nullopt;
  return Nucleus(static_cast<Value>(kDefaultByElement[z]));
}

std::vector<std::string> Nucleus::all_labels() {
  std::vector<std::string> out;
  out.reserve(kCount);
  for (size_t i = 0; i + 1 < kCount; ++i) {
    out.emplace_back(kRows[i].label);
    if (kRows[i].name == std::string_view("Cr53")) out.emplace_back(kRows[Mn55].label);
  }
  return out;
}

std::expected<Nucleus, std::string> Nucleus::from_str(std::string_view text) {
  const std::string key = normalise(text);
  if (key.size() >= 2) {
    for (size_t i = 0; i < kCount; ++i)
      if (equals_folded(key, kRows[i].label) || equals_folded(key, kRows[i].name))
        return Nucleus(static_cast<Value>(i));
    for (const auto& named : kNames)
      if (key == named.name) return Nucleus(named.nucleus);
  }
  return std::unexpected(
      fmt::format("Unknown nucleus '{}'. Supported: {}", base::platform::echoed(text), fmt::join(all_labels(), ", ")));
}

}  // namespace tessanor::spectra::nmr
