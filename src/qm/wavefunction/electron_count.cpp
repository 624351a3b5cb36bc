// Electron counts from charge and spin, checked once for every method.
#include "qm/wavefunction/electron_count.hpp"

#include <fmt/format.h>

namespace tessanor::qm::wavefunction {

std::expected<ElectronCount, std::string> count_electrons(uint64_t neutral, const ChargeSpin& state,
                                                          uint64_t n_orbitals) {
  // neutral is at most 118 electrons per atom of an in-memory molecule and
  // |charge| < 2^63, so the difference is formed without overflow in 128 bits.
  const __int128 n = static_cast<__int128>(neutral) - state.charge;
  if (n < 1)
    return std::unexpected(fmt::format("charge {} leaves {} electrons; it must be below {} (the neutral molecule's "
                                       "electron count)",
                                       state.charge, static_cast<int64_t>(n), neutral));
  // Only extra electrons are the charge's doing; a neutral count the basis
  // cannot hold is the method's own refusal.
  if (state.charge < 0 && n > static_cast<__int128>(2) * n_orbitals)
    return std::unexpected(fmt::format("charge {} puts {} electrons into {} orbitals, which hold at most {}",
                                       state.charge, static_cast<int64_t>(n), n_orbitals, 2 * n_orbitals));
  const auto electrons = static_cast<uint64_t>(n);
  const uint64_t odd = electrons % 2;
  if (!state.uhf) return ElectronCount{electrons, odd};
  const int64_t uhf = *state.uhf;
  if (uhf < 0) return std::unexpected(fmt::format("uhf must be >= 0 (unpaired electrons), got {}", uhf));
  if (static_cast<uint64_t>(uhf) > electrons)
    return std::unexpected(
        fmt::format("uhf {} exceeds the {} electrons left by charge {}", uhf, electrons, state.charge));
  if (static_cast<uint64_t>(uhf) % 2 != odd)
    return std::unexpected(fmt::format("uhf {} does not match the {} electrons left by charge {}: an {} count "
                                       "takes an {} uhf",
                                       uhf, electrons, state.charge, odd ? "odd" : "even", odd ? "odd" : "even"));
  const ElectronCount count{electrons, static_cast<uint64_t>(uhf)};
  if (count.alpha() > n_orbitals)
    return std::unexpected(fmt::format("uhf {} puts {} electrons of one spin into {} orbitals", uhf, count.alpha(),
                                       n_orbitals));
  return count;
}

std::expected<uint64_t, std::string> closed_shell_electrons(uint64_t neutral, const ChargeSpin& state,
                                                            uint64_t n_orbitals, std::string_view method) {
  auto count = count_electrons(neutral, state, n_orbitals);
  if (!count) return std::unexpected(count.error());
  if (count->unpaired == 0) return count->electrons;
  // Messages open with the argument's name: the bindings raise them as ValueError.
  if (!state.uhf)
    return std::unexpected(fmt::format(
        "charge {} leaves {} electrons, and {} needs an even number of electrons: pass charge={} or charge={} for "
        "an ion with paired electrons; a radical (uhf=1) needs gfn2_calculate or gfn1_calculate",
        state.charge, count->electrons, method, state.charge + 1, state.charge - 1));
  return std::unexpected(fmt::format("uhf {} asks for an open shell (charge {}), and {} fills closed shells only: "
                                     "pass uhf=0 or leave it out; an open shell needs gfn2_calculate or "
                                     "gfn1_calculate",
                                     count->unpaired, state.charge, method));
}

}  // namespace tessanor::qm::wavefunction
