#pragma once
// Failure mapping of the bindings. A body reports failures by throwing:
//  - PyError: an exception type and its message, raised when the call ends;
//  - ErrorAlreadySet: the interpreter's error indicator is already set;
// anything else escaping a body is an internal failure and becomes the panic
// exception (std::bad_alloc becomes MemoryError). Only the call bracket in
// call.hpp catches them.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <expected>
#include <string>
#include <utility>

#include "base/platform/interrupt.hpp"

namespace tessanor::python {

struct PyError {
  PyObject* type;
  std::string message;
};

struct ErrorAlreadySet {};

inline PyError value_error(std::string m) { return {PyExc_ValueError, std::move(m)}; }
inline PyError runtime_error(std::string m) { return {PyExc_RuntimeError, std::move(m)}; }
inline PyError type_error(std::string m) { return {PyExc_TypeError, std::move(m)}; }

// The value of a fallible core call, or its message raised as `type`
// (RuntimeError unless the family maps it otherwise).
template <class T>
T unwrap(std::expected<T, std::string>&& r, PyObject* type = PyExc_RuntimeError) {
  if (!r) throw PyError{type, std::move(r.error())};
  return std::move(*r);
}
inline void unwrap(std::expected<void, std::string>&& r, PyObject* type = PyExc_RuntimeError) {
  if (!r) throw PyError{type, std::move(r.error())};
}

// A new reference from the C API, or ErrorAlreadySet when it is NULL.
inline PyObject* check(PyObject* o) {
  if (o == nullptr) throw ErrorAlreadySet{};
  return o;
}
inline void check_status(int status) {
  if (status < 0) throw ErrorAlreadySet{};
}

// The panic exception type: derived from BaseException so that `except
// Exception` handlers do not swallow internal failures.
PyObject* panic_exception_type();

// The interrupt poll of every call: runs the interpreter's signal handlers on
// the calling thread; true when one raised (KeyboardInterrupt for Ctrl-C).
// Bindings that loop themselves call `check_signals()` between items.
bool poll_signals();
void check_signals();

// Called as a call returns a result: true, with the exception set, when the
// call's flag was raised or a signal handler raises now. Without it a signal
// that came after the last poll surfaces wherever the interpreter next checks
// (or never, when the caller's code reaches no such check), after the result
// was handed back as if nothing had happened; and a flag raised on the way
// out would leave its exception pending beside a result.
bool stopped_at_return(const tessanor::base::platform::StopFlag& stop) noexcept;

// Sets the error indicator for an exception caught by a call bracket.
void raise_current_exception() noexcept;

// Owned reference that releases itself.
class Ref {
 public:
  Ref() = default;
  explicit Ref(PyObject* o) : o_(o) {}
  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;
  Ref(Ref&& r) noexcept : o_(std::exchange(r.o_, nullptr)) {}
  Ref& operator=(Ref&& r) noexcept {
    std::swap(o_, r.o_);
    return *this;
  }
  ~Ref() { Py_XDECREF(o_); }
  PyObject* get() const { return o_; }
  PyObject* release() { return std::exchange(o_, nullptr); }
  explicit operator bool() const { return o_ != nullptr; }

 private:
  PyObject* o_ = nullptr;
};

}  // namespace tessanor::python
