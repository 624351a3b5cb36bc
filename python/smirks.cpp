// SMIRKS reactions: parsing a transform and matching its reactant side.
#include <fmt/format.h>

#include "chem/smirks/smirks.hpp"
#include "common/call.hpp"
#include "common/module.hpp"
#include "registry.hpp"

namespace tessanor::python::smirks {

// Offers two independent functions to Python: one splits a SMIRKS string into its reactant and
// product sides, the other matches the reactant side against a molecule given as SMILES. Both
// start from plain text and share no state, so a parsed transform is not an input to the second.
// Core results are moved into the records here, whose class definitions add a text form and, for
// the match result, a method.
struct SmirksTransformPy {
  std::vector<std::string> reactant_smarts;
  std::vector<std::string> product_smarts;
  std::string smirks;
};

// The outcome of one application. A reactant side that finds no match is an ordinary result with
// success false, while input that cannot be read raises an exception instead.
struct SmirksResultPy {
  std::vector<std::string> products;
  uint64_t n_transforms = 0;
  bool success = false;
  std::vector<std::string> messages;
};

namespace {

// Shows the counts of components, not their texts. For "[C:1](=O)[OH:2]>>[C:1](=O)[O-:2]" it ends
// in reactants=1, products=1.
std::string transform_repr(const SmirksTransformPy& t) {
  return fmt::format("SmirksTransform(smirks='{}', reactants={}, products={})", t.smirks, t.reactant_smarts.size(),
                     t.product_smarts.size());
}

std::string result_repr(const SmirksResultPy& r) {
  // The two forms show different fields: a success leaves out the messages, a failure leaves out
  // both counts. One match with one product gives products=1, n_transforms=1.
  if (r.success)
    return fmt::format("SmirksResult(success=True, products={}, n_transforms={})", r.products.size(), r.n_transforms);
  return fmt::format("SmirksResult(success=False, messages={})", bracketed_messages(r.messages));
}

// Repeats the success attribute as a method, so the two cannot disagree.
PyObject* is_ok(const SmirksResultPy& r) { return to_python(r.success); }

}  // namespace

const ClassDef& describe(const SmirksTransformPy*) {
  // The empty braces hold the place of the method list. Without them the class description would
  // land in the wrong argument.
  static const ClassDef def{"SmirksTransform",
                            {attr<&SmirksTransformPy::reactant_smarts>("reactant_smarts", "list[str]; SMARTS of the reactant side, one per component."),
                             attr<&SmirksTransformPy::product_smarts>("product_smarts", "list[str]; SMARTS of the product side, one per component."),
                             attr<&SmirksTransformPy::smirks>("smirks", "str; the SMIRKS as given.")},
                            repr<SmirksTransformPy, transform_repr>(),
                            {},
                            "A parsed SMIRKS reaction transform (Python-exposed)."};
  return def;
}

const ClassDef& describe(const SmirksResultPy*) {
  // The "--" line in the text of is_ok is the mark by which CPython separates a signature from the
  // documentation after it, so its line breaks must stay as they are.
  static const ClassDef def{"SmirksResult",
                            {attr<&SmirksResultPy::products>("products", "list[str]; product SMARTS of each match (the molecule is not rewritten)."),
                             attr<&SmirksResultPy::n_transforms>("n_transforms", "int; number of matches of the reactant side."),
                             attr<&SmirksResultPy::success>("success", "bool; whether the reactant side matched."), attr<&SmirksResultPy::messages>("messages", "list[str]; what happened.")},
                            repr<SmirksResultPy, result_repr>(),
                            {method<SmirksResultPy, is_ok>("is_ok", "is_ok($self)\n" "--\n" "\n" "True when the transform applied (`success`).")},
                            "Result of applying a SMIRKS transform (Python-exposed)."};
  return def;
}

namespace {

constexpr char kParseSmirks[] = "parse_smirks(smirks)";
PyObject* parse_smirks(Call& c) {
  const auto text = c.get<std::string>(0);
  // Runs with the interpreter lock held, unlike the match below. The sides are not read as SMARTS
  // at this point, so a string accepted here can still be refused by apply_smirks.
  auto t = unwrap(tessanor::chem::smirks::parse_smirks(text), PyExc_ValueError);
  return wrap(SmirksTransformPy{std::move(t.reactant_smarts), std::move(t.product_smarts), std::move(t.smirks)});
}

constexpr char kApplySmirks[] = "apply_smirks(smirks, smiles)";
PyObject* apply_smirks(Call& c) {
  // Takes the SMIRKS as text and has it parsed again on each call.
  const auto smirks = c.get<std::string>(0);
  const auto smiles = c.get<std::string>(1);
  // A bad SMIRKS and an unreadable SMILES both surface here as ValueError; only the message can
  // tell them apart.
  auto r = unwrap(without_gil([&] { return tessanor::chem::smirks::apply_smirks(smirks, smiles); }), PyExc_ValueError);
  // Matched to fields by position, so the order must follow the struct.
  return wrap(SmirksResultPy{std::move(r.products), r.n_transforms, r.success, std::move(r.messages)});
}

constexpr char kParseDoc[] =
    "Parse a SMIRKS reaction string.\n\nArgs:\n    smirks (str): SMIRKS pattern in format \"reactant>>product\" with "
    "atom maps\n\nReturns:\n    SmirksTransform object containing parsed reactant/product patterns\n\nRaises:\n    "
    "TypeError: a smirks that is not a str.\n    ValueError: a smirks without exactly one \">>\" or with an empty side "
    "(the two sides are read as SMARTS only when applied).\n\nExample:\n    >>> "
    "transform = parse_smirks(\"[C:1](=O)[OH:2]>>[C:1](=O)[O-:2]\")\n    >>> print(transform.reactant_smarts)\n    "
    "['[C:1](=O)[OH:2]']";

constexpr char kApplyDoc[] =
    "Apply a SMIRKS transform to a molecule.\n\nArgs:\n    smirks (str): SMIRKS pattern string\n    smiles (str): Input "
    "molecule SMILES string\n\nReturns:\n    SmirksResult with success status and product SMARTS patterns\n\nRaises:\n"
    "    TypeError: a smirks or smiles that is not a str.\n    ValueError: a smirks without exactly one \">>\", with an "
    "empty side or a side that is not valid SMARTS, or a SMILES that cannot be read.\n\nExample:\n    >>> "
    "result = apply_smirks(\"[C:1](=O)[OH:2]>>[C:1](=O)[O-:2]\", \"CC(=O)O\")\n    >>> print(result.success)\n    "
    "True\n    >>> print(result.n_transforms)\n    1";

}  // namespace

void register_smirks(PyObject* m) {
  // Each signature is paired with its function at compile time, while the documentation is an
  // ordinary argument. Take care to keep the three constants of a function together.
  add_function(m, function<kParseSmirks, parse_smirks>(kParseDoc));
  add_function(m, function<kApplySmirks, apply_smirks>(kApplyDoc));
  add_class<SmirksTransformPy>(m);
  add_class<SmirksResultPy>(m);
}

}  // namespace tessanor::python::smirks
