#include "shell/report_list_view.hpp"

#include <QHeaderView>
#include <algorithm>
#include <cmath>

namespace lv {

ReportListView::ReportListView(ReportList& list, const std::vector<ColumnSpec>& columns, double scale, QWidget* parent)
    : QTreeView(parent) {
  QStringList headers;
  for (const auto& c : columns) headers << QString::fromUtf8(c.caption);
  model_ = new ReportListModel(list, headers, this);
  setModel(model_);
  setRootIsDecorated(false);
  setUniformRowHeights(true);  // a million rows cost only the visible ones
  setItemsExpandable(false);
  setAlternatingRowColors(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setContextMenuPolicy(Qt::CustomContextMenu);
  setTextElideMode(Qt::ElideRight);
  header()->setStretchLastSection(true);  // the spare width goes to the last column, not to a grey band
  header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  for (int c = 0; c < static_cast<int>(columns.size()); ++c)
    header()->resizeSection(c, static_cast<int>(std::lround(columns[c].width * scale)));

  connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
    const auto rows = selectionModel()->selectedRows();
    const int row = rows.isEmpty() ? -1 : rows.first().row();
    if (model_->list().selection() != row) model_->list().set_selection(row);
  });
  connect(model_, &ReportListModel::selection_changed, this, &ReportListView::show_selection);
  // Rows arriving in an empty list: columns too narrow for what they show widen to it (dates, IDs, times).
  connect(model_, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex&, int first, int) {
    if (first == 0) QMetaObject::invokeMethod(this, &ReportListView::widen_columns_to_content, Qt::QueuedConnection);
  });
}

void ReportListView::widen_columns_to_content() {
  const int last = header()->count() - 1;
  for (int c = 0; c < last; ++c) {  // the last one stretches anyway
    const int wanted = std::max(sizeHintForColumn(c), header()->sectionSizeHint(c));
    if (wanted > header()->sectionSize(c)) header()->resizeSection(c, std::min(wanted, kWidestFit));
  }
}

void ReportListView::show_selection(int) {
  // Queued notices can be stale; the list's selection now is what counts.
  const int row = model_->list().selection();
  const auto rows = selectionModel()->selectedRows();
  const int shown = rows.isEmpty() ? -1 : rows.first().row();
  if (shown == row) return;
  if (row < 0 || row >= model_->rowCount()) {
    selectionModel()->clearSelection();
  } else {
    selectionModel()->select(model_->index(row, 0),
                             QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  }
}

}  // namespace lv
