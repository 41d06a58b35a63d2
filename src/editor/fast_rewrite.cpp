#include "editor/fast_rewrite.hpp"

#include <bit>
#include <cstdint>
#include <span>
#include <vector>

#include "editor/gbk_units.hpp"

// How the walk avoids searching the text once per pair:
// - The text is a doubly linked list of GBK units, so putting a replacement in place of a word touches
//   only the units involved, and a unit never moves or changes once placed: an occurrence found once
//   can be checked later by looking at the units from its first one.
// - A word occurs at its pair's turn only if it occurred in the original text, or if it was formed when
//   an earlier replacement was put in: then it takes in one of the new units or spans the spot where
//   they meet the old ones. Every occurrence is found when it is formed: the original text is scanned
//   once with an automaton over all the words, whose state after each unit is kept; after each
//   replacement the scan resumes from the state before it, through the new units and on until the old
//   states come back.
// - Only pairs with such a found occurrence are visited, in table order, and each recorded occurrence is
//   checked again at the pair's turn, because a replacement may since have consumed part of it.
// - A replacement put in place of whole units leaves the units around it as they were, as long as it
//   ends on a whole unit itself. Table texts always do, but for one: the last pair's replacement may end
//   on the lead byte that closes the stored text. It joins the next byte into one character, but no
//   word is looked for after the last pair, and the bytes put out are the same.
namespace lv {
namespace {

using gbk_units::Unit;
constexpr std::int32_t kHead = 0;  // sentinel before the first unit
constexpr std::int32_t kTail = 1;  // sentinel after the last unit

class FastWalk {
 public:
  FastWalk(const SynonymTable& table, RewriteForm form) : table_(table), index_(table.index()), form_(form) {}

  Text run(std::string_view text) {
    load(text);
    scan_original();
    for (size_t pair = next_due(0); pair < table_.size(); pair = next_due(pair + 1)) {
      next_turn_ = pair + 1;
      const std::int32_t word = index_.word_id(pair);
      if (used_[word]) continue;
      const auto units = index_.units(word);
      collect_hits(word, units);
      if (hits_.empty()) continue;
      choose_hits(units.size());
      inserted_units(pair);
      for (const std::int32_t start : chosen_) replace(start, units.size());
      used_[index_.replacement_id(pair)] = 1;
    }
    return output(text.size());
  }

 private:
  void load(std::string_view text) {
    const auto units = gbk_units::to_units(text);
    unit_ = {0, 0};
    unit_.insert(unit_.end(), units.begin(), units.end());
    const auto count = static_cast<std::int32_t>(unit_.size());
    next_.resize(count);
    prev_.resize(count);
    for (std::int32_t n = 2; n < count; ++n) next_[n] = n + 1, prev_[n] = n - 1;
    link(kHead, count > 2 ? 2 : kTail);
    link(count > 2 ? count - 1 : kHead, kTail);
    alive_.assign(count, 1);
    mark_.assign(count, 0);
    state_after_.assign(count, UnitAutomaton::kStart);
    used_.assign(index_.text_count(), 0);
    first_occurrence_.assign(index_.text_count(), -1);
    due_.assign(table_.size() / 64 + 1, 0);
  }

  void link(std::int32_t a, std::int32_t b) { next_[a] = b, prev_[b] = a; }

  std::int32_t new_unit(Unit u) {
    unit_.push_back(u);
    next_.push_back(kTail);
    prev_.push_back(kHead);
    alive_.push_back(1);
    mark_.push_back(0);
    state_after_.push_back(UnitAutomaton::kStart);
    return static_cast<std::int32_t>(unit_.size() - 1);
  }

  // Notes an occurrence of text `word` starting at unit `start`, and makes the pairs with that word whose
  // turn is still to come due.
  void record(std::int32_t word, std::int32_t start) {
    starts_.push_back(start);
    next_occurrence_.push_back(first_occurrence_[word]);
    first_occurrence_[word] = static_cast<std::int32_t>(starts_.size() - 1);
    for (const std::int32_t pair : index_.pairs_with_word(word))
      if (static_cast<size_t>(pair) >= next_turn_) due_[pair / 64] |= 1ull << (pair % 64);
  }

  size_t next_due(size_t from) const {
    for (size_t w = from / 64; w < due_.size(); ++w) {
      std::uint64_t bits = due_[w];
      if (w == from / 64) bits &= ~0ull << (from % 64);
      if (bits) return w * 64 + std::countr_zero(bits);
    }
    return table_.size();
  }

  void scan_original() {
    const auto& words = index_.words();
    std::int32_t state = UnitAutomaton::kStart;
    for (std::int32_t n = 2; n < static_cast<std::int32_t>(unit_.size()); ++n) {
      state = words.step(state, unit_[n]);
      state_after_[n] = state;
      words.for_each_match(state, [&](std::int32_t word) {
        record(word, n + 1 - static_cast<std::int32_t>(index_.units(word).size()));
      });
    }
  }

  bool occurs_at(std::int32_t start, std::span<const Unit> word) const {
    if (!alive_[start]) return false;
    std::int32_t n = start;
    for (const Unit u : word) {
      if (n == kTail || unit_[n] != u) return false;
      n = next_[n];
    }
    return true;
  }

  // The recorded occurrences of `word` that are still there, each once, marked with a fresh stamp. The
  // record is emptied: the pair either replaces them all or finds none.
  void collect_hits(std::int32_t word, std::span<const Unit> units) {
    ++stamp_;
    hits_.clear();
    for (std::int32_t o = first_occurrence_[word]; o >= 0; o = next_occurrence_[o]) {
      const std::int32_t start = starts_[o];
      if (mark_[start] == stamp_ || !occurs_at(start, units)) continue;
      mark_[start] = stamp_;
      hits_.push_back(start);
    }
    first_occurrence_[word] = -1;
  }

  // Picks the hits a left-to-right scan without overlap replaces. Hits overlap only within runs where
  // each starts less than a word length after the one before; each run is walked from its first hit.
  void choose_hits(size_t length) {
    chosen_.clear();
    for (const std::int32_t hit : hits_) {
      bool first_of_run = true;
      std::int32_t n = hit;
      for (size_t back = 1; back < length && first_of_run; ++back) {
        n = prev_[n];
        if (n == kHead) break;
        first_of_run = mark_[n] != stamp_;
      }
      if (!first_of_run) continue;
      chosen_.push_back(hit);
      size_t since_chosen = 0;
      size_t since_hit = 0;
      for (n = next_[hit]; n != kTail; n = next_[n]) {
        if (++since_hit >= length) break;
        ++since_chosen;
        if (mark_[n] != stamp_) continue;
        since_hit = 0;
        if (since_chosen >= length) chosen_.push_back(n), since_chosen = 0;
      }
    }
  }

  void inserted_units(size_t pair) {
    insert_.clear();
    const Text& replacement = table_.replacement(pair);
    gbk_units::append_units(form_ == RewriteForm::plain ? replacement : highlight_markup(replacement), insert_);
  }

  // Puts insert_ in place of the `length` units from `start`, then looks for words formed around it.
  void replace(std::int32_t start, size_t length) {
    const std::int32_t before = prev_[start];
    std::int32_t last = start;
    for (size_t k = 1; k < length; ++k) last = next_[last];
    const std::int32_t after = next_[last];
    for (std::int32_t n = start;; n = next_[n]) {
      alive_[n] = 0;
      if (n == last) break;
    }
    std::int32_t tail = before;
    for (const Unit u : insert_) {
      const std::int32_t n = new_unit(u);
      link(tail, n);
      tail = n;
    }
    link(tail, after);
    rescan(before, after);
  }

  // Feeds the automaton the units put in between `before` and `after`, starting from the state kept for
  // `before`, then the units after them until their kept states come out the same again (so that the
  // rest of the text keeps its states) and no word can reach back into the new units any more. Records
  // the occurrences that take in a new unit or the junction.
  void rescan(std::int32_t before, std::int32_t after) {
    const auto& words = index_.words();
    std::int32_t state = before == kHead ? UnitAutomaton::kStart : state_after_[before];
    window_.clear();
    for (std::int32_t n = next_[before]; n != after; n = next_[n]) window_.push_back(n);
    const size_t fresh = window_.size();
    auto record_new = [&](size_t end) {
      words.for_each_match(state, [&](std::int32_t word) {
        const auto first = static_cast<std::ptrdiff_t>(end + 1) - static_cast<std::ptrdiff_t>(index_.units(word).size());
        if (first < static_cast<std::ptrdiff_t>(fresh)) record(word, node_at(first, before));
      });
    };
    for (size_t q = 0; q < fresh; ++q) {
      state = words.step(state, unit_[window_[q]]);
      state_after_[window_[q]] = state;
      record_new(q);
    }
    size_t q = fresh;
    for (std::int32_t n = after; n != kTail; n = next_[n], ++q) {
      window_.push_back(n);
      state = words.step(state, unit_[n]);
      const bool same = state == state_after_[n];
      state_after_[n] = state;
      record_new(q);
      if (same && static_cast<size_t>(words.depth(state)) <= q + 1 - fresh) break;
    }
  }

  // The unit at `index` of window_; a negative index counts back from `before`, the unit before it.
  std::int32_t node_at(std::ptrdiff_t index, std::int32_t before) const {
    if (index >= 0) return window_[index];
    std::int32_t n = before;
    for (; index < -1; ++index) n = prev_[n];
    return n;
  }

  Text output(size_t size_hint) const {
    Text out;
    out.reserve(size_hint + size_hint / 4);
    for (std::int32_t n = next_[kHead]; n != kTail; n = next_[n]) gbk_units::append_bytes(unit_[n], out);
    return out;
  }

  const SynonymTable& table_;
  const SynonymIndex& index_;
  const RewriteForm form_;

  // The current text: units linked in order; replaced units stay in the arrays, no longer alive.
  std::vector<Unit> unit_;
  std::vector<std::int32_t> next_;
  std::vector<std::int32_t> prev_;
  std::vector<std::uint8_t> alive_;
  std::vector<std::uint32_t> mark_;  // == stamp_: a hit of the current pair starts here
  // The automaton's state after each unit, fed the text from its start; kept up to date as units change.
  std::vector<std::int32_t> state_after_;
  std::uint32_t stamp_ = 0;

  // Recorded occurrences, one list per word text.
  std::vector<std::int32_t> first_occurrence_;
  std::vector<std::int32_t> starts_;
  std::vector<std::int32_t> next_occurrence_;

  std::vector<std::uint64_t> due_;    // pairs with a recorded occurrence, one bit each
  size_t next_turn_ = 0;              // pairs before this one have had their turn
  std::vector<std::uint8_t> used_;   // per text: put in as a replacement

  std::vector<std::int32_t> hits_;
  std::vector<std::int32_t> chosen_;
  std::vector<Unit> insert_;
  std::vector<std::int32_t> window_;
};

}  // namespace

Text fast_rewrite(const SynonymTable& table, std::string_view text, RewriteForm form) {
  return FastWalk(table, form).run(text);
}

}  // namespace lv
