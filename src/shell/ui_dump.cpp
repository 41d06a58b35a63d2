/*
 * Builds a JSON snapshot of the main window so the layout as built can be compared with the layout
 * as designed. dump_main_window first forces every tab page through layout while the window is
 * kept off screen. It then records the window, the tab control, each control listed by
 * main_window_controls() with its live geometry beside its design rectangle, each context menu's
 * items and the three status-bar texts. control_json chooses fields by the widget's concrete type.
 * Timers get only their interval and active state.
 */
#include "shell/ui_dump.hpp"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QJsonArray>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

#include "shell/control_table.hpp"
#include "shell/main_window.hpp"
#include "shell/report_list_view.hpp"
#include "ui_state/control_names.hpp"

namespace lv {
namespace {

// Rectangles become [x, y, width, height] arrays; e.g. QRect(10, 20, 300, 40) gives [10, 20, 300,
// 40].
QJsonArray rect_json(const QRect& r) { return {r.x(), r.y(), r.width(), r.height()}; }

// Every page gets its geometry only while it is the current one.
void lay_out_every_page(MainWindow& window) {
  // A hidden window is shown with WA_DontShowOnScreen so its layouts run without anything
  // appearing; the attribute is cleared only after hiding again, and a window that was already
  // visible is left as it was.
  const bool was_visible = window.isVisible();
  if (!was_visible) {
    window.setAttribute(Qt::WA_DontShowOnScreen, true);
    window.show();
  }
  QTabWidget* tabs = window.tabs();
  const int current = tabs->currentIndex();
  // Keeps the page flips below from reaching currentChanged handlers; the previous index is put
  // back at the end.
  const QSignalBlocker quiet(tabs);
  for (int page = 0; page < tabs->count(); ++page) {
    tabs->setCurrentIndex(page);
    // Delivers the layout requests the page switch posted before activating, so the geometries
    // read later are final.
    QApplication::sendPostedEvents();
    // Descendant layouts are activated first, then the page's own top-level layout; each page is
    // expected to have one.
    for (QLayout* layout : tabs->widget(page)->findChildren<QLayout*>()) layout->activate();
    tabs->widget(page)->layout()->activate();
  }
  tabs->setCurrentIndex(current);
  if (!was_visible) {
    window.hide();
    window.setAttribute(Qt::WA_DontShowOnScreen, false);
  }
}

// Fields every entry has: name, kind, page and parent, which is null when the spec names none. The
// object is looked up by the spec's name.
QJsonObject control_json(MainWindow& window, const ControlSpec& spec) {
  QJsonObject o;
  o["name"] = QString::fromUtf8(spec.name);
  o["kind"] = kind_name(spec.kind);
  o["page"] = spec.page;
  o["parent"] = spec.parent ? QJsonValue(QString::fromUtf8(spec.parent)) : QJsonValue();
  QObject* object = window.control(spec.name);
  if (auto* timer = qobject_cast<QTimer*>(object)) {
    o["interval_ms"] = timer->interval();
    o["enabled"] = timer->isActive();
    return o;
  }
  // Anything that is not a QTimer is treated as a widget; the type checks below run in order and
  // at most one matches.
  auto* w = static_cast<QWidget*>(object);
  // Label line breaks are written as CR LF, so "a\nb" is dumped as "a\r\nb"; other texts are
  // copied as they are.
  if (auto* label = qobject_cast<QLabel*>(w)) o["text"] = QString(label->text()).replace("\n", "\r\n");
  else if (auto* edit = qobject_cast<QLineEdit*>(w)) o["text"] = edit->text();
  else if (auto* multi = qobject_cast<QPlainTextEdit*>(w)) o["text"] = multi->toPlainText();
  else if (auto* button = qobject_cast<QPushButton*>(w)) o["text"] = button->text();
  else if (auto* group = qobject_cast<QGroupBox*>(w)) o["text"] = group->title();
  else if (auto* check = qobject_cast<QCheckBox*>(w)) {
    o["text"] = check->text();
    o["checked"] = check->isChecked();
  } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
    QJsonArray items;
    for (int i = 0; i < combo->count(); ++i) items.append(combo->itemText(i));
    o["items"] = items;
    o["current"] = combo->currentIndex();
  } else if (auto* list = qobject_cast<ReportListView*>(w)) {
    QJsonArray columns;
    // The number of columns comes from the spec, not the model. Each entry pairs the header
    // caption with the designed width and the width the header actually shows.
    for (int c = 0; c < static_cast<int>(spec.columns.size()); ++c)
      columns.append(QJsonObject{{"caption", list->model()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString()},
                                 {"width", spec.columns[c].width},
                                 {"shown_width", list->header()->sectionSize(c)}});
    o["columns"] = columns;
    o["check_boxes"] = list->report_model().list().checkable();
    o["rows"] = list->model()->rowCount();
  }
  o["enabled"] = w->isEnabled();
  // isHidden reads the widget's own flag, so a control on a page that is not current still counts
  // as visible.
  o["visible"] = !w->isHidden();
  o["geometry"] = rect_json(w->geometry());
  o["design"] = rect_json(spec.design);
  return o;
}

}  // namespace

QJsonObject dump_main_window(MainWindow& window) {
  // Must run first: the geometries read below mean something only after every page has been laid
  // out.
  lay_out_every_page(window);
  QJsonObject root;
  root["window"] = QJsonObject{{"name", window.objectName()},
                               {"title", window.windowTitle()},
                               {"geometry", rect_json(window.geometry())},
                               {"design", rect_json(kWindowDesign)}};
  QJsonArray pages;
  for (int p = 0; p < window.tabs()->count(); ++p) pages.append(window.tabs()->tabText(p));
  root["tab_control"] = QJsonObject{{"name", window.tabs()->objectName()},
                                    {"pages", pages},
                                    {"current", window.tabs()->currentIndex()},
                                    {"geometry", rect_json(window.tabs()->geometry())},
                                    {"design", rect_json(kTabControlDesign)}};
  QJsonArray controls;
  for (const auto& spec : main_window_controls()) controls.append(control_json(window, spec));
  root["controls"] = controls;
  QJsonArray menus;
  for (const auto& spec : main_window_menus()) {
    QMenu* menu = window.menu(spec.name);
    QJsonArray items;
    // Separators appear as null entries, so item positions match those in the menu.
    for (QAction* a : menu->actions()) items.append(a->isSeparator() ? QJsonValue() : QJsonValue(a->text()));
    menus.append(QJsonObject{{"name", menu->objectName()}, {"caption", menu->title()}, {"items", items}});
  }
  root["menus"] = menus;
  // A status field that does not exist yields an empty string rather than null.
  const auto field = [&window](const char* name) {
    QLabel* label = window.status_field(name);
    return label ? label->text() : QString();
  };
  root["status_bar"] = QJsonObject{{"name", QStringLiteral("status_bar")},
                                   {"collector", field(ctl::状态栏_采集)},
                                   {"publisher", field(ctl::状态栏_发文)},
                                   {"error", field(ctl::状态栏_错误)}};
  return root;
}

}  // namespace lv
