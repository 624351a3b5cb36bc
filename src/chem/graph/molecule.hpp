#pragma once
// The molecule model: an undirected graph of Atom nodes and Bond edges with
// 32-bit dense indices in insertion order, and the SMILES it came from.
//
// Neighbour order matters to many results: the bonds of an atom are visited
// first where the atom is the first endpoint (most recent first), then where it
// is the second endpoint (most recent first), a self-bond only once. The graph
// keeps the two per-atom list heads and per-bond "next" links that give
// exactly this order.
#include <array>
#include <cstdint>
#include <expected>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tessanor {

enum class BondOrder : uint8_t { Single = 0, Double = 1, Triple = 2, Aromatic = 3, Unknown = 4 };
enum class Hybridization : uint8_t { SP = 0, SP2 = 1, SP3 = 2, SP3D = 3, SP3D2 = 4, Unknown = 5 };
enum class Chirality : uint8_t { None = 0, Clockwise = 1 /* "@@" */, Anticlockwise = 2 /* "@" */ };
enum class BondDirection : uint8_t { None = 0, Up = 1 /* "/" */, Down = 2 /* "\" */ };

// "SINGLE", "DOUBLE", "TRIPLE", "AROMATIC", "UNKNOWN"
const char* name(BondOrder order);
// "SP", "SP2", "SP3", "SP3D", "SP3D2", "Unknown"
const char* name(Hybridization hybridization);

struct Atom {
  uint8_t element = 0;  // atomic number; 0 for the wildcard '*'
  int8_t formal_charge = 0;
  uint8_t hydrogen_count = 0;  // written in a bracket atom
  Hybridization hybridization = Hybridization::Unknown;
  Chirality chirality = Chirality::None;
};

struct Bond {
  BondDirection direction = BondDirection::None;
  BondOrder order = BondOrder::Single;
};

class MolGraph {
 public:
  using Index = uint32_t;
  static constexpr Index kNone = std::numeric_limits<Index>::max();

  void reserve(size_t atoms, size_t bonds) {
    atoms_.reserve(atoms);
    heads_.reserve(atoms);
    bonds_.reserve(bonds);
    ends_.reserve(bonds);
    next_.reserve(bonds);
  }
  Index add_atom(const Atom& atom) {
    atoms_.push_back(atom);
    heads_.push_back({kNone, kNone});
    return static_cast<Index>(atoms_.size() - 1);
  }
  // Checks nothing but that both atoms exist: a second bond between the same
  // atoms, or a bond from an atom to itself, is accepted.
  Index add_bond(Index first, Index second, const Bond& bond) {
    if (first >= atoms_.size() || second >= atoms_.size())
      throw std::out_of_range("MolGraph::add_bond: endpoint is not an atom of the graph");
    const auto e = static_cast<Index>(bonds_.size());
    bonds_.push_back(bond);
    ends_.push_back({first, second});
    next_.push_back({heads_[first][0], heads_[second][1]});
    heads_[first][0] = e;
    heads_[second][1] = e;
    return e;
  }

  size_t atom_count() const { return atoms_.size(); }
  size_t bond_count() const { return bonds_.size(); }
  const Atom& atom(size_t i) const { return atoms_[i]; }
  Atom& atom(size_t i) { return atoms_[i]; }
  const Bond& bond(size_t e) const { return bonds_[e]; }
  Bond& bond(size_t e) { return bonds_[e]; }
  std::pair<Index, Index> endpoints(size_t e) const { return {ends_[e][0], ends_[e][1]}; }
  const std::vector<Atom>& atoms() const { return atoms_; }
  const std::vector<Bond>& bonds() const { return bonds_; }

  // f(bond index, other atom) for every bond incident to `a`, in neighbour order.
  template <class F>
  void for_each_incident(Index a, F&& f) const {
    for (Index e = heads_[a][0]; e != kNone; e = next_[e][0]) f(e, ends_[e][1]);
    for (Index e = heads_[a][1]; e != kNone; e = next_[e][1])
      if (ends_[e][0] != a) f(e, ends_[e][0]);
  }
  std::vector<Index> neighbors(Index a) const {
    std::vector<Index> out;
    for_each_incident(a, [&](Index, Index other) { out.push_back(other); });
    return out;
  }
  size_t degree(Index a) const {
    size_t n = 0;
    for_each_incident(a, [&](Index, Index) { ++n; });
    return n;
  }
  size_t hydrogen_neighbours(Index a) const {
    size_t n = 0;
    for_each_incident(a, [&](Index, Index other) { n += atoms_[other].element == 1 ? 1 : 0; });
    return n;
  }
  bool has_aromatic_bond(Index a) const {
    bool found = false;
    for_each_incident(a, [&](Index e, Index) { found = found || bonds_[e].order == BondOrder::Aromatic; });
    return found;
  }
  // The first bond between a and b in a's neighbour order, or kNone.
  Index find_bond(Index a, Index b) const {
    Index found = kNone;
    for_each_incident(a, [&](Index e, Index other) {
      if (found == kNone && other == b) found = e;
    });
    return found;
  }

 private:
  std::vector<Atom> atoms_;
  std::vector<Bond> bonds_;
  std::vector<std::array<Index, 2>> ends_;
  std::vector<std::array<Index, 2>> next_;
  std::vector<std::array<Index, 2>> heads_;
};

// The neighbours of a tetrahedrally marked atom in the order the SMILES wrote
// them, against which its '@'/'@@' is read: the preceding atom, then its
// hydrogens (written in the bracket or added as implicit, ascending index),
// then the ring-closure partners in the order of the digits written on the
// atom, then the branches and the following chain atom. An atom with three
// neighbours and no hydrogen lists itself second, after its first written
// neighbour: its lone pair, which the mark counts as a fourth neighbour.
struct WrittenNeighbors {
  MolGraph::Index atom;
  std::vector<MolGraph::Index> neighbors;
};

struct Molecule {
  MolGraph graph;
  std::string smiles;  // exactly as passed in
  // One entry per atom with chirality Clockwise or Anticlockwise, ascending by
  // atom; indices are those of `graph` (after the largest fragment was kept).
  std::vector<WrittenNeighbors> written_neighbors;

  // The written neighbour order of `atom`, or nullptr when it carries no mark.
  const std::vector<MolGraph::Index>* written_order(MolGraph::Index atom) const;

  // Parses SMILES, adds implicit hydrogens as explicit atoms and keeps the
  // largest fragment. Safe to call from many threads at once.
  static std::expected<Molecule, std::string> from_smiles(std::string_view smiles);
};

}  // namespace tessanor
