#include "chem/group_rules/group_rules.hpp"

#include <algorithm>
#include <array>
#include <bitset>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>

#include <fmt/format.h>

#include "chem/graph/paths.hpp"
#include "chem/smarts/matcher.hpp"
#include "chem/smarts/pattern.hpp"

namespace tessanor::chem::group_rules {
namespace {

using ElementSet = std::bitset<128>;

// The elements an atom query can match (every element where it does not name one).
ElementSet possible_elements(const smarts::AtomQuery& query) {
  using Kind = smarts::AtomQueryKind;
  ElementSet out;
  switch (query.kind) {
    case Kind::AliphaticElement:
    case Kind::AromaticElement:
    case Kind::AtomicNumber:
      if (query.value < out.size()) out.set(query.value);
      return out;
    case Kind::And:
      out.set();
      for (const auto& member : query.members) out &= possible_elements(member);
      return out;
    case Kind::Or:
      for (const auto& member : query.members) out |= possible_elements(member);
      return out;
    default:
      return out.set();
  }
}

struct CompiledRow {
  smarts::SmartsPattern pattern;
  smarts::matcher::SearchPlan plan;
  std::vector<ElementSet> elements;  // per query atom: a molecule without any of them cannot match
  std::array<size_t, 3> angle{};  // query atoms of :1, :2, :3
  std::vector<size_t> ends;       // query atoms of every tag but :2
  size_t first_alike = 0;         // the first row whose pattern differs from this one's in its tags alone
};

// The pattern without its map numbers: rows that tag other atoms of one
// pattern (the three angles of a centre) share its search.
std::string untagged(std::string_view pattern) {
  std::string out;
  for (size_t k = 0; k < pattern.size(); ++k) {
    if (pattern[k] == ':' && k + 1 < pattern.size() && pattern[k + 1] >= '0' && pattern[k + 1] <= '9') {
      size_t end = k + 1;
      while (end < pattern.size() && pattern[end] >= '0' && pattern[end] <= '9') ++end;
      if (end < pattern.size() && pattern[end] == ']') {
        k = end - 1;
        continue;
      }
    }
    out += pattern[k];
  }
  return out;
}

struct AngleLibrary {
  std::span<const AngleRow> source;
  std::vector<CompiledRow> rows;
  bool needs_rings = false;
};

AngleLibrary compile_angle_rows(std::span<const AngleRow> source) {
  AngleLibrary library{source, {}, false};
  std::vector<std::string> skeletons;
  for (const AngleRow& row : source) {
    auto parsed = smarts::parse_smarts(row.pattern);
    // The converter checks the tags; a row that does not parse is a fault of
    // the table, not of the molecule.
    if (!parsed) throw std::logic_error(fmt::format("angle row {}: {}", row.id, parsed.error()));
    constexpr size_t kUnset = static_cast<size_t>(-1);
    std::array<size_t, 3> angle{kUnset, kUnset, kUnset};
    std::vector<size_t> ends;
    for (size_t q = 0; q < parsed->atoms.size(); ++q) {
      const auto& map = parsed->atoms[q].map;
      if (!map) continue;
      if (*map >= 1 && *map <= 3) angle[*map - 1] = q;
      if (*map != 2) ends.push_back(q);
    }
    if (std::find(angle.begin(), angle.end(), kUnset) != angle.end())
      throw std::logic_error(fmt::format("angle row {}: atoms 1, 2 and 3 are not all tagged", row.id));
    library.needs_rings = library.needs_rings || smarts::pattern_uses_ring_context(*parsed);
    std::vector<ElementSet> elements;
    for (const auto& atom : parsed->atoms) elements.push_back(possible_elements(atom.query));
    skeletons.push_back(untagged(row.pattern));
    const size_t first_alike =
        static_cast<size_t>(std::find(skeletons.begin(), skeletons.end(), skeletons.back()) - skeletons.begin());
    CompiledRow compiled{std::move(*parsed), {}, std::move(elements), angle, std::move(ends), first_alike};
    compiled.plan = smarts::matcher::SearchPlan(compiled.pattern);
    library.rows.push_back(std::move(compiled));
  }
  return library;
}

const AngleLibrary& angle_library() {
  // Never destroyed: a call still running on another thread when the
  // process exits (a daemon thread) must not find it freed.
  static const AngleLibrary& library = *new AngleLibrary(compile_angle_rows({kAngleRows, kAngleRowCount}));
  return library;
}

// Whether a ring of at most `ring_atoms` atoms through the centre holds two
// of the tagged atoms: a ring of n atoms through x-centre-y joins x and y by
// n - 2 bonds that pass the centre by.
bool on_ring(const MolGraph& graph, const smarts::Match& match, const std::vector<size_t>& ends, Index centre,
             uint8_t ring_atoms) {
  for (size_t p = 0; p < ends.size(); ++p)
    for (size_t q = p + 1; q < ends.size(); ++q)
      if (graph::shortest_path_avoiding(graph, static_cast<Index>(match[ends[p]]), static_cast<Index>(match[ends[q]]),
                                        centre, size_t{ring_atoms} - 2))
        return true;
  return false;
}

auto key(const AngleMatch& m) { return std::tuple{m.centre, m.low, m.high}; }

AngleMatches match_rows(const MolGraph& graph, const AngleLibrary& library) {
  AngleMatches out;
  if (graph.atom_count() == 0) return out;
  const smarts::SmartsRingContext rings =
      library.needs_rings ? smarts::matcher::build_ring_context(graph) : smarts::SmartsRingContext{};
  const smarts::matcher::PreparedMolecule prepared(graph, library.needs_rings ? &rings : nullptr);
  ElementSet present;
  for (const Atom& atom : graph.atoms())
    if (atom.element < present.size()) present.set(atom.element);
  std::vector<std::optional<std::vector<smarts::Match>>> searched(library.rows.size());
  for (size_t r = 0; r < library.rows.size(); ++r) {
    const CompiledRow& row = library.rows[r];
    const AngleRow& source = library.source[r];
    const auto absent = [&](const ElementSet& e) { return (e & present).none(); };
    if (std::any_of(row.elements.begin(), row.elements.end(), absent)) continue;
    auto& matches = searched[row.first_alike];
    if (!matches) matches = prepared.find_all_matches(row.pattern, row.plan);
    for (const auto& match : *matches) {
      const Index a = static_cast<Index>(match[row.angle[0]]), centre = static_cast<Index>(match[row.angle[1]]),
                  b = static_cast<Index>(match[row.angle[2]]);
      if (source.open_ring > 0 && on_ring(graph, match, row.ends, centre, source.open_ring)) continue;
      out.angles.push_back({centre, std::min(a, b), std::max(a, b), &source});
    }
  }
  // Stable: of the entries of one angle the last is the last matching row.
  std::stable_sort(out.angles.begin(), out.angles.end(),
                   [](const AngleMatch& x, const AngleMatch& y) { return key(x) < key(y); });
  std::vector<AngleMatch> kept;
  kept.reserve(out.angles.size());
  for (size_t k = 0; k < out.angles.size(); ++k)
    if (k + 1 == out.angles.size() || key(out.angles[k]) != key(out.angles[k + 1])) kept.push_back(out.angles[k]);
  out.angles = std::move(kept);
  return out;
}

}  // namespace

AngleMatches match_angle_rows(const MolGraph& graph) { return match_rows(graph, angle_library()); }

AngleMatches match_angle_rows(const MolGraph& graph, std::span<const AngleRow> rows) {
  return match_rows(graph, compile_angle_rows(rows));
}

const AngleRow* covering_row(const AngleMatches& matches, Index centre, Index a, Index b) {
  const AngleMatch probe{centre, std::min(a, b), std::max(a, b), nullptr};
  const auto it = std::lower_bound(matches.angles.begin(), matches.angles.end(), probe,
                                   [](const AngleMatch& x, const AngleMatch& y) { return key(x) < key(y); });
  if (it == matches.angles.end() || key(*it) != key(probe)) return nullptr;
  return it->row;
}

}  // namespace tessanor::chem::group_rules
