#pragma once
#include <QTreeView>

#include "shell/control_table.hpp"
#include "shell/report_list_model.hpp"

// A report list on screen: captioned columns of the designed widths (scaled), a check box per row where
// the list has one, and the selection kept in step with the window model's.
namespace lv {

class ReportListView : public QTreeView {
  Q_OBJECT
 public:
  ReportListView(ReportList& list, const std::vector<ColumnSpec>& columns, double scale, QWidget* parent = nullptr);

  ReportListModel& report_model() { return *model_; }

 private:
  void show_selection(int notified_row);

  ReportListModel* model_;
};

}  // namespace lv
