// SMARTS text → SmartsPattern: one left-to-right pass with one character of
// look-ahead (two after a '-' inside ring-size braces). Positions in messages
// are byte offsets into the text being parsed; a `$(...)` is parsed as a text
// of its own, so its positions are relative to the inner text.
#include <array>
#include <charconv>
#include <optional>
#include <utility>

#include <fmt/format.h>

#include "chem/smarts/parser.hpp"

namespace tessanor::chem::smarts::parser {
namespace {

// A byte as it is shown in messages: ASCII as itself, any other byte as the
// Latin-1 character of that value (so a message is always valid UTF-8).
std::string shown(char c) {
  const auto b = static_cast<unsigned char>(c);
  if (b < 0x80) return std::string(1, c);
  return {static_cast<char>(0xC0 | (b >> 6)), static_cast<char>(0x80 | (b & 0x3F))};
}

std::unexpected<std::string> nesting_error(const SmartsParser& p) {
  return std::unexpected(fmt::format("nesting deeper than {} levels at pos {}", kMaxNesting, p.pos));
}

AtomQuery leaf(AtomQueryKind kind, uint8_t value = 0) {
  AtomQuery q;
  q.kind = kind;
  q.value = value;
  return q;
}

AtomQuery combine(AtomQueryKind kind, std::vector<AtomQuery>&& members) {
  if (members.size() == 1) return std::move(members.front());
  AtomQuery q;
  q.kind = kind;
  q.members = std::move(members);
  return q;
}

BondQuery combine(BondQueryKind kind, std::vector<BondQuery>&& members) {
  if (members.size() == 1) return std::move(members.front());
  return BondQuery{kind, std::move(members)};
}

}  // namespace

Result<void> expect_char(SmartsParser& p, char c) {
  if (p.next_is(c)) {
    ++p.pos;
    return {};
  }
  return std::unexpected(fmt::format("expected '{}' at pos {}", c, p.found_pos()));
}

Result<int32_t> parse_number(SmartsParser& p) {
  const size_t start = p.pos;
  while (p.next_is_digit()) ++p.pos;
  if (start == p.pos) return std::unexpected(fmt::format("expected number at pos {}", start));
  int32_t value = 0;
  const char* first = p.text.data() + start;
  const auto [end, ec] = std::from_chars(first, p.text.data() + p.pos, value);
  if (ec == std::errc::result_out_of_range) return std::unexpected(std::string("number too large to fit in target type"));
  return value;
}

namespace {

// A number for an 8-bit payload; values that do not fit are refused, never
// truncated to their low bits.
Result<uint8_t> parse_u8(SmartsParser& p) {
  const size_t start = p.pos;
  auto n = parse_number(p);
  if (!n) return std::unexpected(std::move(n.error()));
  if (*n > 255) return std::unexpected(fmt::format("number out of range at pos {}", start));
  return static_cast<uint8_t>(*n);
}

// An optional count: the number when digits follow, else 1.
Result<uint8_t> parse_count_or_one(SmartsParser& p) {
  if (!p.next_is_digit()) return uint8_t{1};
  return parse_u8(p);
}

Result<AtomQuery> parse_charge(SmartsParser& p, bool negative) {
  AtomQuery q = leaf(AtomQueryKind::Charge);
  if (!p.next_is_digit()) {
    q.charge = negative ? -1 : 1;
    return q;
  }
  const size_t start = p.pos;
  auto n = parse_number(p);
  if (!n) return std::unexpected(std::move(n.error()));
  const int32_t v = negative ? -*n : *n;
  if (v < -128 || v > 127) return std::unexpected(fmt::format("number out of range at pos {}", start));
  q.charge = static_cast<int8_t>(v);
  return q;
}

// After `r{`: `{-m}`, `{n}`, `{n-}` or `{n-m}`.
Result<AtomQuery> parse_ring_size_braces(SmartsParser& p) {
  if (p.next_is('-')) {
    ++p.pos;
    auto m = parse_u8(p);
    if (!m) return std::unexpected(std::move(m.error()));
    if (auto r = expect_char(p, '}'); !r) return std::unexpected(std::move(r.error()));
    AtomQuery q = leaf(AtomQueryKind::RingSizeRange, 3);
    q.upper = *m;
    return q;
  }
  auto n = parse_u8(p);
  if (!n) return std::unexpected(std::move(n.error()));
  if (p.next_is('-')) {
    if (p.pos + 1 < p.text.size() && p.text[p.pos + 1] == '}') {
      p.pos += 2;
      return leaf(AtomQueryKind::RingSizeAtLeast, *n);
    }
    ++p.pos;
    auto m = parse_u8(p);
    if (!m) return std::unexpected(std::move(m.error()));
    if (auto r = expect_char(p, '}'); !r) return std::unexpected(std::move(r.error()));
    AtomQuery q = leaf(AtomQueryKind::RingSizeRange, *n);
    q.upper = *m;
    return q;
  }
  if (auto r = expect_char(p, '}'); !r) return std::unexpected(std::move(r.error()));
  return leaf(AtomQueryKind::RingSize, *n);
}

// After `$`: `(inner)`, the inner text parsed on its own.
Result<AtomQuery> parse_recursive(SmartsParser& p) {
  if (auto r = expect_char(p, '('); !r) return std::unexpected(std::move(r.error()));
  const size_t begin = p.pos;
  size_t end = begin;
  for (size_t level = 1; end < p.text.size(); ++end) {
    if (p.text[end] == '(') ++level;
    if (p.text[end] == ')' && --level == 0) break;
  }
  p.pos = end;
  if (auto r = expect_char(p, ')'); !r) return std::unexpected(std::move(r.error()));
  auto inner = parse_pattern(p.text.substr(begin, end - begin), p.depth + 1);
  if (!inner) return std::unexpected(std::move(inner.error()));
  AtomQuery q = leaf(AtomQueryKind::Recursive);
  q.pattern = std::make_shared<const SmartsPattern>(std::move(*inner));
  return q;
}

std::optional<uint8_t> aliphatic_symbol(SmartsParser& p, char c) {
  switch (c) {
    case 'B':
      if (p.next_is('r')) {
        ++p.pos;
        return 35;
      }
      return 5;
    case 'C':
      if (p.next_is('l')) {
        ++p.pos;
        return 17;
      }
      return 6;
    case 'F': return 9;
    case 'I': return 53;
    case 'N': return 7;
    case 'O': return 8;
    case 'P': return 15;
    case 'S': return 16;
    default: return std::nullopt;
  }
}

std::optional<uint8_t> aromatic_symbol(char c) {
  switch (c) {
    case 'c': return 6;
    case 'n': return 7;
    case 'o': return 8;
    case 'p': return 15;
    case 's': return 16;
    default: return std::nullopt;
  }
}

template <AtomQueryKind Kind>
Result<AtomQuery> with_u8(Result<uint8_t>&& n) {
  if (!n) return std::unexpected(std::move(n.error()));
  return leaf(Kind, *n);
}

}  // namespace

Result<AtomQuery> parse_primitive(SmartsParser& p) {
  const size_t start = p.pos;
  const char c = p.peek();
  ++p.pos;
  if (auto z = aliphatic_symbol(p, c)) return leaf(AtomQueryKind::AliphaticElement, *z);
  if (auto z = aromatic_symbol(c)) return leaf(AtomQueryKind::AromaticElement, *z);
  switch (c) {
    case '!': {
      if (p.at_end()) return std::unexpected(std::string("unexpected end in atom spec"));
      if (p.depth >= kMaxNesting) return nesting_error(p);
      ++p.depth;
      auto inner = parse_primitive(p);
      --p.depth;
      if (!inner) return inner;
      AtomQuery q = leaf(AtomQueryKind::Not);
      q.members.push_back(std::move(*inner));
      return q;
    }
    case '#': return with_u8<AtomQueryKind::AtomicNumber>(parse_u8(p));
    case '$':
      if (p.depth >= kMaxNesting) return nesting_error(p);
      return parse_recursive(p);
    case '*': return leaf(AtomQueryKind::Any);
    case 'A': return leaf(AtomQueryKind::Aliphatic);
    case 'a': return leaf(AtomQueryKind::Aromatic);
    case '+': return parse_charge(p, false);
    case '-': return parse_charge(p, true);
    case '@': {
      AtomQuery q = leaf(AtomQueryKind::ChiralTag);
      q.chirality = Chirality::Anticlockwise;
      if (p.next_is('@')) {
        ++p.pos;
        q.chirality = Chirality::Clockwise;
      }
      return q;
    }
    case 'H': return with_u8<AtomQueryKind::HydrogenCount>(parse_count_or_one(p));
    case 'D': return with_u8<AtomQueryKind::HeavyDegree>(parse_count_or_one(p));
    case 'R':
      if (p.next_is_digit()) return with_u8<AtomQueryKind::RingCount>(parse_u8(p));
      return leaf(AtomQueryKind::InRing);
    case 'X': return with_u8<AtomQueryKind::TotalConnections>(parse_u8(p));
    case 'x': return with_u8<AtomQueryKind::RingConnectivity>(parse_u8(p));
    case '^': return with_u8<AtomQueryKind::Hybrid>(parse_u8(p));
    case 'L': return with_u8<AtomQueryKind::LonePairs>(parse_u8(p));
    case 'r':
      if (p.next_is('{')) {
        ++p.pos;
        return parse_ring_size_braces(p);
      }
      if (p.next_is_digit()) return with_u8<AtomQueryKind::RingSize>(parse_u8(p));
      return leaf(AtomQueryKind::InRing);
    default:
      p.pos = start;
      return std::unexpected(fmt::format("unexpected '{}' at pos {} in atom spec", shown(c), start));
  }
}

// Primitives joined by '&' or written side by side; none at all is Any.
Result<AtomQuery> parse_and_high(SmartsParser& p) {
  std::vector<AtomQuery> items;
  while (!p.at_end()) {
    const char c = p.peek();
    if (c == ',' || c == ';' || c == ':' || c == ']') break;
    if (c == '&') {
      ++p.pos;
      continue;
    }
    auto q = parse_primitive(p);
    if (!q) return q;
    items.push_back(std::move(*q));
  }
  if (items.empty()) return leaf(AtomQueryKind::Any);
  return combine(AtomQueryKind::And, std::move(items));
}

Result<AtomQuery> parse_or(SmartsParser& p) {
  std::vector<AtomQuery> items;
  for (;;) {
    auto q = parse_and_high(p);
    if (!q) return q;
    items.push_back(std::move(*q));
    if (!p.next_is(',')) break;
    ++p.pos;
  }
  return combine(AtomQueryKind::Or, std::move(items));
}

namespace {

// After '[': or-groups joined by ';', an optional ":map", then ']'.
Result<QueryAtom> parse_bracket_atom(SmartsParser& p) {
  std::vector<AtomQuery> groups;
  for (;;) {
    auto q = parse_or(p);
    if (!q) return std::unexpected(std::move(q.error()));
    groups.push_back(std::move(*q));
    if (!p.next_is(';')) break;
    ++p.pos;
  }
  QueryAtom atom{combine(AtomQueryKind::And, std::move(groups)), std::nullopt};
  if (p.next_is(':')) {
    ++p.pos;
    auto map = parse_u8(p);
    if (!map) return std::unexpected(std::move(map.error()));
    atom.map = *map;
  }
  if (auto r = expect_char(p, ']'); !r) return std::unexpected(std::move(r.error()));
  return atom;
}

bool is_bond_char(char c) {
  switch (c) {
    case '-': case '=': case '#': case ':': case '~': case '@': case '!': case ',': case ';': return true;
    default: return false;
  }
}

// After `@{`: the bond's ring size, read as `r{...}` reads an atom's.
Result<BondQuery> ring_size_bond(SmartsParser& p) {
  auto range = parse_ring_size_braces(p);
  if (!range) return std::unexpected(std::move(range.error()));
  BondQuery q{BondQueryKind::RingSize, {}};
  q.value = range->value;
  q.upper = range->kind == AtomQueryKind::RingSize ? range->value
            : range->kind == AtomQueryKind::RingSizeAtLeast ? uint8_t{255}
                                                            : range->upper;
  return q;
}

// Groups separated by ';' (all hold), each of alternatives separated by ','
// (one holds), each of primitives side by side (all hold). A '!' not followed
// by '@' negates the whole remainder of the expression as one term.
Result<BondQuery> parse_bond_groups(SmartsParser& p) {
  std::vector<BondQuery> groups;
  for (;;) {
    std::vector<BondQuery> alternatives;
    for (;;) {
      std::vector<BondQuery> primitives;
      while (!p.at_end() && is_bond_char(p.peek()) && p.peek() != ',' && p.peek() != ';') {
        const char c = p.peek();
        ++p.pos;
        switch (c) {
          case '-': primitives.push_back({BondQueryKind::Single, {}}); break;
          case '=': primitives.push_back({BondQueryKind::Double, {}}); break;
          case '#': primitives.push_back({BondQueryKind::Triple, {}}); break;
          case ':': primitives.push_back({BondQueryKind::Aromatic, {}}); break;
          case '~': primitives.push_back({BondQueryKind::Any, {}}); break;
          case '@': {
            if (!p.next_is('{')) {
              primitives.push_back({BondQueryKind::Ring, {}});
              break;
            }
            ++p.pos;
            auto sized = ring_size_bond(p);
            if (!sized) return std::unexpected(std::move(sized.error()));
            primitives.push_back(std::move(*sized));
            break;
          }
          default: {  // '!'
            // `!@{...}` negates the ring size, as any other '!' does.
            if (p.next_is('@') && !(p.pos + 1 < p.text.size() && p.text[p.pos + 1] == '{')) {
              ++p.pos;
              primitives.push_back({BondQueryKind::NotRing, {}});
              break;
            }
            if (p.depth >= kMaxNesting) return nesting_error(p);
            ++p.depth;
            auto rest = parse_bond_groups(p);
            --p.depth;
            if (!rest) return rest;
            BondQuery negated{BondQueryKind::Not, {}};
            negated.members.push_back(std::move(*rest));
            primitives.push_back(std::move(negated));
          }
        }
      }
      if (!primitives.empty()) alternatives.push_back(combine(BondQueryKind::And, std::move(primitives)));
      if (!p.next_is(',')) break;
      ++p.pos;
    }
    if (!alternatives.empty()) groups.push_back(combine(BondQueryKind::Or, std::move(alternatives)));
    if (!p.next_is(';')) break;
    ++p.pos;
  }
  if (groups.empty()) return BondQuery{BondQueryKind::Default, {}};
  return combine(BondQueryKind::And, std::move(groups));
}

}  // namespace

Result<BondQuery> parse_bond_expr(SmartsParser& p) { return parse_bond_groups(p); }

Result<size_t> parse_atom(SmartsParser& p) {
  if (p.at_end()) return std::unexpected(std::string("unexpected end"));
  const size_t start = p.pos;
  const char c = p.peek();
  ++p.pos;
  QueryAtom atom;
  if (c == '*') {
    atom.query = leaf(AtomQueryKind::Any);
  } else if (c == '[') {
    auto bracket = parse_bracket_atom(p);
    if (!bracket) return std::unexpected(std::move(bracket.error()));
    atom = std::move(*bracket);
  } else if (c == 'A') {
    atom.query = leaf(AtomQueryKind::Aliphatic);
  } else if (c == 'a') {
    atom.query = leaf(AtomQueryKind::Aromatic);
  } else if (c == 'H') {
    atom.query = leaf(AtomQueryKind::AliphaticElement, 1);
  } else if (auto z = aliphatic_symbol(p, c)) {
    atom.query = leaf(AtomQueryKind::AliphaticElement, *z);
  } else if (auto za = aromatic_symbol(c)) {
    atom.query = leaf(AtomQueryKind::AromaticElement, *za);
  } else {
    return std::unexpected(fmt::format("unexpected atom char '{}' at pos {}", shown(c), start));
  }
  p.atoms.push_back(std::move(atom));
  return p.atoms.size() - 1;
}

namespace {

bool is_atom_start(char c) {
  switch (c) {
    case '*': case 'A': case 'B': case 'C': case 'F': case 'H': case 'I': case 'N': case 'O': case 'P': case 'S':
    case '[': case 'a': case 'c': case 'n': case 'o': case 'p': case 's': return true;
    default: return false;
  }
}

bool is_chain_bond_start(char c) {
  switch (c) {
    case '!': case '#': case '-': case '/': case ':': case '=': case '@': case '\\': case '~': return true;
    default: return false;
  }
}

}  // namespace

namespace {

// The ring-closure digit at p.pos on atom `current`: opens its ring bond or
// closes it, with the bond written at either end (the closing one if both),
// else the default bond.
void close_or_open_ring(SmartsParser& p, size_t current, std::optional<BondQuery> bond) {
  RingSlot& slot = p.rings[static_cast<size_t>(p.peek() - '0')];
  if (slot.open) {
    BondQuery query = bond ? std::move(*bond) : slot.bond ? std::move(*slot.bond) : BondQuery{BondQueryKind::Default, {}};
    p.bonds.push_back({std::move(query), slot.atom, current});
    slot = RingSlot{};
  } else {
    slot = {true, current, p.pos, std::move(bond)};
  }
  ++p.pos;
}

}  // namespace

// One chain with its branches. Stops, without consuming it, at ')' or at any
// character that continues no chain; the caller decides whether that is an
// error.
Result<void> parse_chain(SmartsParser& p, std::optional<size_t> current) {
  while (!p.at_end()) {
    const char c = p.peek();
    if (is_atom_start(c) || is_chain_bond_start(c)) {
      BondQuery query{BondQueryKind::Default, {}};
      if (!is_atom_start(c)) {
        auto q = parse_bond_expr(p);
        if (!q) return std::unexpected(std::move(q.error()));
        query = std::move(*q);
        // A bond written before a ring-closure digit is that ring bond's.
        if (current && p.next_is_digit()) {
          close_or_open_ring(p, *current, std::move(query));
          continue;
        }
      }
      auto atom = parse_atom(p);
      if (!atom) return std::unexpected(std::move(atom.error()));
      if (current) p.bonds.push_back({std::move(query), *current, *atom});
      current = *atom;
    } else if (c == '(') {
      if (p.depth >= kMaxNesting) return nesting_error(p);
      ++p.pos;
      ++p.depth;
      auto branch = parse_chain(p, current);
      --p.depth;
      if (!branch) return branch;
      if (auto r = expect_char(p, ')'); !r) return r;
    } else if (c >= '0' && c <= '9') {
      // A digit with no atom before it (start of text, or after a branch
      // that began there) has nothing to attach to and is passed over.
      if (current)
        close_or_open_ring(p, *current, std::nullopt);
      else
        ++p.pos;
    } else {
      return {};
    }
  }
  return {};
}

Result<SmartsPattern> parse_pattern(std::string_view text, size_t depth) {
  SmartsParser p;
  p.text = text;
  p.depth = depth;
  if (auto r = parse_chain(p, std::nullopt); !r) return std::unexpected(std::move(r.error()));
  if (!p.at_end()) return std::unexpected(fmt::format("unexpected '{}' at pos {}", shown(p.peek()), p.pos));
  const RingSlot* first_open = nullptr;
  for (const RingSlot& slot : p.rings)
    if (slot.open && (first_open == nullptr || slot.pos < first_open->pos)) first_open = &slot;
  if (first_open != nullptr)
    return std::unexpected(fmt::format("unclosed ring bond {} at pos {}", text[first_open->pos], first_open->pos));
  return SmartsPattern{std::move(p.atoms), std::move(p.bonds)};
}

}  // namespace tessanor::chem::smarts::parser

namespace tessanor::chem::smarts {

std::expected<SmartsPattern, std::string> parse_smarts(std::string_view text) { return parser::parse_pattern(text, 0); }

}  // namespace tessanor::chem::smarts
