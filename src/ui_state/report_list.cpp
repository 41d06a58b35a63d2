/*
 * Implements a thread-safe table of text rows. Every public method takes the one mutex, and each
 * change calls the listener while that lock is still held, with the row count after the change.
 * Mutating calls first check whether a stop was requested and, if so, return their failure value
 * without changing anything. An optional hash maps one column's text to a row and is rebuilt in
 * full whenever rows shift or that column is edited.
 */
#include "ui_state/report_list.hpp"

#include <string>

#include "core/stop.hpp"

namespace lv {

ReportList::ReportList(int columns, bool checkable, int indexed_column)
    : columns_(columns), checkable_(checkable), indexed_column_(indexed_column) {}

// Checked under the lock by every mutating call except set_selection.
bool ReportList::refused() const { return stop_requested(); }

void ReportList::notify(const Event& e) const {
  if (listener_) listener_(e);
}

int ReportList::row_count() const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(rows_.size());
}

int ReportList::append_row(std::vector<Text> cells) {
  // Cells are padded or cut to the column count; e.g. in a four-column list, two cells gain two
  // empty ones and five lose the last.
  cells.resize(columns_);
  std::lock_guard lock(mutex_);
  if (refused()) return -1;
  const int r = static_cast<int>(rows_.size());
  // emplace keeps an existing entry, so a repeated value stays mapped to its first row.
  if (indexed_column_ >= 0) index_.emplace(cells[indexed_column_], r);
  rows_.push_back({std::move(cells), false});
  notify({Event::Inserted, r, -1, r + 1});
  return r;
}

int ReportList::append_numbered(std::vector<Text> cells) {
  std::vector<Text> full;
  full.reserve(columns_);
  full.emplace_back();
  for (auto& c : cells) full.push_back(std::move(c));
  full.resize(columns_);
  std::lock_guard lock(mutex_);
  if (refused()) return -1;
  const int r = static_cast<int>(rows_.size());
  // The ID is the row index at insertion plus one: with three rows the new row gets ID "4".
  // Existing IDs are never renumbered, so after one of three rows is removed the next append gets
  // ID "3" again.
  full[0] = std::to_string(r + 1);
  if (indexed_column_ >= 0) index_.emplace(full[indexed_column_], r);
  rows_.push_back({std::move(full), false});
  notify({Event::Inserted, r, -1, r + 1});
  return r;
}

Text ReportList::cell(int row, int column) const {
  std::lock_guard lock(mutex_);
  if (row < 0 || row >= static_cast<int>(rows_.size()) || column < 0 || column >= columns_) return Text();
  return rows_[row].cells[column];
}

std::vector<Text> ReportList::row(int row) const {
  std::lock_guard lock(mutex_);
  // An out-of-range row gives a vector of empty texts, one per column.
  if (row < 0 || row >= static_cast<int>(rows_.size())) return std::vector<Text>(columns_);
  return rows_[row].cells;
}

bool ReportList::set_cell(int row, int column, const Text& value) {
  std::lock_guard lock(mutex_);
  if (refused() || row < 0 || row >= static_cast<int>(rows_.size()) || column < 0 || column >= columns_)
    return false;
  rows_[row].cells[column] = value;
  // Editing the indexed column rebuilds the whole index, because the old value's entry may still
  // point at this row.
  if (column == indexed_column_) rebuild_index();
  notify({Event::CellChanged, row, column, static_cast<int>(rows_.size())});
  return true;
}

bool ReportList::checked(int row) const {
  std::lock_guard lock(mutex_);
  return row >= 0 && row < static_cast<int>(rows_.size()) && rows_[row].checked;
}

bool ReportList::set_checked(int row, bool checked) {
  std::lock_guard lock(mutex_);
  if (refused() || !checkable_ || row < 0 || row >= static_cast<int>(rows_.size())) return false;
  rows_[row].checked = checked;
  // A check change is always reported on column 0.
  notify({Event::CheckChanged, row, 0, static_cast<int>(rows_.size())});
  return true;
}

int ReportList::find(int column, const Text& value) const {
  std::lock_guard lock(mutex_);
  // Lookups on the indexed column answer from the hash, which holds the first row for each value;
  // a column of -1 also lands here when no index is kept, and then finds nothing.
  if (column == indexed_column_) {
    const auto it = index_.find(value);
    return it == index_.end() ? -1 : it->second;
  }
  if (column < 0 || column >= columns_) return -1;
  for (size_t r = 0; r < rows_.size(); ++r)
    if (rows_[r].cells[column] == value) return static_cast<int>(r);
  return -1;
}

bool ReportList::remove_row(int row) {
  std::lock_guard lock(mutex_);
  if (refused() || row < 0 || row >= static_cast<int>(rows_.size())) return false;
  // Later rows shift down, so the index is rebuilt and the selection follows its row: selection 5
  // becomes 4 when row 2 is removed, and removing the selected row clears it.
  rows_.erase(rows_.begin() + row);
  if (indexed_column_ >= 0) rebuild_index();
  if (selection_ == row) selection_ = -1;
  else if (selection_ > row) --selection_;
  notify({Event::Removed, row, -1, static_cast<int>(rows_.size())});
  return true;
}

void ReportList::clear() {
  std::lock_guard lock(mutex_);
  if (refused()) return;
  rows_.clear();
  index_.clear();
  selection_ = -1;
  notify({Event::Reset, -1, -1, 0});
}

int ReportList::selection() const {
  std::lock_guard lock(mutex_);
  return selection_;
}

void ReportList::set_selection(int row) {
  std::lock_guard lock(mutex_);
  // An out-of-range row clears the selection to -1. This call is not refused after a stop request,
  // and it notifies even when the selection did not change.
  selection_ = (row >= 0 && row < static_cast<int>(rows_.size())) ? row : -1;
  notify({Event::SelectionChanged, selection_, -1, static_cast<int>(rows_.size())});
}

void ReportList::set_listener(Listener listener) {
  std::lock_guard lock(mutex_);
  listener_ = std::move(listener);
}

void ReportList::rebuild_index() {
  // Rebuilt in row order, so each repeated value maps to its first row.
  index_.clear();
  for (size_t r = 0; r < rows_.size(); ++r) index_.emplace(rows_[r].cells[indexed_column_], static_cast<int>(r));
}

}  // namespace lv
