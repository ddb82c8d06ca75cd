/*
 * Walks a list of openings and hands out two encoded steps for each one that joins two known
 * cells. settle() parks the iterator on such an opening, operator* reads it without moving, and
 * operator++ goes to the reverse step before it moves on. The iterator points at its StoreySteps,
 * which refers to the caller's openings and cells, so all three must outlive it.
 */
#include "tw-core/edit/life/doorway_steps.hpp"

namespace tw::core::edit::life {

namespace {

// The cast to uint16_t stops a negative coordinate from spreading its sign over the other half:
// (-1, 0) becomes 0x0000FFFF.
std::uint32_t encode_cell(Cell c) {
  return static_cast<std::uint16_t>(c.first) | (static_cast<std::uint32_t>(static_cast<std::uint16_t>(c.second)) << 16);
}

Cell own_cell(const Opening& o) { return {static_cast<std::int16_t>(o.x), static_cast<std::int16_t>(o.z)}; }

Cell neighbour(const Opening& o) {
  const Cell c = own_cell(o);
  if (o.axis == 1) return {static_cast<std::int16_t>(c.first - 1), c.second};
  return {c.first, static_cast<std::int16_t>(c.second - 1)};
}

}  // namespace

std::uint64_t encode_step(Cell from, Cell to) {
  return encode_cell(from) | (static_cast<std::uint64_t>(encode_cell(to)) << 32);
}

void StoreySteps::iterator::settle() {
  for (; index_ < seq_->openings_.size(); ++index_) {
    const Opening& o = seq_->openings_[index_];
    if (o.storey != seq_->storey_ || (!seq_->all_kinds_ && o.kind == 1)) continue;
    // The neighbour is looked up first, the opening's own cell second.
    if (!seq_->cells_->contains(neighbour(o)) || !seq_->cells_->contains(own_cell(o))) continue;
    return;
  }
  // A null seq_ is what equals end(), so an iterator that ran out must not be dereferenced or
  // advanced.
  seq_ = nullptr;
}

OpeningStep StoreySteps::iterator::operator*() const {
  const Opening& o = seq_->openings_[index_];
  const Cell n = neighbour(o);
  const Cell c = own_cell(o);
  return {second_ ? encode_step(c, n) : encode_step(n, c), o.kind};
}

StoreySteps::iterator& StoreySteps::iterator::operator++() {
  if (!second_) {
    second_ = true;
    return *this;
  }
  second_ = false;
  ++index_;
  settle();
  return *this;
}

StoreySteps storey_doorway_steps(std::span<const Opening> openings, std::int8_t storey, const CellSet& cells) {
  return StoreySteps(openings, storey, cells, false);
}

StoreySteps storey_opening_steps(std::span<const Opening> openings, std::int8_t storey, const CellSet& cells) {
  return StoreySteps(openings, storey, cells, true);
}

}  // namespace tw::core::edit::life
