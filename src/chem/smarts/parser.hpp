#pragma once
// The SMARTS parser's state and its steps, each reading from the current
// position and returning a value or the user-visible message. Only
// parse_smarts (pattern.hpp) is meant for callers outside the parser.
#include <array>
#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "chem/smarts/pattern.hpp"

namespace tessanor::chem::smarts::parser {

template <class T>
using Result = std::expected<T, std::string>;

struct RingSlot {
  bool open = false;
  size_t atom = 0;
  size_t pos = 0;  // of the opening digit
  std::optional<BondQuery> bond;  // written before the opening digit (`C~1`)
};

struct SmartsParser {
  std::string_view text;
  size_t pos = 0;
  size_t depth = 0;  // nesting reached so far, counted across inner `$(...)` texts
  std::array<RingSlot, 10> rings{};
  std::vector<QueryAtom> atoms;
  std::vector<QueryBond> bonds;

  bool at_end() const { return pos >= text.size(); }
  char peek() const { return text[pos]; }
  bool next_is(char c) const { return !at_end() && text[pos] == c; }
  bool next_is_digit() const { return !at_end() && text[pos] >= '0' && text[pos] <= '9'; }
  // The position named when a required character is missing: the character
  // found instead, or the last character when the text has ended.
  size_t found_pos() const { return at_end() ? (text.empty() ? 0 : text.size() - 1) : pos; }
};

// A whole text (the top level, or the inner text of a `$(...)` at `depth`).
Result<SmartsPattern> parse_pattern(std::string_view text, size_t depth);
// One chain with its branches, continuing from `current`.
Result<void> parse_chain(SmartsParser& p, std::optional<size_t> current);
// One atom, outside or in brackets; the new query-atom index.
Result<size_t> parse_atom(SmartsParser& p);
// One bond expression; consumes nothing and gives Default without a bond character.
Result<BondQuery> parse_bond_expr(SmartsParser& p);
// One ','-separated group inside brackets.
Result<AtomQuery> parse_or(SmartsParser& p);
// Primitives joined by '&' or written side by side.
Result<AtomQuery> parse_and_high(SmartsParser& p);
// One bracket primitive.
Result<AtomQuery> parse_primitive(SmartsParser& p);
// A decimal number as a signed 32-bit value.
Result<int32_t> parse_number(SmartsParser& p);
Result<void> expect_char(SmartsParser& p, char c);

}  // namespace tessanor::chem::smarts::parser
