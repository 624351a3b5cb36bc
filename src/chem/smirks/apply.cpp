// Matching the reactant side of a SMIRKS against the molecules of a SMILES
// text. Only the first match of each reactant component is consulted (for its
// count of mapped atoms), so the search stops there instead of enumerating
// every embedding of a symmetric pattern.
#include <optional>
#include <utility>

#include <fmt/format.h>

#include "chem/smarts/matcher.hpp"
#include "chem/smarts/pattern.hpp"
#include "chem/smirks/smirks.hpp"

namespace tessanor::chem::smirks {
namespace {

// An ordinary result with `success` false, so callers can tell "does not match" from the error
// side of std::expected, which stands for unreadable input.
SmirksResult failure(std::string message) { return SmirksResult{{}, 0, false, {std::move(message)}}; }

SmirksResult success(const SmirksTransform& t, std::vector<std::string> messages) {
  return SmirksResult{t.product_smarts, 1, true, std::move(messages)};
}

// Always returns at least one piece, and neighbouring dots give an empty one: "C..O" becomes "C",
// "" and "O".
std::vector<std::string> split_dots(std::string_view s) {
  std::vector<std::string> pieces;
  size_t start = 0;
  for (size_t at = s.find('.'); at != std::string_view::npos; at = s.find('.', start)) {
    pieces.emplace_back(s.substr(start, at - start));
    start = at + 1;
  }
  pieces.emplace_back(s.substr(start));
  return pieces;
}

// The mapped-atom count of the first match of `component` in `smiles`, or
// nothing when it does not match.
std::expected<std::optional<size_t>, std::string> first_match_size(std::string_view smiles,
                                                                    std::string_view component) {
  // The two layers of the return type differ: the outer one carries a parse error, the inner one
  // is empty when nothing matched. A pattern without map numbers that matches gives 0, which is
  // still a match.
  auto mol = Molecule::from_smiles(smiles);
  if (!mol) return std::unexpected(std::move(mol.error()));
  auto tables = apply_transform(*mol, component, 1);
  if (!tables) return std::unexpected(std::move(tables.error()));
  if (tables->empty()) return std::optional<size_t>();
  return std::optional<size_t>(tables->front().size());
}

}  // namespace

std::expected<std::vector<MappedAtoms>, std::string> apply_transform(const Molecule& mol, std::string_view component,
                                                                     size_t max_matches) {
  auto pattern = smarts::parse_smarts(component);
  if (!pattern) return std::unexpected(std::move(pattern.error()));
  // Pairs of pattern atom index and map number, gathered once so that each match only copies the
  // mapped atoms.
  std::vector<std::pair<size_t, uint64_t>> mapped;
  for (size_t i = 0; i < pattern->atoms.size(); ++i)
    if (pattern->atoms[i].map) mapped.emplace_back(i, *pattern->atoms[i].map);
  // Ring data is built only when the pattern asks for it; otherwise the matcher receives a null
  // pointer.
  std::optional<smarts::SmartsRingContext> ring_context;
  if (smarts::pattern_uses_ring_context(*pattern)) ring_context = smarts::matcher::build_ring_context(mol);
  std::vector<MappedAtoms> tables;
  // The callback stores a table before it checks the limit, so a limit of 0 has to be handled
  // here. An invalid pattern has already been reported by then.
  if (max_matches == 0) return tables;
  smarts::matcher::for_each_match(mol, *pattern, ring_context ? &*ring_context : nullptr,
                                  [&](std::span<const size_t> match) {
                                    MappedAtoms table;
                                    for (const auto& [query_atom, number] : mapped) table[number] = match[query_atom];
                                    tables.push_back(std::move(table));
                                    // Returning false ends the search once the limit is reached;
                                    // with a limit of 1 that is after the first match.
                                    return tables.size() < max_matches;
                                  });
  return tables;
}

std::expected<SmirksResult, std::string> apply_smirks(std::string_view smirks, std::string_view smiles) {
  auto transform = parse_smirks(smirks);
  if (!transform) return std::unexpected(std::move(transform.error()));
  const auto& reactants = transform->reactant_smarts;
  // Never 0, because the split in parse_smirks yields at least one component.
  const size_t k = reactants.size();
  // With a single reactant the SMILES is not cut, so "CC.O" is searched as one molecule of two
  // pieces.
  if (k == 1) {
    auto size = first_match_size(smiles, reactants.front());
    if (!size) return std::unexpected(std::move(size.error()));
    // This tests whether the optional holds a value, not whether the count is zero, so a match
    // with no mapped atoms still succeeds.
    if (!*size) return failure("No match found for reactant pattern");
    return success(*transform, {fmt::format("Transform applied: {} atoms mapped", **size)});
  }
  const auto pieces = split_dots(smiles);
  if (pieces.size() < k) return failure(fmt::format("Expected {} reactant(s) but got {}", k, pieces.size()));
  std::vector<std::string> messages;
  // Reactants pair with pieces by position, with no search over other orders, and pieces beyond
  // the k-th are not read. The first mismatch ends the loop and drops the messages gathered so
  // far.
  for (size_t i = 0; i < k; ++i) {
    auto size = first_match_size(pieces[i], reactants[i]);
    if (!size) return std::unexpected(std::move(size.error()));
    if (!*size) return failure(fmt::format("No match for reactant component {} (pattern: {})", i, reactants[i]));
    messages.push_back(fmt::format("Component {} matched: {} atoms", i, **size));
  }
  return success(*transform, std::move(messages));
}

}  // namespace tessanor::chem::smirks
