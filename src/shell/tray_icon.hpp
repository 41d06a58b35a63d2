#pragma once
#include <QEventLoopLocker>
#include <QObject>
#include <memory>
#include <string>

class QAction;
class QMenu;
class QSystemTrayIcon;

namespace lv {

class Application;

// The program in the system tray: its tooltip tells whether the collector and the publisher run (with
// their status texts); its menu shows or hides the main window and starts or stops either worker, as
// the window's buttons do. While the main window is hidden here, closing another window does not end
// the program.
class TrayIcon : public QObject {
  Q_OBJECT
 public:
  explicit TrayIcon(Application& app);
  ~TrayIcon() override;

  // The desktop has a tray to show it in.
  static bool available();
  void show();

  QSystemTrayIcon& icon() const { return *icon_; }
  QMenu& menu() const { return *menu_; }
  QString tooltip() const;
  void toggle_window();

 private:
  void update(const std::string& control);

  Application& app_;
  std::unique_ptr<QMenu> menu_;
  QSystemTrayIcon* icon_;
  QAction* show_hide_;
  std::unique_ptr<QEventLoopLocker> hidden_;  // keeps the program while the window is in the tray
};

}  // namespace lv
