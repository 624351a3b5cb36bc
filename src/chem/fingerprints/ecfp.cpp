#include "chem/fingerprints/ecfp.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <vector>

#include <fmt/format.h>

namespace tessanor::chem::fingerprints::ecfp {
namespace {

using Index = MolGraph::Index;

uint64_t initial_identifier(const MolGraph& g, Index a) {
  const Atom& atom = g.atom(a);
  uint64_t degree = 0, hydrogens = 0;
  bool aromatic = false;
  g.for_each_incident(a, [&](Index e, Index other) {
    ++degree;
    hydrogens += g.atom(other).element == 1;
    aromatic = aromatic || g.bond(e).order == BondOrder::Aromatic;
  });
  // The ring word is 1 for every atom with a bond: the neighbour-to-atom path
  // query it stands for always finds the direct bond. It is kept as a word so
  // the identifiers stay those of that definition.
  const uint64_t ring_word = degree > 0 ? 1 : 0;
  uint64_t h = kFnvOffset;
  h = fnv_word(h, atom.element);
  h = fnv_word(h, degree);
  h = fnv_word(h, hydrogens);
  h = fnv_word(h, static_cast<uint64_t>(static_cast<int64_t>(atom.formal_charge) + 10));
  h = fnv_word(h, ring_word);
  h = fnv_word(h, aromatic ? 1 : 0);
  return h;
}

}  // namespace

uint64_t bond_number(BondOrder order) {
  switch (order) {
    case BondOrder::Single: return 1;
    case BondOrder::Double: return 2;
    case BondOrder::Triple: return 3;
    case BondOrder::Aromatic: return 4;
    case BondOrder::Unknown: return 0;
  }
  return 0;
}

uint64_t bond_seed(BondOrder order) {
  static constexpr std::array<uint64_t, 5> kSeeds = {fnv_word(kFnvOffset, 1), fnv_word(kFnvOffset, 2),
                                                     fnv_word(kFnvOffset, 3), fnv_word(kFnvOffset, 4),
                                                     fnv_word(kFnvOffset, 0)};
  const auto code = static_cast<size_t>(order);
  return code < kSeeds.size() ? kSeeds[code] : fnv_word(kFnvOffset, bond_number(order));
}

Fingerprint compute_ecfp(const MolGraph& g, uint64_t radius, uint64_t n_bits) {
  const size_t n = g.atom_count();
  Fingerprint fp;
  fp.n_bits = std::max(n_bits, kMinBits);
  fp.radius = radius;
  // Each identifier sets its bit in a bitmap of the fingerprint's length,
  // read out in order at the end: no search per identifier, and no node per
  // bit (a tree of on bits cost as much as the hashing of a small molecule).
  // Past kMaxBitmapBits the bits are kept sparse, sorted once.
  constexpr uint64_t kMaxBitmapBits = uint64_t{1} << 16;
  const bool dense = fp.n_bits <= kMaxBitmapBits;
  std::vector<uint64_t> bitmap(dense ? (fp.n_bits + 63) / 64 : 0), sparse;
  // The usual lengths are powers of two, where a mask replaces the division.
  const bool power_of_two = std::has_single_bit(fp.n_bits);
  const auto set_bit = [&](uint64_t identifier) {
    const uint64_t bit = power_of_two ? identifier & (fp.n_bits - 1) : identifier % fp.n_bits;
    if (dense)
      bitmap[bit / 64] |= uint64_t{1} << (bit % 64);
    else
      sparse.push_back(bit);
  };
  const auto sort_unique = [&] {
    std::sort(sparse.begin(), sparse.end());
    sparse.erase(std::unique(sparse.begin(), sparse.end()), sparse.end());
  };
  // The incidences in one block, walked every iteration: atom a's neighbours
  // are other[start[a] … start[a + 1]), with their bonds' hash seeds.
  std::vector<size_t> start(n + 1);
  std::vector<Index> other;
  std::vector<uint64_t> seed;
  other.reserve(2 * g.bond_count());
  seed.reserve(2 * g.bond_count());
  std::vector<uint64_t> previous(n), current(n);
  for (size_t a = 0; a < n; ++a) {
    start[a] = other.size();
    g.for_each_incident(static_cast<Index>(a), [&](Index e, Index b) {
      other.push_back(b);
      seed.push_back(bond_seed(g.bond(e).order));
    });
    previous[a] = initial_identifier(g, static_cast<Index>(a));
    set_bit(previous[a]);
  }
  start[n] = other.size();
  std::vector<uint64_t> view(other.size());
  for (uint64_t r = 0; r < radius; ++r) {
    // A deep radius repeats bits; compacting keeps the sparse list near the
    // size of the answer.
    if (sparse.size() > 8 * n) sort_unique();
    // Each neighbour as seen across its bond, then sorted per atom.
    for (size_t k = 0; k < other.size(); ++k) view[k] = fnv_hash_word(seed[k], previous[other[k]]);
    // An atom has a handful of neighbours: a plain insertion sort beats the
    // general sort's set-up.
    for (size_t a = 0; a < n; ++a)
      for (size_t i = start[a] + 1; i < start[a + 1]; ++i)
        for (size_t j = i; j > start[a] && view[j] < view[j - 1]; --j) std::swap(view[j], view[j - 1]);
    // Each atom's hash is one serial chain of multiplications; four atoms
    // side by side keep the multiplier busy while each chain waits.
    constexpr size_t kLanes = 4;
    for (size_t a0 = 0; a0 < n; a0 += kLanes) {
      const size_t lanes = std::min(kLanes, n - a0);
      std::array<uint64_t, kLanes> h{};
      std::array<size_t, kLanes> pos{}, end{};
      for (size_t k = 0; k < lanes; ++k) {
        h[k] = fnv_hash_word(kFnvOffset, previous[a0 + k]);
        pos[k] = start[a0 + k];
        end[k] = start[a0 + k + 1];
      }
      for (bool more = true; more;) {
        more = false;
        for (size_t k = 0; k < lanes; ++k)
          if (pos[k] < end[k]) {
            h[k] = fnv_hash_word(h[k], view[pos[k]++]);
            more = true;
          }
      }
      for (size_t k = 0; k < lanes; ++k) {
        current[a0 + k] = h[k];
        set_bit(h[k]);
      }
    }
    std::swap(previous, current);
  }
  if (dense) {
    for (size_t w = 0; w < bitmap.size(); ++w)
      for (uint64_t word = bitmap[w]; word != 0; word &= word - 1)
        fp.on_bits.push_back(64 * w + static_cast<uint64_t>(std::countr_zero(word)));
  } else {
    sort_unique();
    fp.on_bits = std::move(sparse);
  }
  fp.density = static_cast<double>(fp.on_bits.size()) / static_cast<double>(fp.n_bits);
  return fp;
}

std::expected<Fingerprint, std::string> compute_ecfp(std::string_view smiles, uint64_t radius, uint64_t n_bits) {
  if (radius > kMaxRadius) return std::unexpected(fmt::format("radius must be <= {}", kMaxRadius));
  auto m = Molecule::from_smiles(smiles);
  if (!m) return std::unexpected(std::move(m.error()));
  return compute_ecfp(m->graph, radius, n_bits);
}

double tanimoto(const Fingerprint& a, const Fingerprint& b) {
  size_t common = 0;
  auto i = a.on_bits.begin(), j = b.on_bits.begin();
  while (i != a.on_bits.end() && j != b.on_bits.end()) {
    if (*i < *j) {
      ++i;
    } else if (*j < *i) {
      ++j;
    } else {
      ++common;
      ++i;
      ++j;
    }
  }
  const size_t all = a.on_bits.size() + b.on_bits.size() - common;
  if (all == 0) return 1.0;
  return static_cast<double>(common) / static_cast<double>(all);
}

}  // namespace tessanor::chem::fingerprints::ecfp
