#pragma once
// The electrons a calculation fills, from the total charge and the number of
// unpaired electrons (uhf, tblite's convention: N_alpha − N_beta). Every
// electronic-structure method counts the neutral molecule's electrons its own
// way (valence or all electrons) and hands that count here, so the checks and
// their messages are the same for all of them.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace tessanor::qm::wavefunction {

struct ChargeSpin {
  int64_t charge = 0;
  std::optional<int64_t> uhf;  // absent: 0 for an even count, 1 for an odd one
};

struct ElectronCount {
  uint64_t electrons = 0;
  uint64_t unpaired = 0;
  uint64_t alpha() const { return (electrons + unpaired) / 2; }
  uint64_t beta() const { return (electrons - unpaired) / 2; }
};

// neutral: electrons of the uncharged molecule as the method counts them.
// Refused: a charge that leaves no electron, a negative uhf, a uhf whose
// parity differs from the electron count's or that exceeds it, a negative
// charge that adds more electrons than the method's n_orbitals hold, and a
// uhf that puts more electrons of one spin there.
std::expected<ElectronCount, std::string> count_electrons(uint64_t neutral, const ChargeSpin& state,
                                                          uint64_t n_orbitals);

// The same for a method that fills closed shells only: an odd count or a
// uhf above 0 is refused with a message saying how to ask for an ion, and
// that a radical needs gfn2_calculate or gfn1_calculate.
std::expected<uint64_t, std::string> closed_shell_electrons(uint64_t neutral, const ChargeSpin& state,
                                                            uint64_t n_orbitals, std::string_view method);

}  // namespace tessanor::qm::wavefunction
