#pragma once
// The openings of one interior storey as steps between neighbouring cells,
// for the interior code to go from room to room. Both sequences are lazy: an
// opening's two steps are handed out before the next opening is looked at.

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <set>
#include <span>
#include <utility>

namespace tw::core::edit::life {

struct Opening {
  std::uint8_t axis = 0;  // 1: joins its cell to the cell before it in x; 0: in z
  std::uint8_t kind = 0;  // 0 or 1
  std::int8_t storey = 0;
  std::uint8_t x = 0;
  std::uint8_t z = 0;
};

using Cell = std::pair<std::int16_t, std::int16_t>;  // (x, z), ordered by x then z
using CellSet = std::set<Cell>;

// From cell in the low 32 bits, to cell in the high 32, each x | z << 16.
std::uint64_t encode_step(Cell from, Cell to);

struct OpeningStep {
  std::uint64_t step = 0;
  std::uint8_t kind = 0;
  friend bool operator==(const OpeningStep&, const OpeningStep&) = default;
};

// Steps (neighbour, cell) then (cell, neighbour) of every opening of `storey`
// whose neighbour and own cell are both in `cells`; with `all_kinds` false,
// openings of kind 1 are passed over.
class StoreySteps {
 public:
  StoreySteps(std::span<const Opening> openings, std::int8_t storey, const CellSet& cells, bool all_kinds)
      : openings_(openings), storey_(storey), cells_(&cells), all_kinds_(all_kinds) {}

  class iterator {
   public:
    using value_type = OpeningStep;
    using difference_type = std::ptrdiff_t;
    iterator() = default;
    OpeningStep operator*() const;
    iterator& operator++();
    iterator operator++(int) {
      iterator old = *this;
      ++*this;
      return old;
    }
    friend bool operator==(const iterator& a, std::default_sentinel_t) { return a.seq_ == nullptr; }

   private:
    friend class StoreySteps;
    explicit iterator(const StoreySteps* seq) : seq_(seq) { settle(); }
    // Moves to the next opening that yields steps, or to the end.
    void settle();
    const StoreySteps* seq_ = nullptr;
    std::size_t index_ = 0;
    bool second_ = false;  // the (cell, neighbour) step of the current opening
  };

  iterator begin() const { return iterator(this); }
  std::default_sentinel_t end() const { return {}; }

 private:
  std::span<const Opening> openings_;
  std::int8_t storey_;
  const CellSet* cells_;
  bool all_kinds_;
};

// Steps between the storey's cells through its doorways (openings not of kind 1).
StoreySteps storey_doorway_steps(std::span<const Opening> openings, std::int8_t storey, const CellSet& cells);
// The same through every opening, each step with the opening's kind.
StoreySteps storey_opening_steps(std::span<const Opening> openings, std::int8_t storey, const CellSet& cells);

}  // namespace tw::core::edit::life
