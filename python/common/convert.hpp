#pragma once
// Conversions between Python objects and owned native values, with the
// module's exact refusal texts. `from_python<T>` reads an argument;
// `to_python` builds a new object from a record field.
#include <array>
#include <concepts>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/errors.hpp"

namespace tessanor::python {

// Marks a parameter converted as a dictionary: a borrowed reference valid for
// the call.
struct Dict {
  PyObject* object;
};

// "'{type}' object cannot be converted to '{target}'"
[[noreturn]] void throw_cannot_convert(PyObject* o, const char* target);
[[noreturn]] void throw_out_of_range();

template <class T>
struct FromPython;

template <class T>
T from_python(PyObject* o) {
  return FromPython<T>::convert(o);
}

// A converter may offer `static bool fast(PyObject*, T&)`: the value of the
// common exact types (float, int, tuple of them), read without running Python
// code and without raising. False leaves the object to `convert`, which gives
// the same value for what `fast` skips, or the refusal with its text. The
// containers try it per item first, which is most of their time.
template <class T>
concept HasFast = requires(PyObject* o, T& v) {
  { FromPython<T>::fast(o, v) } -> std::same_as<bool>;
};

// An exact int in the range of long long, without an error either way. One
// digit (below 2^30), the usual index or count, is read in place.
inline bool exact_small_int(PyObject* o, long long& v) {
  if (!PyLong_CheckExact(o)) return false;
#if PY_VERSION_HEX >= 0x030C0000
  if (PyUnstable_Long_IsCompact(reinterpret_cast<PyLongObject*>(o))) {
    v = static_cast<long long>(PyUnstable_Long_CompactValue(reinterpret_cast<PyLongObject*>(o)));
    return true;
  }
#else
  const Py_ssize_t digits = Py_SIZE(o);
  if (digits >= -1 && digits <= 1) {
    const auto d = static_cast<long long>(reinterpret_cast<PyLongObject*>(o)->ob_digit[0]);
    v = digits == 0 ? 0 : (digits < 0 ? -d : d);
    return true;
  }
#endif
  int overflow = 0;
  v = PyLong_AsLongLongAndOverflow(o, &overflow);
  return overflow == 0;
}

template <>
struct FromPython<double> {
  // A float subclass (numpy.float64) is read as PyFloat_AsDouble reads it:
  // its stored value, without calling __float__. Integers up to 2^53 are
  // exact as doubles, as PyLong_AsDouble gives them.
  static bool fast(PyObject* o, double& v) {
    if (PyFloat_Check(o)) {
      v = PyFloat_AS_DOUBLE(o);
      return true;
    }
    long long i = 0;
    if (exact_small_int(o, i) && i >= -(1LL << 53) && i <= (1LL << 53)) {
      v = static_cast<double>(i);
      return true;
    }
    return false;
  }
  static double convert(PyObject* o) {
    if (PyFloat_CheckExact(o)) return PyFloat_AS_DOUBLE(o);
    const double v = PyFloat_AsDouble(o);
    if (v == -1.0 && PyErr_Occurred()) throw ErrorAlreadySet{};
    return v;
  }
};

template <>
struct FromPython<float> {
  static float convert(PyObject* o) { return static_cast<float>(FromPython<double>::convert(o)); }
};

template <>
struct FromPython<bool> {
  static bool fast(PyObject* o, bool& v) {
    if (o != Py_True && o != Py_False) return false;
    v = o == Py_True;
    return true;
  }
  static bool convert(PyObject* o);
};

template <>
struct FromPython<std::string> {
  static std::string convert(PyObject* o);
};

template <>
struct FromPython<Dict> {
  static Dict convert(PyObject* o) {
    if (!PyDict_Check(o)) throw_cannot_convert(o, "PyDict");
    return Dict{o};
  }
};

// A bool is an int to Python, but True given for a charge, a count or an
// index is a slip, not the number 1: refused as the wrong type.
inline void refuse_bool(PyObject* o) {
  if (PyBool_Check(o)) throw PyError{PyExc_TypeError, "expected an int, got a bool"};
}

// Unsigned 64-bit integer: seeds, counts, indices; the interpreter's own
// TypeError/OverflowError texts pass through.
template <>
struct FromPython<uint64_t> {
  static bool fast(PyObject* o, uint64_t& v) {
    long long i = 0;
    if (!exact_small_int(o, i) || i < 0) return false;
    v = static_cast<uint64_t>(i);
    return true;
  }
  static uint64_t convert(PyObject* o) {
    refuse_bool(o);
    if (PyLong_CheckExact(o)) {
      const unsigned long long v = PyLong_AsUnsignedLongLong(o);
      if (v == static_cast<unsigned long long>(-1) && PyErr_Occurred()) throw ErrorAlreadySet{};
      return v;
    }
    Ref idx(check(PyNumber_Index(o)));
    const unsigned long long v = PyLong_AsUnsignedLongLong(idx.get());
    if (v == static_cast<unsigned long long>(-1) && PyErr_Occurred()) throw ErrorAlreadySet{};
    return v;
  }
};

// Small and signed fixed-width integers: a value outside the field's range is
// an OverflowError with the module's own text.
template <class I>
  requires(std::is_integral_v<I> && !std::is_same_v<I, bool> && !std::is_same_v<I, uint64_t>)
struct FromPython<I> {
  static bool in_range(long long v) {
    return v >= static_cast<long long>(std::numeric_limits<I>::min()) &&
           !(v > 0 && static_cast<unsigned long long>(v) > static_cast<unsigned long long>(std::numeric_limits<I>::max()));
  }
  static bool fast(PyObject* o, I& v) {
    long long i = 0;
    if (!exact_small_int(o, i) || !in_range(i)) return false;
    v = static_cast<I>(i);
    return true;
  }
  static I convert(PyObject* o) {
    if (I v{}; fast(o, v)) return v;
    refuse_bool(o);
    Ref idx(check(PyNumber_Index(o)));
    int overflow = 0;
    const long long v = PyLong_AsLongLongAndOverflow(idx.get(), &overflow);
    if (v == -1 && PyErr_Occurred()) throw ErrorAlreadySet{};
    if (overflow != 0 || !in_range(v)) throw_out_of_range();
    return static_cast<I>(v);
  }
};

template <class T>
struct FromPython<std::optional<T>> {
  static bool fast(PyObject* o, std::optional<T>& v)
    requires HasFast<T>
  {
    if (o == Py_None) {
      v.reset();
      return true;
    }
    T item{};
    if (!FromPython<T>::fast(o, item)) return false;
    v = std::move(item);
    return true;
  }
  static std::optional<T> convert(PyObject* o) {
    if (o == Py_None) return std::nullopt;
    return FromPython<T>::convert(o);
  }
};

// The values of a one-dimensional numpy.ndarray of native float64 (any
// stride), read from its buffer: the values its items would give, without a
// scalar object per item. False, with nothing raised, for anything else,
// subclasses included (a masked array's items are not its buffer's values).
bool read_float64_array(PyObject* o, std::vector<double>& out);

// Lists: any sequence except str, items by iteration.
template <class T>
struct FromPython<std::vector<T>> {
  static T item(PyObject* o) {
    if constexpr (HasFast<T>) {
      T v{};
      if (FromPython<T>::fast(o, v)) return v;
    }
    return FromPython<T>::convert(o);
  }
  static std::vector<T> convert(PyObject* o) {
    std::vector<T> out;
    if (PyList_CheckExact(o) || PyTuple_CheckExact(o)) {
      // Fast reads run no Python code, so the list cannot change under them:
      // they fill the vector at the list's length up to the first item they
      // cannot read.
      Py_ssize_t i = 0;
      if constexpr (HasFast<T>) {
        const Py_ssize_t n = PySequence_Fast_GET_SIZE(o);
        out.resize(static_cast<size_t>(n));
        for (; i < n; ++i) {
          T v{};
          if (!FromPython<T>::fast(PySequence_Fast_GET_ITEM(o, i), v)) break;
          out[static_cast<size_t>(i)] = std::move(v);
        }
        if (i == n) return out;
        out.resize(static_cast<size_t>(i));
      } else {
        out.reserve(static_cast<size_t>(PySequence_Fast_GET_SIZE(o)));
      }
      // The rest one item at a time: a conversion that runs Python code may
      // change the list, so the size is re-read each step and the item held.
      for (; i < PySequence_Fast_GET_SIZE(o); ++i) {
        PyObject* raw = PySequence_Fast_GET_ITEM(o, i);
        Ref hold(Py_NewRef(raw));
        out.push_back(item(raw));
      }
      return out;
    }
    if constexpr (std::is_same_v<T, double>) {
      if (read_float64_array(o, out)) return out;
    }
    if (PyUnicode_Check(o)) throw PyError{PyExc_TypeError, "Can't extract `str` to `Vec`"};
    if (!PySequence_Check(o)) throw_cannot_convert(o, "Sequence");
    Ref it(check(PyObject_GetIter(o)));
    while (PyObject* raw = PyIter_Next(it.get())) {
      Ref held(raw);
      out.push_back(item(raw));
    }
    if (PyErr_Occurred()) throw ErrorAlreadySet{};
    return out;
  }
};

// Flat Cartesian coordinates in ångström, [x0, y0, z0, x1, ...]: read as a
// float list. RDKit and ASE hand out positions as an (N, 3) array, and a list
// of triples is as natural to write; the float list refuses both with the
// text of whichever item failed, which does not tell the caller what to pass.
// A nested argument is refused with a text that does.
struct Coords {
  std::vector<double> values;
};

// With a TypeError pending from reading `o` as a float list: when `o` is
// nested, replaces that error by the coordinate text (throws PyError);
// otherwise leaves it as it is.
void refuse_nested_coords(PyObject* o);

template <>
struct FromPython<Coords> {
  static Coords convert(PyObject* o) {
    try {
      return {FromPython<std::vector<double>>::convert(o)};
    } catch (const ErrorAlreadySet&) {
      refuse_nested_coords(o);
      throw;
    }
  }
};

// Fixed-length float sequence: any sequence of exactly N items, by index.
template <size_t N>
struct FromPython<std::array<double, N>> {
  static std::array<double, N> convert(PyObject* o) {
    if ((PyList_CheckExact(o) || PyTuple_CheckExact(o)) && PySequence_Fast_GET_SIZE(o) == static_cast<Py_ssize_t>(N)) {
      std::array<double, N> out{};
      size_t i = 0;
      while (i < N && FromPython<double>::fast(PySequence_Fast_GET_ITEM(o, static_cast<Py_ssize_t>(i)), out[i])) ++i;
      if (i == N) return out;
    }
    if (!PySequence_Check(o)) throw_cannot_convert(o, "Sequence");
    const Py_ssize_t n = PySequence_Size(o);
    if (n < 0) throw ErrorAlreadySet{};
    if (static_cast<size_t>(n) != N)
      throw PyError{PyExc_ValueError, "expected a sequence of length " + std::to_string(N) + " (got " +
                                          std::to_string(n) + ")"};
    std::array<double, N> out{};
    for (size_t i = 0; i < N; ++i) {
      Ref item(check(PySequence_GetItem(o, static_cast<Py_ssize_t>(i))));
      out[i] = FromPython<double>::convert(item.get());
    }
    return out;
  }
};

// Fixed-arity tuple.
template <class... Ts>
struct FromPython<std::tuple<Ts...>> {
  static bool fast(PyObject* o, std::tuple<Ts...>& v)
    requires(HasFast<Ts> && ...)
  {
    if (!PyTuple_CheckExact(o) || PyTuple_GET_SIZE(o) != static_cast<Py_ssize_t>(sizeof...(Ts))) return false;
    return [&]<size_t... I>(std::index_sequence<I...>) {
      return (FromPython<Ts>::fast(PyTuple_GET_ITEM(o, I), std::get<I>(v)) && ...);
    }(std::index_sequence_for<Ts...>{});
  }
  static std::tuple<Ts...> convert(PyObject* o) {
    if (!PyTuple_Check(o)) throw_cannot_convert(o, "PyTuple");
    constexpr Py_ssize_t n = sizeof...(Ts);
    if (PyTuple_GET_SIZE(o) != n)
      throw PyError{PyExc_ValueError, "expected tuple of length " + std::to_string(n) +
                                          ", but got tuple of length " + std::to_string(PyTuple_GET_SIZE(o))};
    return [&]<size_t... I>(std::index_sequence<I...>) {
      return std::tuple<Ts...>{FromPython<Ts>::convert(PyTuple_GET_ITEM(o, I))...};
    }(std::index_sequence_for<Ts...>{});
  }
};

// ---------------------------------------------------------------------------
// Native values into new Python objects.

// Nested result records are found through the ADL hook `describe` (see
// result_class.hpp); the declaration here lets to_python recurse into them.
template <class R>
concept ResultRecord = requires(const R* r) { describe(r); };

template <class R>
  requires ResultRecord<R>
PyObject* wrap_copy(const R& record);

inline PyObject* to_python(double v) { return check(PyFloat_FromDouble(v)); }
inline PyObject* to_python(float v) { return check(PyFloat_FromDouble(static_cast<double>(v))); }
inline PyObject* to_python(bool v) { return Py_NewRef(v ? Py_True : Py_False); }
inline PyObject* to_python(const std::string& v) {
  return check(PyUnicode_FromStringAndSize(v.data(), static_cast<Py_ssize_t>(v.size())));
}
template <class I>
  requires(std::is_integral_v<I> && !std::is_same_v<I, bool>)
PyObject* to_python(I v) {
  if constexpr (std::is_signed_v<I>)
    return check(PyLong_FromLongLong(static_cast<long long>(v)));
  else
    return check(PyLong_FromUnsignedLongLong(static_cast<unsigned long long>(v)));
}

template <class T>
PyObject* to_python(const std::optional<T>& v);
template <class T>
PyObject* to_python(const std::vector<T>& v);
template <class T, size_t N>
PyObject* to_python(const std::array<T, N>& v);
template <class... Ts>
PyObject* to_python(const std::tuple<Ts...>& v);
template <class A, class B>
PyObject* to_python(const std::pair<A, B>& v);
template <class V>
PyObject* to_python(const std::map<std::string, V>& v);
template <class V>
PyObject* to_python(const std::unordered_map<std::string, V>& v);
template <class R>
  requires ResultRecord<R>
PyObject* to_python(const R& r) {
  return wrap_copy(r);
}

template <class T>
PyObject* to_python(const std::optional<T>& v) {
  if (!v) return Py_NewRef(Py_None);
  return to_python(*v);
}

// A list created at its final length and filled in place.
template <class T>
PyObject* to_python(const std::vector<T>& v) {
  Ref list(check(PyList_New(static_cast<Py_ssize_t>(v.size()))));
  for (size_t i = 0; i < v.size(); ++i) {
    if constexpr (std::is_same_v<T, bool>)
      PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), to_python(static_cast<bool>(v[i])));
    else
      PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), to_python(v[i]));
  }
  return list.release();
}

// Fixed arrays are lists (a 3-vector attribute); tuples are std::tuple/pair.
template <class T, size_t N>
PyObject* to_python(const std::array<T, N>& v) {
  Ref list(check(PyList_New(static_cast<Py_ssize_t>(N))));
  for (size_t i = 0; i < N; ++i) PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), to_python(v[i]));
  return list.release();
}

template <class... Ts>
PyObject* to_python(const std::tuple<Ts...>& v) {
  Ref tup(check(PyTuple_New(sizeof...(Ts))));
  [&]<size_t... I>(std::index_sequence<I...>) {
    (PyTuple_SET_ITEM(tup.get(), I, to_python(std::get<I>(v))), ...);
  }(std::index_sequence_for<Ts...>{});
  return tup.release();
}

template <class A, class B>
PyObject* to_python(const std::pair<A, B>& v) {
  Ref tup(check(PyTuple_New(2)));
  PyTuple_SET_ITEM(tup.get(), 0, to_python(v.first));
  PyTuple_SET_ITEM(tup.get(), 1, to_python(v.second));
  return tup.release();
}

template <class Map>
PyObject* map_to_dict(const Map& m) {
  Ref dict(check(PyDict_New()));
  for (const auto& [k, val] : m) {
    Ref key(to_python(k));
    Ref value(to_python(val));
    check_status(PyDict_SetItem(dict.get(), key.get(), value.get()));
  }
  return dict.release();
}
template <class V>
PyObject* to_python(const std::map<std::string, V>& v) {
  return map_to_dict(v);
}
template <class V>
PyObject* to_python(const std::unordered_map<std::string, V>& v) {
  return map_to_dict(v);
}

}  // namespace tessanor::python
