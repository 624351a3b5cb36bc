#pragma once
// The attempt log of an embedding: why each attempt ended, and when further
// attempts will not change the outcome. Only the attempt loop (embed.cpp)
// and its tests use it.
#include <algorithm>
#include <array>
#include <cstddef>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>
#include <fmt/format.h>

namespace tessanor::geometry::conformer::detail {

// Why attempts ended, in the order the checks run. A failed call names the
// most frequent (the earliest of equals), so that a user can tell a molecule
// whose bounds cannot be met from one whose stereo marks cannot.
enum class Rejection : size_t {
  Embedding,
  Energy,
  Tetrahedral,
  Chiral,
  BondedPair,
  Planarity,
  DoubleBond,
  DoubleBondTwist,
  DoubleBondStereo,
  RefinedGeometry,
  Count
};

constexpr std::array<const char*, static_cast<size_t>(Rejection::Count)> kRejectionText = {
    "the metric-matrix embedding from the distance bounds failed",
    "the bounds error after minimisation was too high (energy check)",
    "a ring-fusion centre lost its tetrahedral shape (tetrahedral check)",
    "a stereocentre came out inverted (chiral check)",
    "a bond or 1-3 distance lay far outside its bounds (bonded pair check)",
    "a planar group or a held angle came out of shape (planarity check)",
    "a substituent stood in line with a double bond (double bond check)",
    "a double bond outside rings came out twisted (double bond twist check)",
    "a marked double bond came out on the other side (double bond stereo check)",
    "the refined conformer had a bond or angle outside its bounds (refined bond and angle check)",
};

// Rejections by one check at the same atoms, with no rejection by that check
// elsewhere between them, before the call stops: a check that names atoms (a
// centre, a bond, a pair) fails one place again and again only when the
// bounds, the marks or the refinement's terms make it fail there; a place
// that comes out right on one attempt in five fails 20 times before the call
// succeeds about once in a hundred calls. Rejections by other checks between
// them neither count nor break the run: they say nothing about this place,
// and a trans-fused bicyclobutane, whose refined centres came out inverted on
// every attempt that reached that check but lost one attempt in ten to the
// bonded-pair check before it, ran its whole budget on every seed. The
// planarity and pair checks stop the call too: the two molecules found
// failing one place for hundreds of attempts and then passing (an acylurea's
// imide N–C, an ammonium's held angle) had bounds or a check that were wrong,
// and embed at once since those were mended.
constexpr size_t kSameFailureLimit = 20;

// Rejections by one check, each at atoms among at most kAlternatingSets
// places, before the call stops; rejections by other checks between them
// again neither count nor break the run. A cage whose fusion centres cannot
// all keep their shape fails the tetrahedral check at one of six of them in
// turn, never 20 times at the same one, and ran all its attempts on every
// seed (3 s where RDKit answers in 0.6 s). Twice the run asked of one place:
// a molecule whose attempts pass the check once in ten is stopped by such a
// run in about one call in seventy.
constexpr size_t kAlternatingLimit = 40;
constexpr size_t kAlternatingSets = 8;

inline std::string atom_list(std::span<const size_t> atoms) {
  std::string out;
  for (const size_t a : atoms) out += out.empty() ? fmt::format("{}", a) : fmt::format(", {}", a);
  return out;
}

struct RejectionTally {
  // The attempts the call may make; 0 for no limit. A run in turn as long as
  // the budget stops nothing that the budget does not.
  size_t budget = 0;
  std::array<size_t, static_cast<size_t>(Rejection::Count)> counts{};
  // Rejections by check and atoms, for the atoms a check failed at most often.
  std::map<std::pair<size_t, std::vector<size_t>>, size_t> at_atoms;
  // Per check: its current run at one place, and its run at any places with
  // the places it named.
  struct Runs {
    std::vector<size_t> place;
    size_t run = 0;
    size_t check_run = 0;
    std::vector<std::vector<size_t>> places;
  };
  std::array<Runs, static_cast<size_t>(Rejection::Count)> runs{};

  // A rejection at `atoms` (empty for a check that names none). A rejection
  // without atoms ends its own check's runs; no coordinates made (the
  // metric-matrix step failed) ends none.
  void add(Rejection r, std::vector<size_t> atoms = {}) {
    const auto kind = static_cast<size_t>(r);
    ++counts[kind];
    Runs& own = runs[kind];
    if (atoms.empty()) {
      if (r != Rejection::Embedding) own = Runs{};
      return;
    }
    ++own.check_run;
    if (std::find(own.places.begin(), own.places.end(), atoms) == own.places.end()) own.places.push_back(atoms);
    own.run = own.run > 0 && own.place == atoms ? own.run + 1 : 1;
    own.place = atoms;
    ++at_atoms[std::pair{kind, std::move(atoms)}];
  }

  bool alternating(const Runs& r) const {
    return r.check_run >= kAlternatingLimit && (budget == 0 || r.check_run < budget) &&
           r.places.size() <= kAlternatingSets;
  }

  // The check whose run stops the call, if one does.
  std::optional<size_t> stopped() const {
    for (size_t kind = 0; kind < runs.size(); ++kind)
      if (runs[kind].run >= kSameFailureLimit || alternating(runs[kind])) return kind;
    return std::nullopt;
  }

  // Whether further attempts will not change the outcome.
  bool settled() const { return stopped().has_value(); }

  // The check and atoms that stopped the call: the run's place, or every
  // place an alternating run named.
  std::pair<size_t, std::vector<size_t>> stopped_at() const {
    const size_t kind = *stopped();
    const Runs& r = runs[kind];
    if (r.run >= kSameFailureLimit) return {kind, r.place};
    std::vector<size_t> atoms;
    for (const auto& place : r.places) atoms.insert(atoms.end(), place.begin(), place.end());
    std::sort(atoms.begin(), atoms.end());
    atoms.erase(std::unique(atoms.begin(), atoms.end()), atoms.end());
    return {kind, atoms};
  }

  // The error of a call whose attempts all failed, or that stopped early.
  // Its first words stay as they were, for callers that match them; the
  // atoms follow when the most frequent check names atoms.
  std::string exhausted(size_t budget, size_t attempts) const {
    std::string text =
        fmt::format("Failed to generate valid conformer after {} iterations", settled() ? attempts : budget);
    const auto most = std::max_element(counts.begin(), counts.end());
    if (*most == 0) return text;
    const auto kind = static_cast<size_t>(most - counts.begin());
    text = fmt::format("{}; most often {}: {} of {} attempts", text, kRejectionText[kind], *most, attempts);
    const std::vector<size_t>* where = nullptr;
    size_t seen = 0;
    for (const auto& [key, count] : at_atoms)
      if (key.first == kind && count > seen) where = &key.second, seen = count;
    if (where) text += fmt::format(", {} of them at atoms {}", seen, atom_list(*where));
    const auto stop = stopped();
    if (!stop) return text;
    const Runs& r = runs[*stop];
    if (r.run >= kSameFailureLimit)
      text += fmt::format("; stopped early, {} attempts rejected at atoms {}: {}", r.run, atom_list(r.place),
                          kRejectionText[*stop]);
    else
      text += fmt::format("; stopped early, {} attempts rejected, each at some of atoms {}: {}", r.check_run,
                          atom_list(stopped_at().second), kRejectionText[*stop]);
    return text;
  }
};

}  // namespace tessanor::geometry::conformer::detail
