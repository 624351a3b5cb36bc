#pragma once
// The `charge` and `uhf` arguments of the electronic-structure calls, and the
// mapping of the core's charge and spin refusals to ValueError.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <utility>

#include "common/call.hpp"
#include "common/errors.hpp"
#include "qm/wavefunction/electron_count.hpp"

namespace tessanor::python {

namespace detail {
// An int argument as int64. An int beyond 64 bits is no charge or spin any
// molecule has: ValueError, not the converter's OverflowError.
inline std::optional<int64_t> read_int64(const Call& c, size_t i) {
  try {
    return c.get_optional<int64_t>(i);
  } catch (const PyError& e) {
    if (e.type == PyExc_OverflowError) throw value_error(c.name(i) + " must fit in 64 bits");
    throw;
  }
}
}  // namespace detail

// charge (int, default 0; None is refused as not an int).
inline int64_t charge_arg(const Call& c, size_t i) {
  if (!c.given(i)) return 0;
  const auto charge = detail::read_int64(c, i);
  if (!charge) throw type_error("argument '" + c.name(i) + "': expected an int, got None");
  return *charge;
}

// charge at `charge_index` and uhf (int or None, default None: 0 for an even
// electron count, 1 for an odd one) right after it.
inline qm::wavefunction::ChargeSpin charge_spin_args(const Call& c, size_t charge_index) {
  return {charge_arg(c, charge_index), detail::read_int64(c, charge_index + 1)};
}

// The core's refusals of a charge or uhf open with the argument's name; they
// are the caller's values (ValueError). Any other failure is RuntimeError.
template <class T>
T unwrap_electronic(std::expected<T, std::string>&& r) {
  if (!r) {
    const std::string& m = r.error();
    // MMFF94's refusals (an atom it cannot type, two atoms at one place) are
    // about the arguments too.
    const bool argument = m.starts_with("charge ") || m.starts_with("uhf ") || m.starts_with("mmff94: ") ||
                          m.starts_with("coincident atoms ");
    throw PyError{argument ? PyExc_ValueError : PyExc_RuntimeError, std::move(r.error())};
  }
  return std::move(*r);
}

}  // namespace tessanor::python
