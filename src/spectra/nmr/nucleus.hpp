#pragma once
// The NMR nuclei: a closed set of 85 isotopes with their fixed properties and
// the parsing of a nucleus from user text.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessanor::spectra::nmr {

class Nucleus {
 public:
  // Declaration order is by element number except Mn55, which comes last;
  // series and listings that follow the ordinal rely on it.
  enum Value : uint8_t {
    H1, H2, H3, He3, Li6, Li7, Be9, B10, B11, C13,
    N14, N15, O17, F19, Na23, Mg25, Al27, Si29, P31, S33,
    Cl35, Cl37, K39, K40, K41, Ca43, Sc45, Ti47, Ti49, V50,
    V51, Cr53, Fe57, Co59, Ni61, Cu63, Cu65, Zn67, Ga69, Ga71,
    Ge73, As75, Se77, Br79, Br81, Rb85, Rb87, Sr87, Zr91, Nb93,
    Mo95, Mo97, Ru99, Ru101, Rh103, Pd105, Ag107, Ag109, Cd111, Cd113,
    In113, In115, Sn115, Sn117, Sn119, Sb121, Sb123, Te123, Te125, I127,
    Xe129, Xe131, Cs133, Ba135, Ba137, W183, Pt195, Au197, Hg199, Hg201,
    Tl203, Tl205, Pb207, Bi209, Mn55
  };
  static constexpr size_t kCount = 85;

  constexpr Nucleus(Value v) : value_(v) {}  // NOLINT: implicit by design, Nucleus n = Nucleus::C13
  constexpr Value value() const { return value_; }
  constexpr size_t ordinal() const { return value_; }
  friend constexpr bool operator==(Nucleus a, Nucleus b) { return a.value_ == b.value_; }

  uint8_t atomic_number() const;
  const char* name() const;           // variant name, symbol first: "C13"
  const char* label() const;          // mass number first: "13C"
  const char* display_name() const;   // superscript mass number: "¹³C"
  const char* element_symbol() const;  // "C"
  double frequency_mhz_400() const;   // at a 400 MHz proton frequency
  double default_linewidth_hz() const;
  double equivalence_tolerance_ppm() const;
  bool is_quadrupolar() const;

  static std::optional<Nucleus> default_for_element(uint8_t z);
  // The 85 labels with Mn55 listed by element number (between 53Cr and 57Fe).
  static std::vector<std::string> all_labels();
  // Letters and digits only, any case; mass number before or after the
  // symbol, or an English element name. Error: "Unknown nucleus '{}'. Supported: {}".
  static std::expected<Nucleus, std::string> from_str(std::string_view text);

 private:
  Value value_;
};

}  // namespace tessanor::spectra::nmr
