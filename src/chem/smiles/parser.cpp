/*
 * Builds the atoms and bonds of a MolGraph from SMILES text by recursive descent. One cursor,
 * ParserState::pos, is shared by every nested call; a '(' makes the chain reader call itself, and
 * a ')' hands control back. A bond symbol waits in a Pending until the next atom or ring digit
 * uses it, and a ring number waits in open_rings until it appears again. Atoms with a chirality
 * mark also collect their neighbours in text order. Errors return as messages and leave the state
 * half built, so a failed state can't be resumed.
 */
#include "chem/smiles/parser.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "base/platform/interrupt.hpp"

namespace tessanor::chem::smiles {
namespace {

using Index = MolGraph::Index;

// Atoms read between two stop checks (one less than a power of two).
constexpr Index kPollMask = 4095;

// Plain ASCII comparisons do not depend on the locale and are defined for negative char values,
// which the <cctype> functions do not accept.
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_upper(char c) { return c >= 'A' && c <= 'Z'; }
bool is_lower(char c) { return c >= 'a' && c <= 'z'; }
char to_upper(char c) { return is_lower(c) ? static_cast<char>(c - 'a' + 'A') : c; }

// The character at `pos` for a message, whole: ASCII as itself, a UTF-8
// sequence as itself and its code point (an accent or an invisible character
// stays readable), any other byte by its value, so the message stays valid
// text whatever the input bytes were; "end of input" past the end.
std::string shown_at(std::string_view text, size_t pos) {
  if (pos >= text.size()) return "end of input";
  const auto lead = static_cast<unsigned char>(text[pos]);
  if (lead < 0x80) return std::string(1, text[pos]);
  // The lead byte gives the sequence length; 0 marks a continuation byte (0x80 to 0xBF), which
  // cannot start a character.
  const size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
  // Keeps the payload bits of the lead byte: 0x1F for two bytes, 0x0F for three, 0x07 for four.
  // For C3 A9 this gives 3, and the loop makes it (3 << 6) | 0x29 = 0xE9.
  char32_t code = lead & (0x7F >> length);
  bool valid = length != 0 && lead <= 0xF4 && pos + length <= text.size();
  // The length check above is already part of `valid`, so no byte past the end of the text is
  // read.
  for (size_t k = 1; valid && k < length; ++k) {
    const auto b = static_cast<unsigned char>(text[pos + k]);
    valid = (b & 0xC0) == 0x80;
    code = (code << 6) | (b & 0x3F);
  }
  // Overlong forms, surrogates and values past U+10FFFF are not characters.
  constexpr char32_t kShortest[] = {0, 0, 0x80, 0x800, 0x10000};
  // The table is indexed by length: C0 AF decodes to 0x2F, below the 0x80 that two bytes must
  // reach, so it is shown as a byte.
  if (!valid || code < kShortest[length] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF)
    return fmt::format("byte 0x{:02X}", lead);
  return fmt::format("{} (U+{:04X})", text.substr(pos, length), static_cast<uint32_t>(code));
}

std::string unexpected(std::string_view text, size_t pos) { return "Unexpected character: " + shown_at(text, pos); }

// Elements accepted outside brackets (the organic subset).
int organic_element(std::string_view symbol) {
  // Unknown symbols give -1 rather than 0, because 0 is the number of the '*' atom.
  if (symbol.size() == 1) {
    switch (symbol[0]) {
      case '*': return 0;
      case 'B': return 5;
      case 'C': return 6;
      case 'N': return 7;
      case 'O': return 8;
      case 'F': return 9;
      case 'P': return 15;
      case 'S': return 16;
      case 'I': return 53;
      default: return -1;
    }
  }
  if (symbol == "Cl") return 17;
  if (symbol == "Br") return 35;
  return -1;
}

struct BracketElement {
  const char* symbol;
  uint8_t number;
};
// An element absent from this table is refused even in brackets; there is no entry for 43, for
// example, between Mo and Ru.
constexpr BracketElement kBracketElements[] = {
    {"*", 0},   {"H", 1},   {"B", 5},   {"C", 6},   {"N", 7},   {"O", 8},   {"F", 9},   {"P", 15},
    {"S", 16},  {"K", 19},  {"V", 23},  {"Y", 39},  {"I", 53},  {"W", 74},  {"He", 2},  {"Li", 3},
    {"Be", 4},  {"Ne", 10}, {"Na", 11}, {"Mg", 12}, {"Al", 13}, {"Si", 14}, {"Cl", 17}, {"Ar", 18},
    {"Ca", 20}, {"Sc", 21}, {"Ti", 22}, {"Cr", 24}, {"Mn", 25}, {"Fe", 26}, {"Co", 27}, {"Ni", 28},
    {"Cu", 29}, {"Zn", 30}, {"Ga", 31}, {"Ge", 32}, {"As", 33}, {"Se", 34}, {"Br", 35}, {"Kr", 36},
    {"Rb", 37}, {"Sr", 38}, {"Zr", 40}, {"Nb", 41}, {"Mo", 42}, {"Ru", 44}, {"Rh", 45}, {"Pd", 46},
    {"Ag", 47}, {"Cd", 48}, {"In", 49}, {"Sn", 50}, {"Sb", 51}, {"Te", 52}, {"Xe", 54}, {"Cs", 55},
    {"Ba", 56}, {"La", 57}, {"Re", 75}, {"Os", 76}, {"Ir", 77}, {"Pt", 78}, {"Au", 79}, {"Hg", 80},
    {"Tl", 81}, {"Pb", 82}, {"Bi", 83},
};

// Exact, case-sensitive search. bracket_atom raises a lowercase aromatic symbol to uppercase
// first, so 'n' is looked up as "N".
int bracket_element(std::string_view symbol) {
  for (const auto& e : kBracketElements)
    if (symbol == e.symbol) return e.number;
  return -1;
}

bool aromatic(const Atom& a) { return a.hybridization == Hybridization::SP2; }

// Pending bond of one chain. `written` marks an explicit '-', which stays
// SINGLE even between two aromatic atoms.
struct Pending {
  BondOrder order = BondOrder::Single;
  BondDirection direction = BondDirection::None;
  bool written = false;
};

// The order of a bond whose text gave `order`: an unwritten bond between two
// aromatic atoms is aromatic (until the ring pass of from_smiles makes it
// single when it lies on no ring), an explicit '-' stays single.
BondOrder bond_order(BondOrder order, bool written, const Atom& a, const Atom& b) {
  if (order == BondOrder::Single && !written && aromatic(a) && aromatic(b)) return BondOrder::Aromatic;
  return order;
}

// Holds only a reference: all lasting progress is in the ParserState, which must outlive the
// Reader. What belongs to a single branch level (previous atom, pending bond) lives in the
// parameters and locals of chain.
class Reader {
 public:
  explicit Reader(ParserState& s) : s_(s) {}

  std::expected<void, std::string> chain(bool has_previous, Index previous);

 private:
  bool at_end() const { return s_.pos >= s_.text.size(); }
  // Returns '\0' past the end, which a NUL byte in the text would also give; callers that must
  // tell the two apart ask has_byte.
  char peek(size_t ahead = 0) const {
    return s_.pos + ahead < s_.text.size() ? s_.text[s_.pos + ahead] : '\0';
  }
  bool has_byte(size_t ahead = 0) const { return s_.pos + ahead < s_.text.size(); }

  // Finds the neighbour list of a chirality-marked atom, or nullptr for an unmarked one. The
  // binary search relies on `written` being sorted by atom index, which holds because add_atom
  // appends in creation order. The range test first answers cheaply for atoms outside the marked
  // span. The pointer is valid only until add_atom next grows `written`.
  std::vector<Index>* written_of(Index atom) {
    auto& w = s_.written;
    if (w.empty() || atom < w.front().atom || atom > w.back().atom) return nullptr;
    const auto it = std::lower_bound(w.begin(), w.end(), atom,
                                     [](const WrittenNeighbors& x, Index a) { return x.atom < a; });
    return (it != w.end() && it->atom == atom) ? &it->neighbors : nullptr;
  }

  Index add_atom(const Atom& atom, bool has_previous) {
    const Index i = s_.graph.add_atom(atom);
    // `written` and `preceded` grow together, so the same position in both describes the same
    // atom.
    if (atom.chirality != Chirality::None) {
      s_.written.push_back({i, {}});
      s_.preceded.push_back(has_previous ? 1 : 0);
    }
    return i;
  }

  // Records the bond in the neighbour lists of both ends. A new atom is linked before its ring
  // digits or branches are read, so the atom before it takes the first place in its list.
  void add_bond(Index first, Index second, BondOrder order, BondDirection direction) {
    s_.graph.add_bond(first, second, Bond{direction, order});
    if (auto* w = written_of(first)) w->push_back(second);
    if (auto* w = written_of(second)) w->push_back(first);
  }

  void chain_bond(Index previous, Index atom, const Pending& pending) {
    const BondOrder order = bond_order(pending.order, pending.written, s_.graph.atom(previous), s_.graph.atom(atom));
    add_bond(previous, atom, order, pending.direction);
  }

  std::expected<Index, std::string> organic_atom(bool has_previous);
  std::expected<Index, std::string> bracket_atom(bool has_previous);
  std::expected<void, std::string> ring_number(int number, Index previous, Pending& pending);

  ParserState& s_;
};

std::expected<Index, std::string> Reader::organic_atom(bool has_previous) {
  const char first = peek();
  ++s_.pos;
  std::string symbol(1, first);
  // Only Br, Cl, Cr and Cu take a second letter here. Any other pair is left as two symbols, so
  // "CN" yields a carbon and then a nitrogen.
  if (has_byte()) {
    const char next = peek();
    // "Co" is a C and an aromatic o (`C1=CoC=C1`); Cu and Cr, which are no
    // such pair, are read whole to be refused by name.
    if ((first == 'B' && next == 'r') || (first == 'C' && (next == 'l' || next == 'r' || next == 'u'))) {
      symbol.push_back(next);
      ++s_.pos;
    }
  }
  const bool is_aromatic = is_lower(first);
  // The lookup knows only uppercase symbols; the lowercase form survives as SP2 in the atom.
  if (is_aromatic) symbol[0] = to_upper(symbol[0]);
  const int element = organic_element(symbol);
  if (element < 0) return std::unexpected(fmt::format("Unknown element: {}", symbol));
  Atom atom;
  atom.element = static_cast<uint8_t>(element);
  atom.hybridization = is_aromatic ? Hybridization::SP2 : Hybridization::SP3;
  return add_atom(atom, has_previous);
}

// Reads the bracket parts in one fixed order: isotope, symbol, chirality, hydrogens, charge, ']'.
// A part out of order is not skipped but ends in the "Expected ']'" error. The atom joins the
// graph only after the ']' has been read, so a malformed bracket adds none.
std::expected<Index, std::string> Reader::bracket_atom(bool has_previous) {
  ++s_.pos;  // '['
  while (has_byte() && is_digit(peek())) ++s_.pos;  // isotope, not kept
  std::string symbol;
  bool is_aromatic = false;
  if (has_byte()) {
    const char c = peek();
    if (is_upper(c)) {
      symbol.push_back(c);
      ++s_.pos;
      // A lowercase letter after an uppercase one always belongs to the symbol, so "[Cu+2]" is
      // copper; in "[CH4]" the H is uppercase and is left for the hydrogen count.
      if (has_byte() && is_lower(peek())) {
        symbol.push_back(peek());
        ++s_.pos;
      }
    } else if (is_lower(c)) {
      symbol.push_back(to_upper(c));
      is_aromatic = true;
      ++s_.pos;
    } else if (c == '*') {
      symbol.push_back(c);
      ++s_.pos;
    }
  }
  if (symbol.empty())
    return std::unexpected(fmt::format("Unknown bracket element: expected an element symbol, found {}",
                                       shown_at(s_.text, s_.pos)));
  const int element = bracket_element(symbol);
  if (element < 0) return std::unexpected(fmt::format("Unknown bracket element: {}", symbol));

  Atom atom;
  atom.element = static_cast<uint8_t>(element);
  atom.hybridization = is_aromatic ? Hybridization::SP2 : Hybridization::SP3;
  if (peek() == '@' && has_byte()) {
    // "@@" must be tested before a lone '@', or its second '@' would be left over and fail the ']'
    // check.
    if (has_byte(1) && peek(1) == '@') {
      atom.chirality = Chirality::Clockwise;
      s_.pos += 2;
    } else {
      atom.chirality = Chirality::Anticlockwise;
      ++s_.pos;
    }
  }
  // A bare H counts as 1, and a single digit replaces that: "[NH3+]" gives 3. A hydrogen atom
  // itself, as in "[H+]", was already consumed as the symbol.
  if (has_byte() && peek() == 'H') {
    ++s_.pos;
    atom.hydrogen_count = 1;
    if (has_byte() && is_digit(peek())) {
      atom.hydrogen_count = static_cast<uint8_t>(peek() - '0');
      ++s_.pos;
    }
  }
  if (has_byte() && (peek() == '+' || peek() == '-')) {
    const char sign = peek();
    const int unit = sign == '+' ? 1 : -1;
    ++s_.pos;
    int charge = unit;
    if (has_byte() && is_digit(peek())) {
      charge = unit * (peek() - '0');
      ++s_.pos;
    } else {
      // Repeated signs add up to at most three: "+++" gives 3, and a fourth sign fails the ']'
      // check. The digit form reads one digit, so "-2" gives -2.
      for (int k = 0; k < 2 && has_byte() && peek() == sign; ++k) {
        charge += unit;
        ++s_.pos;
      }
    }
    atom.formal_charge = static_cast<int8_t>(charge);
  }
  if (!has_byte() || peek() != ']') return std::unexpected(std::string("Expected ']'"));
  ++s_.pos;
  return add_atom(atom, has_previous);
}

// The first use of a number opens the ring at `previous`, the second closes it with a bond. In
// "C1CCCCC1" atom 0 opens ring 1 and atom 5 closes it, bonding 5 to 0. Either way the pending bond
// is used up, so it does not also apply to the next atom.
std::expected<void, std::string> Reader::ring_number(int number, Index previous, Pending& pending) {
  OpenRing& ring = s_.open_rings[static_cast<size_t>(number)];
  if (ring.atom == MolGraph::kNone) {
    ring.atom = previous;
    ring.order = pending.order;
    ring.written = pending.written;
    ring.direction = pending.direction;
    ring.slot = MolGraph::kNone;
    // The closure may come many atoms later, but its neighbour counts at the place of the opening
    // digit. A reserved slot keeps that place while further neighbours are appended.
    if (auto* w = written_of(previous)) {
      ring.slot = static_cast<Index>(w->size());
      w->push_back(MolGraph::kNone);  // filled with the partner at the closure
    }
  } else {
    // `ring` is a reference into the table, so its values are copied before the reset. The reset
    // frees the number for another ring later in the text.
    const OpenRing open = ring;
    ring = OpenRing{};
    // A closure onto its own atom or onto an atom already bonded to it would
    // make a self-loop or a second bond, which no later stage handles.
    if (open.atom == previous || s_.graph.find_bond(previous, open.atom) != MolGraph::kNone)
      return std::unexpected(fmt::format("Invalid ring closure: {}", number));
    // A bond symbol may stand at either digit. The closing one wins unless it is single, in which
    // case the opening one is taken: "C=1CCCCC1" closes with a double bond.
    BondOrder order = pending.order;
    if (order == BondOrder::Single) order = open.order;
    order = bond_order(order, pending.written || open.written, s_.graph.atom(previous), s_.graph.atom(open.atom));
    const BondDirection direction = pending.direction != BondDirection::None ? pending.direction : open.direction;
    s_.graph.add_bond(previous, open.atom, Bond{direction, order});
    if (auto* w = written_of(previous)) w->push_back(open.atom);
    // A slot was reserved only if the opener has a list, so written_of cannot return nullptr here.
    if (open.slot != MolGraph::kNone) (*written_of(open.atom))[open.slot] = previous;
  }
  pending = Pending{};
  return {};
}

// `previous` and `has_previous` are copies, so when a branch returns, the caller still continues
// from the atom before the '('. In "CC(O)N" both O and N are bonded to atom 1.
std::expected<void, std::string> Reader::chain(bool has_previous, Index previous) {
  Pending pending;
  while (!at_end()) {
    const char c = peek();
    switch (c) {
      // The explicit mark matters between aromatic atoms: in "c1ccccc1-c1ccccc1" it keeps the link
      // between the rings single, where an unwritten bond would start as aromatic.
      case '-':
        pending.order = BondOrder::Single;
        pending.written = true;
        ++s_.pos;
        continue;
      case '=': pending.order = BondOrder::Double; ++s_.pos; continue;
      case '#': pending.order = BondOrder::Triple; ++s_.pos; continue;
      case ':': pending.order = BondOrder::Aromatic; ++s_.pos; continue;
      case '/': pending = {BondOrder::Single, BondDirection::Up}; ++s_.pos; continue;
      case '\\': pending = {BondOrder::Single, BondDirection::Down}; ++s_.pos; continue;
      // Forgetting the previous atom is what separates the pieces: the next atom gets no chain
      // bond and is counted in `unbonded`. Ring numbers stay open across the dot, so "C1.C1" still
      // bonds its two atoms.
      case '.':
        pending = Pending{};
        has_previous = false;
        ++s_.pos;
        continue;
      // The ')' stays unread so that the caller can check it: the branch case expects it there,
      // and parse refuses it at top level.
      case ')': return {};
      case '(': {
        // Tested before descending, so the depth counts open branches only and drops again after
        // each one. On an error it is not restored, since the whole read ends.
        if (s_.depth >= kMaxBranchDepth)
          return std::unexpected(fmt::format("Branches nested deeper than {}", kMaxBranchDepth));
        ++s_.pos;
        ++s_.depth;
        if (auto r = chain(has_previous, previous); !r) return r;
        --s_.depth;
        if (at_end() || peek() != ')') return std::unexpected(std::string("Expected ')'"));
        ++s_.pos;
        continue;
      }
      default: break;
    }
    int number = -1;
    if (is_digit(c)) {
      number = c - '0';
      ++s_.pos;
    } else if (c == '%') {
      // Exactly two digits must follow: "%12" gives 10 * 1 + 2 = 12. The largest value, 99, still
      // fits the 100 entries of open_rings.
      if (!has_byte(2) || !is_digit(peek(1)) || !is_digit(peek(2))) return std::unexpected(unexpected(s_.text, s_.pos));
      number = 10 * (peek(1) - '0') + (peek(2) - '0');
      s_.pos += 3;
    }
    if (number >= 0) {
      if (number == 0 || !has_previous) continue;
      if (auto r = ring_number(number, previous, pending); !r) return r;
      continue;
    }
    std::expected<Index, std::string> atom = std::unexpected(std::string());
    if (c == '[')
      atom = bracket_atom(has_previous);
    else if (is_upper(c) || is_lower(c) || c == '*')
      atom = organic_atom(has_previous);
    else
      return std::unexpected(unexpected(s_.text, s_.pos));
    if (!atom) return std::unexpected(std::move(atom.error()));
    if (has_previous)
      chain_bond(previous, *atom, pending);
    else
      ++s_.unbonded;
    pending = Pending{};
    previous = *atom;
    has_previous = true;
    // A text of a million atoms reads for a noticeable time.
    if ((*atom & kPollMask) == kPollMask) base::platform::check_interrupt();
  }
  return {};
}

}  // namespace

std::expected<void, std::string> parse_chain(ParserState& state, bool has_previous, MolGraph::Index previous) {
  return Reader(state).chain(has_previous, previous);
}

std::expected<void, std::string> parse(ParserState& state) {
  if (auto r = parse_chain(state, false, MolGraph::kNone); !r) return r;
  // The top-level chain stops early without an error only at a ')', so text left over here means
  // an unmatched one.
  if (state.pos < state.text.size()) return std::unexpected(unexpected(state.text, state.pos));
  // Entry 0 is never opened, so the scan starts at 1; with several rings open, the lowest number
  // is reported.
  for (size_t number = 1; number < state.open_rings.size(); ++number)
    if (state.open_rings[number].atom != MolGraph::kNone)
      return std::unexpected(fmt::format("Unclosed ring bond: {}", number));
  return {};
}

}  // namespace tessanor::chem::smiles
