// Shared machinery of the bindings: argument collection, conversion texts,
// failure mapping, result-class types and registration.
#include <cstdio>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <deque>
#include <exception>
#include <mutex>
#include <new>
#include <thread>

#include <unistd.h>

#include <fmt/format.h>

#include "base/platform/checked.hpp"
#include "base/platform/linalg.hpp"
#include "common/call.hpp"
#include "common/convert.hpp"
#include "common/errors.hpp"
#include "common/module.hpp"
#include "common/result_class.hpp"

namespace tessanor::python {

// ---------------------------------------------------------------------------
// Failure mapping

PyObject* panic_exception_type() {
  static PyObject* type = PyErr_NewExceptionWithDoc(
      "tessanor.PanicException",
      "Raised when a call meets an internal failure of the library (a broken invariant), not a problem with "
      "its input. The interpreter keeps running; the call left no partial result.",
      PyExc_BaseException, nullptr);
  return type;
}

namespace {

void raise_panic(const char* message) {
  // The report goes to standard error before the exception, as a crash report would.
  std::fprintf(stderr, "tessanor: internal failure: %s\n", message);
  std::fflush(stderr);
  PyObject* type = panic_exception_type();
  if (type == nullptr) return;  // the type could not be created; that error stays set
  PyErr_SetString(type, message);
}

}  // namespace

bool poll_signals() { return PyErr_CheckSignals() != 0; }

void check_signals() {
  if (poll_signals()) throw ErrorAlreadySet{};
}

bool stopped_at_return(const tessanor::base::platform::StopFlag& stop) noexcept {
  if (stop.requested()) {
    // The poll that raised the flag left its handler's exception pending.
    if (PyErr_Occurred() == nullptr) PyErr_SetNone(PyExc_KeyboardInterrupt);
    return true;
  }
  return poll_signals();
}

void raise_current_exception() noexcept {
  try {
    throw;
  } catch (const tessanor::base::platform::Interrupted&) {
    // The poll left the handler's exception pending; a stop requested by
    // other means still surfaces as KeyboardInterrupt.
    if (!PyErr_Occurred()) PyErr_SetNone(PyExc_KeyboardInterrupt);
  } catch (const ErrorAlreadySet&) {
    if (!PyErr_Occurred()) raise_panic("an error was reported without an exception");
  } catch (const PyError& e) {
    // Sized, not C-string: a message may name a NUL byte of the input.
    if (PyObject* text = PyUnicode_FromStringAndSize(e.message.data(), static_cast<Py_ssize_t>(e.message.size()))) {
      PyErr_SetObject(e.type, text);
      Py_DECREF(text);
    }
  } catch (const tessanor::base::platform::TooLarge& e) {
    PyErr_SetString(PyExc_MemoryError, e.what());
  } catch (const std::bad_alloc&) {
    // The allocator does not say what was asked; say at least what happened.
    PyErr_SetString(PyExc_MemoryError, "out of memory: an allocation failed");
  } catch (const std::exception& e) {
    raise_panic(e.what());
  } catch (...) {
    raise_panic("unknown internal failure");
  }
}

// ---------------------------------------------------------------------------
// Calls without the interpreter's lock

namespace {

// Short enough for a stop well inside half a second, long enough that taking
// the lock back costs nothing measurable and other threads are not held up.
constexpr int64_t kPollIntervalNs = 20'000'000;

thread_local GilReleased::State* tls_released = nullptr;

// A Python function that does nothing: calling it lets the interpreter deliver
// what is pending for this thread (an asynchronous exception).
PyObject* no_op = nullptr;

// The coarse clock: a few milliseconds of resolution are plenty for the
// slices above, and reading it costs a fraction of the precise clock, which
// matters because loops check for a stop many thousand times a second.
int64_t steady_ns() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &t);
  return int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec;
}

bool exception_delivered() {
  if (no_op == nullptr) return false;
  Ref result(PyObject_CallNoArgs(no_op));
  return !result;
}

// Once the interpreter is shutting down, a thread that asks for the lock is
// ended inside the request (pthread_exit), which C++ frames cannot survive,
// and after it the process runs the static destructors of the libraries the
// core uses (the task pool's among them). So the exit, before it begins:
// - bars taking the lock back from inside a call, and waits until no thread
//   is between registering to retake it and putting it down again (checking
//   the interpreter's own "finalizing" flag instead would leave a window
//   between the check and the request);
// - stops every call still running without the lock (daemon threads) and
//   waits until each has unwound to its end, where its thread waits for the
//   process to end instead of asking for the lock, so no core code runs while
//   the destructors do. A call that cannot stop within kExitWait (one long
//   eigen-solve) is not waited for.
constexpr auto kExitWait = std::chrono::seconds(10);
std::mutex exit_mutex;
std::condition_variable exit_progress;
std::atomic<bool> exit_requested{false};  // read by every stop check
bool exiting = false;                     // guarded by exit_mutex
int retaking = 0;                         // guarded by exit_mutex
int in_calls = 0;                         // guarded: threads inside an outermost released scope
int parked = 0;                           // guarded: of those, the ones waiting for the end
std::thread::id exiting_thread;           // guarded: the thread running the exit

// False once the interpreter is on its way out, unless this thread is the one
// ending it (which may always hold the lock); otherwise the thread counts as
// retaking until `retake_done`.
bool may_retake() {
  std::lock_guard lock(exit_mutex);
  if (exiting) return std::this_thread::get_id() == exiting_thread;
  ++retaking;
  return true;
}

void retake_done() {
  {
    std::lock_guard lock(exit_mutex);
    if (std::this_thread::get_id() == exiting_thread) return;  // never counted
    --retaking;
  }
  exit_progress.notify_all();
}

[[noreturn]] void wait_for_exit() {
  {
    std::lock_guard lock(exit_mutex);
    ++parked;
  }
  exit_progress.notify_all();
  for (;;) pause();
}

// Registered with `atexit`, whose functions run while the interpreter is whole
// and before it starts ending threads that ask for the lock.
PyObject* stop_calls_for_exit(PyObject* /*self*/, PyObject* /*unused*/) {
  {
    std::lock_guard lock(exit_mutex);
    exiting = true;
    exiting_thread = std::this_thread::get_id();
  }
  exit_requested.store(true, std::memory_order_release);
  // Without the lock, so that the threads counted can take it, finish their
  // poll and put it down again.
  PyThreadState* self = PyEval_SaveThread();
  {
    std::unique_lock lock(exit_mutex);
    exit_progress.wait_for(lock, kExitWait, [] { return retaking == 0 && in_calls == parked; });
    exit_progress.wait(lock, [] { return retaking == 0; });
  }
  PyEval_RestoreThread(self);
  Py_RETURN_NONE;
}

PyMethodDef stop_calls_for_exit_def{"_stop_calls_for_exit", stop_calls_for_exit, METH_NOARGS, nullptr};

bool poll_released() {
  GilReleased::State* state = tls_released;
  if (state == nullptr) return false;
  if (exit_requested.load(std::memory_order_acquire) && std::this_thread::get_id() != exiting_thread) return true;
  if (steady_ns() < state->next_poll_ns) return false;
  if (!may_retake()) return true;
  PyEval_RestoreThread(state->thread);
  // The exception a handler raised stays pending on this thread's state until
  // the call ends and reports it.
  const bool stop = poll_signals() || exception_delivered();
  state->thread = PyEval_SaveThread();
  retake_done();
  state->next_poll_ns = steady_ns() + kPollIntervalNs;
  return stop;
}

}  // namespace

GilReleased::GilReleased()
    : interrupts_(tessanor::base::platform::current_stop_flag() != nullptr ? tessanor::base::platform::current_stop_flag() : &own_stop_,
                  &poll_released),
      state_{nullptr, steady_ns() + kPollIntervalNs},
      outer_(tls_released) {
  if (outer_ == nullptr) {
    std::lock_guard lock(exit_mutex);
    ++in_calls;
  }
  tls_released = &state_;
  state_.thread = PyEval_SaveThread();
}

GilReleased::~GilReleased() {
  if (!may_retake()) wait_for_exit();
  PyEval_RestoreThread(state_.thread);
  retake_done();
  tls_released = outer_;
  if (outer_ == nullptr) {
    {
      std::lock_guard lock(exit_mutex);
      --in_calls;
    }
    exit_progress.notify_all();
  }
}

void write_stderr(std::string_view text) noexcept {
  GilReleased::State* state = tls_released;
  if (state != nullptr) {
    if (!may_retake()) return;
    PyEval_RestoreThread(state->thread);
  }
  // A pending exception (a signal's, say) stays for the call to report; a
  // stream that fails to write loses the line, never the call.
  PyObject *type = nullptr, *value = nullptr, *traceback = nullptr;
  PyErr_Fetch(&type, &value, &traceback);
  PyObject* stream = PySys_GetObject("stderr");  // borrowed
  if (stream != nullptr && stream != Py_None) {
    if (PyObject* line = PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "replace")) {
      Py_XDECREF(PyObject_CallMethod(stream, "write", "O", line));
      Py_DECREF(line);
      Py_XDECREF(PyObject_CallMethod(stream, "flush", nullptr));
    }
  }
  if (PyErr_Occurred() != nullptr && !PyErr_ExceptionMatches(PyExc_Exception)) {
    // A signal's handler ran inside a stream written in Python (a notebook's):
    // its exception stays pending and stops the call, as a poll's would.
    Py_XDECREF(type);
    Py_XDECREF(value);
    Py_XDECREF(traceback);
    if (auto* stop = tessanor::base::platform::current_stop_flag()) stop->request();
  } else {
    PyErr_Clear();
    PyErr_Restore(type, value, traceback);
  }
  if (state != nullptr) {
    state->thread = PyEval_SaveThread();
    retake_done();
  }
}

void prepare_calls() {
  // Chooses the BLAS kernels (which edits the environment) before any call
  // can run on another thread.
  tessanor::base::platform::prepare_blas();
  if (no_op != nullptr) return;
  Ref globals(check(PyDict_New()));
  check_status(PyDict_SetItemString(globals.get(), "__builtins__", PyEval_GetBuiltins()));
  no_op = check(PyRun_String("lambda: None", Py_eval_input, globals.get(), globals.get()));
  Ref atexit(check(PyImport_ImportModule("atexit")));
  Ref stop(check(PyCFunction_New(&stop_calls_for_exit_def, nullptr)));
  Ref registered(check(PyObject_CallMethod(atexit.get(), "register", "O", stop.get())));
}

// ---------------------------------------------------------------------------
// Conversions

namespace {
const char* type_name(PyObject* o) { return _PyType_Name(Py_TYPE(o)); }
}  // namespace

void throw_cannot_convert(PyObject* o, const char* target) {
  throw PyError{PyExc_TypeError, fmt::format("'{}' object cannot be converted to '{}'", type_name(o), target)};
}

void throw_out_of_range() { throw PyError{PyExc_OverflowError, "out of range integral type conversion attempted"}; }

bool FromPython<bool>::convert(PyObject* o) {
  if (o == Py_True) return true;
  if (o == Py_False) return false;
  // numpy's boolean scalars are accepted through their truth conversion.
  PyTypeObject* tp = Py_TYPE(o);
  const char* name = type_name(o);
  if (std::string_view(name) == "bool_" || std::string_view(name) == "bool") {
    Ref module(PyObject_GetAttrString(reinterpret_cast<PyObject*>(tp), "__module__"));
    if (!module) PyErr_Clear();
    if (module && PyUnicode_Check(module.get()) && PyUnicode_CompareWithASCIIString(module.get(), "numpy") == 0) {
      if (tp->tp_as_number == nullptr || tp->tp_as_number->nb_bool == nullptr)
        throw PyError{PyExc_TypeError, fmt::format("object of type '{}' does not define a '__bool__' conversion", name)};
      const int truth = tp->tp_as_number->nb_bool(o);
      if (truth < 0) throw ErrorAlreadySet{};
      return truth != 0;
    }
  }
  throw_cannot_convert(o, "PyBool");
}

bool read_float64_array(PyObject* o, std::vector<double>& out) {
  // Exact type by name: the module does not import numpy.
  if (std::string_view(Py_TYPE(o)->tp_name) != "numpy.ndarray") return false;
  Py_buffer view{};
  if (PyObject_GetBuffer(o, &view, PyBUF_STRIDED_RO | PyBUF_FORMAT) != 0) {
    PyErr_Clear();  // read by iteration instead, which raises what it meets
    return false;
  }
  struct Release {
    Py_buffer* view;
    ~Release() { PyBuffer_Release(view); }
  } release{&view};
  if (view.ndim != 1 || view.itemsize != static_cast<Py_ssize_t>(sizeof(double)) || view.format == nullptr ||
      std::string_view(view.format) != "d")
    return false;
  const Py_ssize_t n = view.shape[0];
  const Py_ssize_t stride = view.strides[0];
  out.resize(static_cast<size_t>(n));
  const auto* base = static_cast<const char*>(view.buf);
  for (Py_ssize_t i = 0; i < n; ++i) std::memcpy(&out[static_cast<size_t>(i)], base + i * stride, sizeof(double));
  return true;
}

namespace {

// A type as its user writes it, with its article: "a list", "a numpy.ndarray",
// "an array.array" (a builtin type by its bare name, any other with its module).
std::string type_with_article(PyObject* o) {
  std::string name = type_name(o);
  Ref module(PyObject_GetAttrString(reinterpret_cast<PyObject*>(Py_TYPE(o)), "__module__"));
  const char* module_name = module && PyUnicode_Check(module.get()) ? PyUnicode_AsUTF8(module.get()) : nullptr;
  if (module_name == nullptr)
    PyErr_Clear();
  else if (std::string_view(module_name) != "builtins")
    name = fmt::format("{}.{}", module_name, name);
  const bool vowel = !name.empty() && std::string_view("aeiouAEIOU").find(name.front()) != std::string_view::npos;
  return (vowel ? "an " : "a ") + name;
}

// Length of a sized object, or -1 (nothing raised) when it has none.
Py_ssize_t length_or_none(PyObject* o) {
  const Py_ssize_t n = PyObject_Length(o);
  if (n < 0) PyErr_Clear();
  return n;
}

// A nested coordinate argument in the caller's terms, and how to flatten it:
// "an array of shape (3, 3)" with ".ravel()". Three rows of N ≠ 3 values are
// the x, y and z rows of N atoms, whose plain ravel would list every x first
// and be accepted in the wrong order, so they get the transpose.
struct NestedCoords {
  std::string what;
  bool xyz_rows = false;
};

// Nullopt when the first item that is not a number is no sequence either (a
// string, None), whose refusal is the float list's own. Runs only on the
// error path, so it may read the argument a second time.
std::optional<NestedCoords> nested_coords_shape(PyObject* o) {
  if (std::string_view(Py_TYPE(o)->tp_name) == "numpy.ndarray") {
    Ref shape(PyObject_GetAttrString(o, "shape"));
    if (shape && PyTuple_Check(shape.get()) && PyTuple_GET_SIZE(shape.get()) >= 2) {
      Ref text(PyObject_Repr(shape.get()));
      const char* utf8 = text ? PyUnicode_AsUTF8(text.get()) : nullptr;
      if (utf8 != nullptr) {
        const bool xyz_rows = PyTuple_GET_SIZE(shape.get()) == 2 &&
                              PyLong_AsSsize_t(PyTuple_GET_ITEM(shape.get(), 0)) == 3 &&
                              PyLong_AsSsize_t(PyTuple_GET_ITEM(shape.get(), 1)) != 3;
        PyErr_Clear();
        return NestedCoords{std::string("an array of shape ") + utf8, xyz_rows};
      }
    }
    PyErr_Clear();
  }
  Ref items(PySequence_Fast(o, ""));
  if (!items) {
    PyErr_Clear();
    return std::nullopt;
  }
  const Py_ssize_t n = PySequence_Fast_GET_SIZE(items.get());
  for (Py_ssize_t i = 0; i < n; ++i) {
    PyObject* item = PySequence_Fast_GET_ITEM(items.get(), i);
    Ref hold(Py_NewRef(item));
    double v = 0.0;
    if (FromPython<double>::fast(item, v)) continue;
    const double read = PyFloat_AsDouble(item);
    if (!(read == -1.0 && PyErr_Occurred())) continue;
    PyErr_Clear();
    if (PyUnicode_Check(item) || PyBytes_Check(item) || PyByteArray_Check(item) || !PySequence_Check(item))
      return std::nullopt;
    NestedCoords nested{fmt::format("{} whose item {} is {}", type_with_article(o), i, type_with_article(item))};
    const Py_ssize_t length = length_or_none(item);
    if (length >= 0) nested.what += fmt::format(" of length {}", length);
    // Rows of x, y and z: three sequences of one length other than three.
    if (i == 0 && n == 3 && length >= 0 && length != 3) {
      nested.xyz_rows = true;
      for (Py_ssize_t k = 1; k < 3; ++k) {
        PyObject* row = PySequence_Fast_GET_ITEM(items.get(), k);
        Ref hold_row(Py_NewRef(row));
        if (PyUnicode_Check(row) || !PySequence_Check(row) || length_or_none(row) != length) nested.xyz_rows = false;
      }
    }
    return nested;
  }
  return std::nullopt;
}

}  // namespace

void refuse_nested_coords(PyObject* o) {
  if (!PyErr_Occurred() || !PyErr_ExceptionMatches(PyExc_TypeError)) return;
  PyObject* type = nullptr;
  PyObject* value = nullptr;
  PyObject* tb = nullptr;
  PyErr_Fetch(&type, &value, &tb);
  const std::optional<NestedCoords> shape = nested_coords_shape(o);
  if (!shape) {
    PyErr_Restore(type, value, tb);
    return;
  }
  Py_XDECREF(type);
  Py_XDECREF(value);
  Py_XDECREF(tb);
  const bool array = shape->what.starts_with("an array of shape");
  const char* flatten = array ? (shape->xyz_rows ? "its .T.ravel()" : "its .ravel()")
                              : (shape->xyz_rows ? "numpy.ravel() of its transpose" : "numpy.ravel() of it");
  throw type_error(fmt::format(
      "expected a flat sequence of 3N numbers in \xC3\x85 [x0, y0, z0, x1, ...], got {}; {} gives one", shape->what,
      flatten));
}

std::string FromPython<std::string>::convert(PyObject* o) {
  if (!PyUnicode_Check(o)) throw_cannot_convert(o, "PyString");
  Py_ssize_t size = 0;
  const char* data = PyUnicode_AsUTF8AndSize(o, &size);
  if (data == nullptr) throw ErrorAlreadySet{};
  return std::string(data, static_cast<size_t>(size));
}

// ---------------------------------------------------------------------------
// Calling convention

ParamList parse_signature(std::string_view sig) {
  ParamList p;
  const size_t open = sig.find('(');
  p.display = std::string(sig.substr(0, open)) + "()";
  std::string_view rest = sig.substr(open + 1);
  // Split at top-level commas; defaults may hold quoted text and brackets.
  int depth = 0;
  char quote = 0;
  std::string current;
  bool has_default = false;
  auto flush = [&] {
    size_t a = current.find_first_not_of(' ');
    size_t b = current.find_last_not_of(' ');
    if (a != std::string::npos) {
      p.names.push_back(current.substr(a, b - a + 1));
      if (!has_default) p.required = p.names.size();
    }
    current.clear();
    has_default = false;
  };
  bool in_default = false;
  for (char c : rest) {
    if (quote != 0) {
      if (c == quote) quote = 0;
      continue;
    }
    if (c == '"' || c == '\'') {
      quote = c;
      continue;
    }
    if (c == '(' || c == '[' || c == '{') ++depth;
    if (c == ')' || c == ']' || c == '}') {
      if (depth == 0) break;
      --depth;
    }
    if (depth > 0) continue;
    if (c == ',') {
      flush();
      in_default = false;
      continue;
    }
    if (c == '=') {
      has_default = true;
      in_default = true;
      continue;
    }
    if (!in_default) current.push_back(c);
  }
  flush();
  if (p.names.size() > kMaxParams) std::terminate();  // a table error, caught the first time the module is tested
  for (const std::string& name : p.names) {
    PyObject* key = PyUnicode_InternFromString(name.c_str());
    if (key == nullptr) PyErr_Clear();  // found by its text instead
    p.interned.push_back(key);
  }
  return p;
}

namespace {

std::string quoted_list(const std::vector<std::string>& names) {
  std::string out;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) {
      if (names.size() == 2)
        out += " and ";
      else
        out += (i + 1 == names.size()) ? ", and " : ", ";
    }
    out += "'" + names[i] + "'";
  }
  return out;
}

}  // namespace

Call::Call(const ParamList& params, PyObject* const* args, Py_ssize_t nargs_raw, PyObject* kwnames)
    : params_(params) {
  const size_t nargs = static_cast<size_t>(PyVectorcall_NARGS(nargs_raw));
  const size_t n = params.names.size();
  if (nargs > n) {
    const char* verb = nargs == 1 ? "was" : "were";
    if (params.required == n)
      throw type_error(fmt::format("{} takes {} positional arguments but {} {} given", params.display, n, nargs, verb));
    throw type_error(fmt::format("{} takes from {} to {} positional arguments but {} {} given", params.display,
                                 params.required, n, nargs, verb));
  }
  for (size_t i = 0; i < nargs; ++i) slots_[i] = args[i];
  if (kwnames != nullptr) {
    const Py_ssize_t nkw = PyTuple_GET_SIZE(kwnames);
    for (Py_ssize_t k = 0; k < nkw; ++k) {
      PyObject* key = PyTuple_GET_ITEM(kwnames, k);
      size_t idx = n;
      for (size_t i = 0; i < n; ++i)
        if (params.interned[i] == key) {
          idx = i;
          break;
        }
      if (idx == n || slots_[idx] != nullptr) {
        Py_ssize_t len = 0;
        const char* kname = PyUnicode_AsUTF8AndSize(key, &len);
        if (kname == nullptr) throw ErrorAlreadySet{};
        const std::string_view kv(kname, static_cast<size_t>(len));
        if (idx == n)
          for (size_t i = 0; i < n; ++i)
            if (params.names[i] == kv) {
              idx = i;
              break;
            }
        if (idx == n) throw type_error(fmt::format("{} got an unexpected keyword argument '{}'", params.display, kv));
        if (slots_[idx] != nullptr)
          throw type_error(fmt::format("{} got multiple values for argument '{}'", params.display, kv));
      }
      slots_[idx] = args[nargs + static_cast<size_t>(k)];
    }
  }
  std::vector<std::string> missing;
  for (size_t i = 0; i < params.required; ++i)
    if (slots_[i] == nullptr) missing.push_back(params.names[i]);
  if (!missing.empty())
    throw type_error(fmt::format("{} missing {} required positional {}: {}", params.display, missing.size(),
                                 missing.size() == 1 ? "argument" : "arguments", quoted_list(missing)));
}

void prefix_type_error(const std::string& name) {
  if (!PyErr_Occurred()) return;
  PyObject* type = nullptr;
  PyObject* value = nullptr;
  PyObject* tb = nullptr;
  PyErr_Fetch(&type, &value, &tb);
  if (type != PyExc_TypeError) {
    PyErr_Restore(type, value, tb);
    return;
  }
  PyErr_NormalizeException(&type, &value, &tb);
  Ref old_value(value);
  Py_XDECREF(type);
  Py_XDECREF(tb);
  Ref text(old_value ? PyObject_Str(old_value.get()) : nullptr);
  if (!text) {
    PyErr_Clear();
    text = Ref(PyUnicode_FromString(""));
  }
  Ref message(PyUnicode_FromFormat("argument '%s': %U", name.c_str(), text.get()));
  if (!message) return;
  Ref exc(PyObject_CallOneArg(PyExc_TypeError, message.get()));
  if (!exc) return;
  if (old_value) {
    if (PyObject* cause = PyException_GetCause(old_value.get())) PyException_SetCause(exc.get(), cause);
  }
  PyErr_SetObject(PyExc_TypeError, exc.get());
}

PyMethodDef* make_method_def(const char* signature, PyCFunction entry, int flags, const char* docstring) {
  // Registration happens once per process; the records must outlive every
  // function object made from them.
  static std::deque<std::string> docs;
  static std::deque<PyMethodDef> defs;
  std::string_view sig(signature);
  docs.emplace_back(std::string(sig.substr(0, sig.find('('))));
  const char* name = docs.back().c_str();
  docs.emplace_back(std::string(signature) + "\n--\n\n" + docstring);
  defs.push_back(PyMethodDef{name, entry, flags, docs.back().c_str()});
  return &defs.back();
}

// ---------------------------------------------------------------------------
// Result classes

namespace {

PyObject* no_constructor(PyTypeObject* type, PyObject*, PyObject*) {
  std::string name = "<unknown>";
  if (Ref n{PyType_GetName(type)}) {
    if (const char* s = PyUnicode_AsUTF8(n.get())) name = s;
  }
  if (PyErr_Occurred()) PyErr_Clear();
  PyErr_SetString(PyExc_TypeError, fmt::format("No constructor defined for {}", name).c_str());
  return nullptr;
}

}  // namespace

PyTypeObject* create_class(const ClassDef& def, Py_ssize_t basicsize, destructor dealloc) {
  // Both tables must outlive the type; they live as long as the process.
  static std::deque<std::vector<PyGetSetDef>> getsets;
  static std::deque<std::vector<PyMethodDef>> methods;
  static std::deque<std::string> names;
  getsets.push_back(def.attributes);
  getsets.back().push_back(PyGetSetDef{nullptr, nullptr, nullptr, nullptr, nullptr});
  methods.push_back(def.methods);
  methods.back().push_back(PyMethodDef{nullptr, nullptr, 0, nullptr});
  names.push_back(std::string("builtins.") + def.name);

  std::vector<PyType_Slot> slots{
      {Py_tp_dealloc, reinterpret_cast<void*>(dealloc)},
      {Py_tp_new, reinterpret_cast<void*>(&no_constructor)},
      {Py_tp_getset, getsets.back().data()},
  };
  if (def.methods.size() > 0) slots.push_back({Py_tp_methods, methods.back().data()});
  if (def.repr != nullptr) {
    slots.push_back({Py_tp_repr, reinterpret_cast<void*>(def.repr)});
    slots.push_back({Py_tp_str, reinterpret_cast<void*>(def.repr)});
  }
  if (def.doc != nullptr) slots.push_back({Py_tp_doc, const_cast<char*>(def.doc)});
  slots.push_back({0, nullptr});
  PyType_Spec spec{names.back().c_str(), static_cast<int>(basicsize), 0, Py_TPFLAGS_DEFAULT, slots.data()};
  PyObject* type = PyType_FromSpec(&spec);
  if (type == nullptr) {
    PyObject* cause_type = nullptr;
    PyObject* cause = nullptr;
    PyObject* tb = nullptr;
    PyErr_Fetch(&cause_type, &cause, &tb);
    PyErr_NormalizeException(&cause_type, &cause, &tb);
    PyErr_Format(PyExc_RuntimeError, "An error occurred while initializing class %s", def.name);
    if (cause != nullptr) {
      PyObject* t = nullptr;
      PyObject* v = nullptr;
      PyObject* t2 = nullptr;
      PyErr_Fetch(&t, &v, &t2);
      PyErr_NormalizeException(&t, &v, &t2);
      PyException_SetCause(v, cause);  // steals cause
      PyErr_Restore(t, v, t2);
    }
    Py_XDECREF(cause_type);
    Py_XDECREF(tb);
    return nullptr;
  }
  return reinterpret_cast<PyTypeObject*>(type);
}

std::string bracketed_messages(const std::vector<std::string>& messages) {
  std::string out = "[";
  for (size_t i = 0; i < messages.size(); ++i) {
    if (i > 0) out += ", ";
    out += '"';
    // Decode UTF-8 so that non-printable code points can be written as \u{…}.
    const std::string& m = messages[i];
    size_t k = 0;
    while (k < m.size()) {
      const auto c = static_cast<unsigned char>(m[k]);
      uint32_t cp = c;
      size_t len = 1;
      if (c >= 0xF0 && k + 3 < m.size()) {
        cp = ((c & 0x07u) << 18) | ((m[k + 1] & 0x3Fu) << 12) | ((m[k + 2] & 0x3Fu) << 6) | (m[k + 3] & 0x3Fu);
        len = 4;
      } else if (c >= 0xE0 && k + 2 < m.size()) {
        cp = ((c & 0x0Fu) << 12) | ((m[k + 1] & 0x3Fu) << 6) | (m[k + 2] & 0x3Fu);
        len = 3;
      } else if (c >= 0xC0 && k + 1 < m.size()) {
        cp = ((c & 0x1Fu) << 6) | (m[k + 1] & 0x3Fu);
        len = 2;
      }
      switch (cp) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case 0: out += "\\0"; break;
        default:
          if (cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp < 0xA0))
            out += fmt::format("\\u{{{:x}}}", cp);
          else
            out.append(m, k, len);
      }
      k += len;
    }
    out += '"';
  }
  out += "]";
  return out;
}

// ---------------------------------------------------------------------------
// Registration

void add(PyObject* module, const char* name, PyObject* value) {
  Ref owned(value);
  Ref all(PyObject_GetAttrString(module, "__all__"));
  if (!all) {
    if (!PyErr_ExceptionMatches(PyExc_AttributeError)) throw ErrorAlreadySet{};
    PyErr_Clear();
    all = Ref(check(PyList_New(0)));
    check_status(PyObject_SetAttrString(module, "__all__", all.get()));
  }
  if (!PyList_Check(all.get())) throw type_error("__all__ must be a list");
  Ref key(check(PyUnicode_FromString(name)));
  if (PyList_Append(all.get(), key.get()) < 0) throw std::runtime_error("could not append to __all__");
  check_status(PyObject_SetAttr(module, key.get(), owned.get()));
}

void set_attribute(PyObject* module, const char* name, PyObject* value) {
  Ref owned(value);
  check_status(PyObject_SetAttrString(module, name, owned.get()));
}

void add_function(PyObject* module, PyMethodDef* def) {
  Ref module_name(check(PyModule_GetNameObject(module)));
  Ref fn(check(PyCMethod_New(def, module, module_name.get(), nullptr)));
  Ref name(check(PyObject_GetAttrString(fn.get(), "__name__")));
  const char* text = PyUnicode_AsUTF8(name.get());
  if (text == nullptr) throw ErrorAlreadySet{};
  add(module, text, fn.release());
}

void add_submodule(PyObject* parent, PyObject* submodule) {
  Ref name(check(PyObject_GetAttrString(submodule, "__name__")));
  const char* text = PyUnicode_AsUTF8(name.get());
  if (text == nullptr) throw ErrorAlreadySet{};
  Py_INCREF(submodule);
  add(parent, text, submodule);
}

}  // namespace tessanor::python

namespace tessanor::python::lib {

void sys_modules_insert(const char* key, PyObject* module) {
  Ref sys_name(check(PyUnicode_FromString("sys")));
  Ref sys(check(PyImport_Import(sys_name.get())));
  Ref modules(check(PyObject_GetAttrString(sys.get(), "modules")));
  Ref k(check(PyUnicode_FromString(key)));
  check_status(PyObject_SetItem(modules.get(), k.get(), module));
}

}  // namespace tessanor::python::lib
