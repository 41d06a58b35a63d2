/*
 * Mirrors a ReportList as a Qt table model. The list's listener (enqueue) may fire on any thread;
 * it only records a compact change under a mutex and posts at most one queued sync per batch. sync
 * runs on the model's thread and applies each change against shown_, the row count the view was
 * last told. Cell text and check states are read from the list on demand, so only shown_ has to
 * match what was announced to the view.
 */
#include "shell/report_list_model.hpp"

#include <QMetaObject>

#include "shell/qt_text.hpp"

namespace lv {
namespace {
using Kind = ReportList::Event::Kind;
// Past this many queued changes a batch is replaced by a reset to the final row count.
constexpr size_t kMaxQueuedChanges = 4096;
}  // namespace

ReportListModel::ReportListModel(ReportList& list, QStringList headers, QObject* parent)
    : QAbstractTableModel(parent), list_(list), headers_(std::move(headers)) {
  list_.set_listener([this](const ReportList::Event& e) { enqueue(e); });
  // Changes queued before this read are skipped when applied: they are already counted.
  shown_ = list_.row_count();
}

// Clears the listener so no worker calls enqueue on a destroyed model; Qt drops a sync posted with
// this object as context once the object is gone.
ReportListModel::~ReportListModel() { list_.set_listener(nullptr); }

void ReportListModel::enqueue(const ReportList::Event& e) {
  bool post = false;
  {
    std::lock_guard lock(pending_mutex_);
    // A reset makes every earlier queued change moot, so the queue restarts from it.
    if (e.kind == Kind::Reset) pending_.clear();
    if (e.kind == Kind::Inserted && !pending_.empty() && pending_.back().kind == Kind::Inserted) {
      pending_.back().rows_after = e.rows_after;  // one run of appended rows
    } else if (pending_.size() >= kMaxQueuedChanges) {
      pending_.assign(1, Change{Kind::Reset, -1, -1, e.rows_after});
    } else {
      pending_.push_back({e.kind, e.row, e.column, e.rows_after});
    }
    // Only the first change after a sync posts a call; later ones join the same batch.
    post = !posted_;
    posted_ = true;
  }
  if (post) QMetaObject::invokeMethod(this, [this] { sync(); }, Qt::QueuedConnection);
}

void ReportListModel::sync() {
  std::vector<Change> batch;
  {
    std::lock_guard lock(pending_mutex_);
    // The batch is swapped out under the lock and applied without it, so workers can keep queuing
    // and apply can call into the list.
    batch.swap(pending_);
    posted_ = false;
  }
  for (const auto& c : batch) apply(c);
}

void ReportListModel::resize_to(int rows) {
  beginResetModel();
  shown_ = rows;
  endResetModel();
}

void ReportListModel::apply(const Change& c) {
  switch (c.kind) {
    case Kind::Inserted:
      // Only growth is announced; a count at or below shown_ was already counted. Example: shown_
      // 10 and rows_after 13 announce rows 10..12.
      if (c.rows_after > shown_) {
        beginInsertRows({}, shown_, c.rows_after - 1);
        shown_ = c.rows_after;
        endInsertRows();
      }
      break;
    case Kind::Removed:
      // A single-row removal is announced only when the view's count is exactly one above the
      // list's new count and the row exists; any other mismatch resets the view to the list's
      // count.
      if (shown_ == c.rows_after + 1 && c.row < shown_) {
        beginRemoveRows({}, c.row, c.row);
        shown_ = c.rows_after;
        endRemoveRows();
      } else {
        resize_to(c.rows_after);
      }
      break;
    case Kind::Reset:
      resize_to(c.rows_after);
      // A reset drops the view's selection, so the list's current selection is announced again.
      emit selection_changed(list_.selection());
      break;
    case Kind::CellChanged:
      // Rows the view does not know yet are skipped; their data is read when they are inserted.
      if (c.row < shown_) emit dataChanged(index(c.row, c.column), index(c.row, c.column), {Qt::DisplayRole});
      break;
    case Kind::CheckChanged:
      if (c.row < shown_) emit dataChanged(index(c.row, 0), index(c.row, 0), {Qt::CheckStateRole});
      break;
    case Kind::SelectionChanged:
      emit selection_changed(c.row);
      break;
  }
}

int ReportListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : shown_; }

int ReportListModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : list_.column_count();
}

QVariant ReportListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  // The tooltip carries the same full text, so cells elided on screen can still be read.
  if (role == Qt::DisplayRole || role == Qt::ToolTipRole) return to_qstring(list_.cell(index.row(), index.column()));
  if (role == Qt::CheckStateRole && list_.checkable() && index.column() == 0)
    return list_.checked(index.row()) ? Qt::Checked : Qt::Unchecked;
  return {};
}

QVariant ReportListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < headers_.size())
    return headers_[section];
  return {};
}

Qt::ItemFlags ReportListModel::flags(const QModelIndex& index) const {
  Qt::ItemFlags f = QAbstractTableModel::flags(index);
  if (list_.checkable() && index.column() == 0) f |= Qt::ItemIsUserCheckable;
  return f;
}

bool ReportListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (role != Qt::CheckStateRole || !list_.checkable() || index.column() != 0) return false;
  return list_.set_checked(index.row(), value.toInt() == Qt::Checked);
}

}  // namespace lv
