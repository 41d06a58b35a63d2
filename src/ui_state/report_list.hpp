#pragma once
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/text_types.hpp"

namespace lv {

// One report list of the main window: rows of text cells, an optional check box per row and the current
// selection. Every operation is atomic, so a reader never sees a half-filled row. A worker thread whose
// stop was requested writes nothing (the write returns its failure value).
class ReportList {
 public:
  struct Event {
    enum Kind { Inserted, CellChanged, CheckChanged, Removed, Reset, SelectionChanged } kind;
    int row = -1;
    int column = -1;
    int rows_after = 0;  // the list's row count once this change is applied
  };
  using Listener = std::function<void(const Event&)>;

  // `indexed_column` >= 0 keeps a hash of that column's texts so that find() on it is O(1).
  explicit ReportList(int columns, bool checkable = false, int indexed_column = -1);
  ReportList(const ReportList&) = delete;
  ReportList& operator=(const ReportList&) = delete;

  int column_count() const { return columns_; }
  bool checkable() const { return checkable_; }
  int row_count() const;

  // Appends a whole row; missing cells are empty. Returns its index, -1 when refused (stopped worker).
  int append_row(std::vector<Text> cells);
  // Appends a row whose "ID" cell (column 0) is the row count right after the insertion, followed by
  // `cells` from column 1 on.
  int append_numbered(std::vector<Text> cells);

  // Out-of-range reads give empty texts; out-of-range writes change nothing and return false.
  Text cell(int row, int column) const;
  std::vector<Text> row(int row) const;
  bool set_cell(int row, int column, const Text& value);
  bool checked(int row) const;
  bool set_checked(int row, bool checked);

  // First row whose cell in `column` equals `value` exactly, or -1.
  int find(int column, const Text& value) const;

  bool remove_row(int row);
  void clear();

  int selection() const;
  void set_selection(int row);

  // The widget adapter; called under the list's lock, so it must only queue the event.
  void set_listener(Listener listener);

 private:
  struct Row {
    std::vector<Text> cells;
    bool checked = false;
  };
  bool refused() const;
  void notify(const Event& e) const;
  void rebuild_index();

  const int columns_;
  const bool checkable_;
  const int indexed_column_;
  mutable std::mutex mutex_;
  std::vector<Row> rows_;
  std::unordered_map<Text, int> index_;  // value -> first row holding it
  int selection_ = -1;
  Listener listener_;
};

}  // namespace lv
