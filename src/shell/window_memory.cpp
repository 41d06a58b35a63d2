/*
 * Saves and restores the main window's geometry, its current tab and every report list's column
 * widths as one JSON object in a file of the program directory. restore_window_state reads what
 * save_window_state wrote; the restored page is set through the window model rather than on the
 * tab widget.
 */
#include "shell/window_memory.hpp"

#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTabWidget>
#include <algorithm>

#include "core/files.hpp"
#include "core/program_dir.hpp"
#include "shell/control_table.hpp"
#include "shell/main_window.hpp"
#include "shell/report_list_view.hpp"
#include "ui_state/window_model.hpp"

namespace lv {
namespace {

constexpr char kFile[] = "/lumvarra-window.json";
// Restored widths below 16 pixels are raised to 16, so no column comes back too narrow to grab.
constexpr int kNarrowestColumn = 16;

}  // namespace

void restore_window_state(MainWindow& window, WindowModel& model) {
  const auto bytes = read_file(program_path(kFile));
  if (!bytes) return;
  const QJsonObject state = QJsonDocument::fromJson(QByteArray::fromStdString(*bytes)).object();
  // Unparsable JSON yields an empty object, so a damaged file is ignored just like a missing one.
  if (state.isEmpty()) return;
  window.restoreGeometry(QByteArray::fromBase64(state["geometry"].toString().toLatin1()));
  const int page = state["page"].toInt(-1);
  // A missing page reads as -1, and a missing or out-of-range page leaves the current page
  // unchanged.
  if (page >= 0 && page < window.tabs()->count()) model.set_current_page(page);
  const QJsonObject columns = state["columns"].toObject();
  for (const auto& spec : main_window_controls()) {
    ReportListView* list = window.report_list(spec.name);
    const QJsonArray widths = columns[QString::fromUtf8(spec.name)].toArray();
    // Widths apply only when their count equals the header's section count; e.g. five stored
    // widths for a six-column list are ignored.
    if (!list || widths.size() != list->header()->count()) continue;
    for (int c = 0; c < widths.size(); ++c)
      list->header()->resizeSection(c, std::max(widths[c].toInt(), kNarrowestColumn));
  }
}

bool save_window_state(const MainWindow& window) {
  QJsonObject columns;
  for (const auto& spec : main_window_controls()) {
    ReportListView* list = window.report_list(spec.name);
    if (!list) continue;
    QJsonArray widths;
    for (int c = 0; c < list->header()->count(); ++c) widths.append(list->header()->sectionSize(c));
    columns[QString::fromUtf8(spec.name)] = widths;
  }
  const QJsonObject state{{"geometry", QString::fromLatin1(window.saveGeometry().toBase64())},
                          {"page", window.tabs()->currentIndex()},
                          {"columns", columns}};
  // The boolean tells whether the atomic, owner-only write succeeded.
  return write_file_atomic(program_path(kFile), QJsonDocument(state).toJson().toStdString(), 0600);
}

}  // namespace lv
