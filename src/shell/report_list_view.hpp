#pragma once
#include <QTreeView>

#include "shell/control_table.hpp"
#include "shell/report_list_model.hpp"

// A report list on screen: captioned columns of the designed widths (scaled), widened to their content
// when rows first arrive, the last one taking the spare width; a check box per row where the list has
// one; a tooltip with the whole cell; and the selection kept in step with the window model's.
namespace lv {

class ReportListView : public QTreeView {
  Q_OBJECT
 public:
  ReportListView(ReportList& list, const std::vector<ColumnSpec>& columns, double scale, QWidget* parent = nullptr);

  ReportListModel& report_model() { return *model_; }
  // Widens every column but the last to what its caption and its rows on screen need; never narrows.
  void widen_columns_to_content();

 private:
  void show_selection(int notified_row);

  static constexpr int kWidestFit = 400;  // an article's text must not push the other columns away

  ReportListModel* model_;
};

}  // namespace lv
