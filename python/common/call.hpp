#pragma once
// The calling convention of every module function: fast-call with keywords,
// all parameters positional-or-keyword, arguments collected by one set of
// rules and converted in parameter order. A function is declared by its text
// signature, from which the parameter names and the required count are read:
//
//   constexpr char kEmbed[] = "embed(smiles, seed=42)";
//   PyObject* embed(Call& call) {
//     auto smiles = call.get<std::string>(0);
//     auto seed = call.get_or<uint64_t>(1, 42);
//     ...
//   }
//   add_function(module, function<kEmbed, embed>());
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/platform/interrupt.hpp"
#include "common/convert.hpp"
#include "common/errors.hpp"

namespace tessanor::python {

// Parameters of one function, read from its text signature.
struct ParamList {
  std::string display;  // "name()"
  std::vector<std::string> names;
  size_t required = 0;
  // The names as interned strings (nullptr where one could not be made): a
  // keyword spelled in the caller's source is the same interned object, so
  // it is found by identity before any text is compared.
  std::vector<PyObject*> interned;
};

// Called with the interpreter's lock held; the interned names live as long as
// the process.
ParamList parse_signature(std::string_view signature);

// Most parameters any function has; collection uses a fixed slot array.
inline constexpr size_t kMaxParams = 24;

// Replaces a pending TypeError by "argument '{name}': {message}" (cause kept);
// errors of any other type are left as they are.
void prefix_type_error(const std::string& name);

class Call {
 public:
  // Collects the arguments into slots; a collection failure raises TypeError.
  Call(const ParamList& params, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);

  // The argument of parameter i, or nullptr when it was not passed.
  PyObject* raw(size_t i) const { return slots_[i]; }
  bool given(size_t i) const { return slots_[i] != nullptr; }
  const std::string& name(size_t i) const { return params_.names[i]; }

  template <class T>
  T get(size_t i) const {
    return convert<T>(i, slots_[i]);
  }
  template <class T>
  T get_or(size_t i, T fallback) const {
    if (slots_[i] == nullptr) return fallback;
    return convert<T>(i, slots_[i]);
  }
  // An optional parameter: absent or None gives nullopt.
  template <class T>
  std::optional<T> get_optional(size_t i) const {
    if (slots_[i] == nullptr) return std::nullopt;
    return convert<std::optional<T>>(i, slots_[i]);
  }
  // An instance of a result class, read in place for the duration of the call.
  template <class R>
  const R& get_instance(size_t i) const;

 private:
  template <class T>
  T convert(size_t i, PyObject* o) const {
    try {
      return from_python<T>(o);
    } catch (const ErrorAlreadySet&) {
      prefix_type_error(params_.names[i]);
      throw;
    } catch (const PyError& e) {
      if (e.type == PyExc_TypeError) throw PyError{PyExc_TypeError, "argument '" + params_.names[i] + "': " + e.message};
      throw;
    }
  }

  const ParamList& params_;
  PyObject* slots_[kMaxParams] = {};
};

using Body = PyObject* (*)(Call&);

// Once, at import: what the calls below need before several threads may run
// them at once.
void prepare_calls();

// Runs a body inside the call bracket: failures become exceptions, and long
// core loops can be stopped by a pending signal (see poll_signals). Each call
// has its own stop flag, so a stopped call leaves nothing raised behind it.
// A signal that came after the last poll still ends the call (see
// stopped_at_return).
template <class F>
PyObject* bracket(F&& f) noexcept {
  try {
    tessanor::base::platform::StopFlag stop;
    tessanor::base::platform::InterruptScope interrupts(&stop, &poll_signals);
    PyObject* result = f();
    if (result != nullptr && stopped_at_return(stop)) {
      Py_DECREF(result);
      return nullptr;
    }
    return result;
  } catch (...) {
    raise_current_exception();
    return nullptr;
  }
}

// The interpreter's lock is released for the lifetime of the scope, and the
// call's interrupt poll is replaced by one that takes the lock back at most
// every few milliseconds to run the signal handlers and deliver an exception
// another thread raised in this one (PyThreadState_SetAsyncExc): the way to
// stop a call made from a thread that is not the main thread, which never
// sees signals. Only the thread that entered the call polls; pool tasks read
// the call's stop flag.
class GilReleased {
 public:
  GilReleased();
  ~GilReleased();
  GilReleased(const GilReleased&) = delete;
  GilReleased& operator=(const GilReleased&) = delete;

  struct State {
    PyThreadState* thread = nullptr;
    int64_t next_poll_ns = 0;  // monotonic clock
  };

 private:
  tessanor::base::platform::StopFlag own_stop_;  // used only outside a call bracket
  tessanor::base::platform::InterruptScope interrupts_;
  State state_;
  State* outer_;
};

// Writes `text` to Python's sys.stderr (so a notebook or a redirected stream
// shows it), taking the interpreter's lock back for the write when the calling
// thread runs inside `without_gil`. Writes nothing once the interpreter is on
// its way out; raises nothing.
void write_stderr(std::string_view text) noexcept;

// Runs `work` without the interpreter's lock, so that other Python threads run
// meanwhile. `work` is core code: it reads only native values (converted
// arguments, records held by argument objects, which the caller keeps alive)
// and never touches a Python object. Results do not change.
template <class F>
std::invoke_result_t<F&> without_gil(F&& work) {
  GilReleased released;
  return work();
}

template <const char* Sig, Body B>
PyObject* stub(PyObject* /*module*/, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return bracket([&]() -> PyObject* {
    static const ParamList params = parse_signature(Sig);
    Call call(params, args, nargs, kwnames);
    return B(call);
  });
}

// A persistent method-definition record for a module function: its doc is the
// signature line, "\n--\n\n" and the docstring.
PyMethodDef* make_method_def(const char* signature, PyCFunction entry, int flags, const char* docstring);

template <const char* Sig, Body B>
PyMethodDef* function(const char* docstring = "") {
  return make_method_def(Sig, reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&stub<Sig, B>)),
                         METH_FASTCALL | METH_KEYWORDS, docstring);
}

}  // namespace tessanor::python
