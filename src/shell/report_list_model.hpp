#pragma once
#include <QAbstractTableModel>
#include <QStringList>
#include <mutex>
#include <vector>

#include "ui_state/report_list.hpp"

// A report list of the window model as a Qt table model. Changes made on any thread are queued and
// reach the view on the GUI thread in one batch per event-loop turn (runs of appended rows become one
// insertion), so a worker never touches a widget and a list of a million rows costs the view only the
// rows on screen.
namespace lv {

class ReportListModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  ReportListModel(ReportList& list, QStringList headers, QObject* parent = nullptr);
  ~ReportListModel() override;

  ReportList& list() { return list_; }

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;

  // Applies the queued changes now (the event loop does this on its own).
  void sync();

 signals:
  // The list's selection changed (by the program, or as a result of a removal or a clear).
  void selection_changed(int row);

 private:
  struct Change {
    ReportList::Event::Kind kind;
    int row;
    int column;
    int rows_after;
  };
  void enqueue(const ReportList::Event& e);  // any thread, under the list's lock
  void apply(const Change& c);
  void resize_to(int rows);

  ReportList& list_;
  const QStringList headers_;
  int shown_ = 0;  // the row count the view knows

  std::mutex pending_mutex_;
  std::vector<Change> pending_;
  bool posted_ = false;
};

}  // namespace lv
