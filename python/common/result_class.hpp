#pragma once
// Read-only result classes. A class is a record type plus a table of its
// attributes; the instance holds the record by value and every attribute read
// converts the field afresh (nested records become new instances of copies).
//
//   struct AlignmentRecord { double rmsd; std::vector<double> aligned; };
//   const ClassDef& describe(const AlignmentRecord*);   // in the header
//   const ClassDef& describe(const AlignmentRecord*) {  // in the .cpp
//     static const ClassDef def{"AlignmentResultPy",
//         {attr<&AlignmentRecord::rmsd>("rmsd"), attr<&AlignmentRecord::aligned>("aligned")},
//         repr<AlignmentRecord, alignment_repr>()};
//     return def;
//   }
//   return wrap(std::move(record));
#include <new>
#include <string>
#include <vector>

#include "common/call.hpp"
#include "common/convert.hpp"
#include "common/errors.hpp"

namespace tessanor::python {

struct ClassDef {
  const char* name;
  std::vector<PyGetSetDef> attributes;
  reprfunc repr = nullptr;
  std::vector<PyMethodDef> methods = {};
  const char* doc = nullptr;
};

template <class R>
struct Instance {
  PyObject_HEAD
  R record;
};

// Creates the heap type "builtins.<name>" for a record of `basicsize` bytes.
PyTypeObject* create_class(const ClassDef& def, Py_ssize_t basicsize, destructor dealloc);

template <class R>
  requires ResultRecord<R>
PyTypeObject* type_of() {
  // Created on first use under the interpreter lock; lives for the process.
  static PyTypeObject* type = create_class(describe(static_cast<const R*>(nullptr)),
                                           static_cast<Py_ssize_t>(sizeof(Instance<R>)), [](PyObject* self) {
                                             PyTypeObject* tp = Py_TYPE(self);
                                             reinterpret_cast<Instance<R>*>(self)->record.~R();
                                             tp->tp_free(self);
                                             Py_DECREF(tp);
                                           });
  if (type == nullptr) throw ErrorAlreadySet{};
  return type;
}

template <class R>
const R& record_of(PyObject* self) {
  return reinterpret_cast<Instance<R>*>(self)->record;
}

// A new instance owning `record`.
template <class R>
  requires ResultRecord<std::remove_cvref_t<R>>
PyObject* wrap(R&& record) {
  using T = std::remove_cvref_t<R>;
  PyTypeObject* tp = type_of<T>();
  PyObject* self = check(tp->tp_alloc(tp, 0));
  try {
    new (&reinterpret_cast<Instance<T>*>(self)->record) T(std::forward<R>(record));
  } catch (...) {
    // The record was never constructed: release the bare object only.
    tp->tp_free(self);
    Py_DECREF(tp);
    throw;
  }
  return self;
}

template <class R>
  requires ResultRecord<R>
PyObject* wrap_copy(const R& record) {
  return wrap(R(record));
}

// A list of new instances, one per record.
template <class R>
PyObject* wrap_list(std::vector<R>&& records) {
  Ref list(check(PyList_New(static_cast<Py_ssize_t>(records.size()))));
  for (size_t i = 0; i < records.size(); ++i)
    PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), wrap(std::move(records[i])));
  return list.release();
}

namespace detail {
template <class M>
struct member_traits;
template <class C, class T>
struct member_traits<T C::*> {
  using record = C;
  using field = T;
};
}  // namespace detail

template <auto Member>
PyObject* attribute_getter(PyObject* self, void*) {
  using R = typename detail::member_traits<decltype(Member)>::record;
  return bracket([&] { return to_python(record_of<R>(self).*Member); });
}

// One read-only attribute of the field `Member`; its doc (what it holds and
// in which unit) is what help() and the API reference show.
template <auto Member>
PyGetSetDef attr(const char* name, const char* doc = nullptr) {
  return PyGetSetDef{name, &attribute_getter<Member>, nullptr, doc, nullptr};
}

// A read-only attribute computed from the record.
template <class R, PyObject* (*F)(const R&)>
PyGetSetDef computed(const char* name, const char* doc = nullptr) {
  return PyGetSetDef{name, [](PyObject* self, void*) { return bracket([&] { return F(record_of<R>(self)); }); },
                     nullptr, doc, nullptr};
}

template <class R, std::string (*F)(const R&)>
reprfunc repr() {
  return [](PyObject* self) -> PyObject* { return bracket([&] { return to_python(F(record_of<R>(self))); }); };
}

// A method without arguments (text signature "($self)").
template <class R, PyObject* (*F)(const R&)>
PyMethodDef method(const char* name, const char* doc) {
  return PyMethodDef{name, [](PyObject* self, PyObject*) { return bracket([&] { return F(record_of<R>(self)); }); },
                     METH_NOARGS, doc};
}

template <class R>
const R& Call::get_instance(size_t i) const {
  PyObject* o = slots_[i];
  PyTypeObject* tp = type_of<R>();
  if (!PyObject_TypeCheck(o, tp)) {
    try {
      throw_cannot_convert(o, describe(static_cast<const R*>(nullptr)).name);
    } catch (const PyError& e) {
      throw PyError{PyExc_TypeError, "argument '" + params_.names[i] + "': " + e.message};
    }
  }
  return record_of<R>(o);
}

// "[\"a\", \"b\"]" with quotes, backslashes and control characters escaped.
std::string bracketed_messages(const std::vector<std::string>& messages);

}  // namespace tessanor::python
