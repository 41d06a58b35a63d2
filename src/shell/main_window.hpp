#pragma once
#include <QMainWindow>
#include <map>
#include <memory>
#include <string>

#include "shell/control_table.hpp"
#include "shell/ui_event.hpp"
#include "ui_state/window_model.hpp"

class QLabel;
class QMenu;
class QTabWidget;

namespace lv {

class ReportListView;
struct ControlRefreshQueue;

// The main window: the tab control "选择夹1" with its eleven pages, every control named after its
// design name (the object name), and the two context menus. It shows the window model and writes the
// user's input into it; every event goes to the sink. Model changes made on other threads reach the
// widgets through the GUI thread's event loop.
class MainWindow : public QMainWindow {
  Q_OBJECT
 public:
  explicit MainWindow(WindowModel& model, QWidget* parent = nullptr);
  ~MainWindow() override;

  void set_event_sink(UiEventSink sink) { sink_ = std::move(sink); }

  // A control (widget or timer) by its name; nullptr when there is none.
  QObject* control(const std::string& name) const;
  ReportListView* report_list(const std::string& name) const;
  QMenu* menu(const std::string& name) const;
  QTabWidget* tabs() const { return tabs_; }
  // The status bar's fields: ctl::状态栏_采集, ctl::状态栏_发文, ctl::状态栏_错误.
  QLabel* status_field(const std::string& name) const;
  double scale() const { return scale_; }

  // Applies the model changes queued so far (the event loop does this on its own).
  void sync_from_model();

 signals:
  // A control (or status field) was brought up to date with the model.
  void control_refreshed(const QString& name);

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* create_control(const ControlSpec& spec, QWidget* parent);
  void build_menus();
  void refresh(const std::string& name);
  void hand_on_focus(const std::string& name);
  void raise(const std::string& source, UiEvent event);
  void open_context_menu(const std::string& list, const QPoint& global_pos);

  WindowModel& model_;
  double scale_;
  QTabWidget* tabs_;
  std::map<std::string, QObject*> controls_;
  std::map<std::string, const ControlSpec*> specs_;
  std::map<std::string, QMenu*> menus_;
  std::map<std::string, QLabel*> status_fields_;
  std::shared_ptr<ControlRefreshQueue> refresh_queue_;
  UiEventSink sink_;
  bool refreshing_ = false;  // model -> widget updates are not user input
};

}  // namespace lv
