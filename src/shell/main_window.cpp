/*
 * Builds the main window from the control and menu tables, keeps its widgets in step with the
 * WindowModel, and turns user input into model writes plus events for the sink. The constructor
 * creates the tab pages, then each control under its page or parent group box, placed by
 * DesignLayout, then the menus and the status bar, and finally refreshes everything once. Model
 * changes reach the window through ControlRefreshQueue, which gathers names from any thread and
 * posts a single sync_from_model to the GUI thread. refresh sets refreshing_ so that signals fired
 * by its own widget updates are not taken for user input.
 */
#include "shell/main_window.hpp"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <mutex>
#include <set>

#include "shell/design_layout.hpp"
#include "shell/qt_setup.hpp"
#include "shell/qt_text.hpp"
#include "shell/report_list_view.hpp"
#include "ui_state/control_names.hpp"

namespace lv {

// Names of the controls the model changed, gathered from any thread and applied on the GUI thread in
// one pass. The model's listener shares it, so a late notice after the window is gone is harmless.
struct ControlRefreshQueue : std::enable_shared_from_this<ControlRefreshQueue> {
  std::mutex mutex;
  std::set<std::string> names;
  // True while a sync is posted but has not yet run; names added in that time join the pending
  // sync instead of posting another.
  bool posted = false;
  QPointer<MainWindow> window;  // read on the GUI thread only

  void add(const std::string& name) {
    {
      std::lock_guard lock(mutex);
      names.insert(name);
      // Only the first name since the last take posts a sync, and the lock is released before
      // posting.
      if (posted) return;
      posted = true;
    }
    // The lambda holds a shared pointer, so the queue lives until the lambda runs. The QPointer
    // turns null once the window is deleted, and a late sync then does nothing.
    QMetaObject::invokeMethod(qApp, [self = shared_from_this()] {
      if (self->window) self->window->sync_from_model();
    }, Qt::QueuedConnection);
  }
  std::set<std::string> take() {
    std::lock_guard lock(mutex);
    // posted is cleared in the same locked step that empties the set, so a name added after take
    // posts a fresh sync.
    posted = false;
    return std::exchange(names, {});
  }
};

namespace {

constexpr const char* kMainWindowName = "MainWindow";
constexpr const char* kTabControl = "选择夹1";
constexpr const char* kDetailsLabel = ctl::标签_查看明细;
constexpr const char* kDetailsPanel = "分组框7";

// The status bar's fields, left to right, with what each shows before its worker has said anything.
struct StatusField {
  const char* name;
  const char* idle;
};
// The error field's idle text is empty, so it stays blank until there is an error.
constexpr StatusField kStatusFields[] = {
    {ctl::状态栏_采集, "采集：空闲"},
    {ctl::状态栏_发文, "发文：空闲"},
    {ctl::状态栏_错误, ""},
};

// Start and stop buttons that disable themselves when pressed: the focus goes to the other one.
constexpr std::pair<const char*, const char*> kPartnerButtons[] = {
    {ctl::按钮_启动_监控, ctl::按钮_终止_监控}, {ctl::按钮_终止_监控, ctl::按钮_启动_监控},
    {ctl::按钮_启动_发文, ctl::按钮_终止_发文}, {ctl::按钮_终止_发文, ctl::按钮_启动_发文},
};

// Multi-line captions are stored with CR LF; Qt draws LF.
QString caption_for_display(const QString& text) { return QString(text).remove(QLatin1Char('\r')); }

}  // namespace

MainWindow::MainWindow(WindowModel& model, QWidget* parent)
    : QMainWindow(parent), model_(model), scale_(design_scale(QApplication::font())) {
  setObjectName(kMainWindowName);
  setWindowIcon(program_icon());
  auto* central = new QWidget(this);
  // The central widget's design area starts at the origin, so the tab control's designed rectangle
  // is used as it stands and, marked to grow, widens with the window.
  auto* central_layout = new DesignLayout(central, QRect(QPoint(0, 0), kClientDesign), scale_);
  tabs_ = new QTabWidget(central);
  tabs_->setObjectName(kTabControl);
  tabs_->setUsesScrollButtons(false);  // every page's caption stays in sight; the window widens instead
  tabs_->setElideMode(Qt::ElideNone);
  central_layout->add(tabs_, kTabControlDesign, true);
  setCentralWidget(central);

  std::vector<QWidget*> pages;
  for (const char* caption : kPageCaptions) {
    auto* page = new QWidget;
    // The layout installs itself on the page through its parent argument; the controls loop below
    // reaches it through page->layout().
    new DesignLayout(page, kPageAreaDesign, scale_);
    tabs_->addTab(page, QString::fromUtf8(caption));
    pages.push_back(page);
  }
  for (const auto& spec : main_window_controls()) {
    // A control with a parent goes inside that control, which must come earlier in
    // main_window_controls or controls_.at throws. A control without a parent goes on page
    // spec.page.
    QWidget* parent_widget = spec.parent ? static_cast<QWidget*>(controls_.at(spec.parent)) : pages[spec.page];
    specs_[spec.name] = &spec;
    // A timer gets no widget and no layout; it starts at once and raises TimerElapsed under its
    // own name.
    if (spec.kind == ControlKind::Timer) {
      auto* timer = new QTimer(parent_widget);
      timer->setObjectName(QString::fromUtf8(spec.name));
      timer->setInterval(spec.interval_ms);
      connect(timer, &QTimer::timeout, this, [this, name = std::string(spec.name)] { raise(name, UiEvent::TimerElapsed); });
      timer->start();
      controls_[spec.name] = timer;
      continue;
    }
    QWidget* w = create_control(spec, parent_widget);
    w->setObjectName(QString::fromUtf8(spec.name));
    // Every parent here has a DesignLayout: pages get theirs above, and group boxes get theirs in
    // create_control.
    static_cast<DesignLayout*>(parent_widget->layout())->add(w, spec.design, spec.grows);
    controls_[spec.name] = w;
  }
  build_menus();

  // Under the pages: what the collector and the publisher are doing, and the last error.
  auto* status = new QStatusBar(this);
  status->setObjectName(QStringLiteral("status_bar"));
  status->setSizeGripEnabled(true);
  for (const StatusField& field : kStatusFields) {
    auto* label = new QLabel(status);
    label->setObjectName(QString::fromUtf8(field.name));
    label->setTextFormat(Qt::PlainText);
    label->setContentsMargins(8, 2, 8, 2);
    // Each worker's text gets the width it needs, the error the rest; a long text shrinks (its tooltip
    // keeps it whole) rather than widening the window.
    label->setMinimumWidth(1);
    // Only the error field stretches (factor 1), and only it is drawn in red.
    const bool error = std::string(field.name) == ctl::状态栏_错误;
    if (error) label->setStyleSheet(QStringLiteral("color: #b00020;"));
    status->addWidget(label, error ? 1 : 0);
    status_fields_[field.name] = label;
  }
  setStatusBar(status);

  // Both filters feed eventFilter, which shows and hides the details panel.
  controls_.at(kDetailsLabel)->installEventFilter(this);
  controls_.at(kDetailsPanel)->installEventFilter(this);
  connect(tabs_, &QTabWidget::currentChanged, this, [this](int page) {
    // A page change made by refresh is already in the model, so it raises nothing.
    if (refreshing_) return;
    model_.set_current_page(page);
    raise(kTabControl, UiEvent::PageChanged);
  });

  refresh_queue_ = std::make_shared<ControlRefreshQueue>();
  refresh_queue_->window = this;
  // The listener captures the queue, not the window, so a notice that arrives during or after
  // destruction touches only the queue.
  model_.set_listener([queue = refresh_queue_](const std::string& name) { queue->add(name); });

  refresh(ctl::窗口标题);
  // Timer names are passed too, but refresh skips them; status fields start with their idle text
  // when the model has none.
  for (const auto& [name, spec] : specs_) refresh(name);
  for (const auto& [name, label] : status_fields_) refresh(name);
  // The minimum hint comes from the DesignLayouts, so the window opens at the design size scaled
  // for the font, or larger where minimum sizes demand it.
  resize(minimumSizeHint());
  move(kWindowDesign.topLeft());
}

// With the listener dropped no new notices come in; a sync already posted finds the QPointer null.
MainWindow::~MainWindow() { model_.set_listener(nullptr); }

QWidget* MainWindow::create_control(const ControlSpec& spec, QWidget* parent) {
  const std::string name = spec.name;
  // A spec with fixed text gets its caption here. One with null text is filled from the model in
  // refresh.
  const QString text = spec.text ? caption_for_display(QString::fromUtf8(spec.text)) : QString();
  switch (spec.kind) {
    case ControlKind::ReportList: {
      auto* view = new ReportListView(model_.list(name), spec.columns, scale_, parent);
      connect(view, &QWidget::customContextMenuRequested, this,
              [this, view, name](const QPoint& pos) { open_context_menu(name, view->viewport()->mapToGlobal(pos)); });
      // The double-clicked row is the one the handler works on.
      connect(view, &QAbstractItemView::doubleClicked, this, [this, name](const QModelIndex& index) {
        // An invalid index raises nothing and leaves the selection as it was.
        if (!index.isValid()) return;
        model_.list(name).set_selection(index.row());
        raise(name, UiEvent::DoubleClicked);
      });
      return view;
    }
    case ControlKind::Label:
      return new QLabel(text, parent);
    case ControlKind::EditBox: {
      auto* edit = new QLineEdit(parent);
      // textEdited fires only on the user's typing, not on setText, so unlike the multi-line box
      // below it needs no refreshing_ check.
      connect(edit, &QLineEdit::textEdited, this, [this, name](const QString& t) {
        model_.set_text(name, from_qstring(t));
        raise(name, UiEvent::ContentChanged);
      });
      return edit;
    }
    case ControlKind::MultiLineEditBox: {
      auto* edit = new QPlainTextEdit(parent);
      connect(edit, &QPlainTextEdit::textChanged, this, [this, edit, name] {
        if (refreshing_) return;
        model_.set_text(name, from_qstring(edit->toPlainText()));
        raise(name, UiEvent::ContentChanged);
      });
      return edit;
    }
    case ControlKind::Button: {
      auto* button = new QPushButton(text, parent);
      button->setAutoDefault(false);
      connect(button, &QPushButton::clicked, this, [this, name] { raise(name, UiEvent::Clicked); });
      return button;
    }
    case ControlKind::DropDown: {
      auto* combo = new QComboBox(parent);
      // The width rests on room for 4 characters rather than the longest item, so long items do
      // not widen the layout.
      combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
      combo->setMinimumContentsLength(4);
      // A pick of the item already shown is no change (it must not, say, drop the collected articles).
      connect(combo, &QComboBox::activated, this, [this, name](int index) {
        if (index == model_.combo_index(name)) return;
        model_.combo_select(name, index);
        raise(name, UiEvent::SelectionChanged);
      });
      return combo;
    }
    case ControlKind::CheckBox: {
      auto* check = new QCheckBox(text, parent);
      // A click only writes the model; check boxes raise no event.
      connect(check, &QCheckBox::clicked, this, [this, name](bool on) { model_.set_checked(name, on); });
      return check;
    }
    case ControlKind::GroupBox: {
      auto* group = new QGroupBox(text, parent);
      // The group box's children are designed relative to itself, so its area is its designed size
      // at the origin.
      new DesignLayout(group, QRect(QPoint(0, 0), spec.design.size()), scale_);
      group->setAutoFillBackground(true);  // the details panel lies over a list
      return group;
    }
    case ControlKind::Timer:
      break;
  }
  // Only ControlKind::Timer gets here, and the constructor handles timers before calling this.
  return nullptr;
}

void MainWindow::build_menus() {
  for (const auto& spec : main_window_menus()) {
    auto* menu = new QMenu(QString::fromUtf8(spec.caption), this);
    menu->setObjectName(QString::fromUtf8(spec.name));
    for (const char* item : spec.items) {
      // A null item in the list stands for a separator.
      if (!item) {
        menu->addSeparator();
        continue;
      }
      QAction* action = menu->addAction(QString::fromUtf8(item));
      action->setObjectName(QString::fromUtf8(item));
      // A menu item's source name is its caption.
      connect(action, &QAction::triggered, this, [this, source = std::string(item)] { raise(source, UiEvent::MenuChosen); });
    }
    menus_[spec.name] = menu;
  }
}

void MainWindow::open_context_menu(const std::string& list, const QPoint& global_pos) {
  // The account list's menu opens whether or not a row is selected; other lists get no menu.
  if (list == ctl::超级列表框_用户) {
    menus_.at("account_menu")->popup(global_pos);
  } else if (list == ctl::超级列表框_等待发送) {
    // The article menu acts on the selected row; without one there is nothing to offer.
    if (model_.list(list).selection() < 0) return;
    menus_.at("article_menu")->popup(global_pos);
  }
}

QObject* MainWindow::control(const std::string& name) const {
  const auto it = controls_.find(name);
  return it == controls_.end() ? nullptr : it->second;
}

ReportListView* MainWindow::report_list(const std::string& name) const {
  return qobject_cast<ReportListView*>(control(name));
}

QLabel* MainWindow::status_field(const std::string& name) const {
  const auto it = status_fields_.find(name);
  return it == status_fields_.end() ? nullptr : it->second;
}

QMenu* MainWindow::menu(const std::string& name) const {
  const auto it = menus_.find(name);
  return it == menus_.end() ? nullptr : it->second;
}

void MainWindow::raise(const std::string& source, UiEvent event) {
  if (sink_) sink_(source, event);
}

void MainWindow::sync_from_model() {
  for (const auto& name : refresh_queue_->take()) {
    refresh(name);
    emit control_refreshed(QString::fromStdString(name));
  }
}

void MainWindow::refresh(const std::string& name) {
  // refreshing_ covers every widget update below, so the signals they fire (currentChanged,
  // textChanged) are ignored by the handlers.
  refreshing_ = true;
  if (name == ctl::窗口标题) {
    setWindowTitle(to_qstring(model_.text(name)));
  } else if (name == kTabControl) {
    tabs_->setCurrentIndex(model_.current_page());
  } else if (const auto field = status_fields_.find(name); field != status_fields_.end()) {
    QString text = to_qstring(model_.text(name));
    // With no model text, the field's idle text from kStatusFields is shown instead.
    if (text.isEmpty())
      for (const StatusField& f : kStatusFields)
        if (name == f.name) text = QString::fromUtf8(f.idle);
    field->second->setText(text);
    field->second->setToolTip(text);
  } else if (const auto it = specs_.find(name); it != specs_.end() && it->second->kind != ControlKind::Timer) {
    const ControlSpec& spec = *it->second;
    auto* w = static_cast<QWidget*>(controls_.at(name));
    const bool enabled = model_.enabled(name);
    // Qt would pass the focus of a widget being disabled to the next one in the chain, an edit box
    // whose text the next key typed would replace.
    if (!enabled && w->hasFocus()) hand_on_focus(name);
    w->setEnabled(enabled);
    w->setHidden(!model_.visible(name));
    // A control with a fixed caption keeps it; only a label with null spec text takes the model's
    // text.
    const bool text_in_model = spec.text == nullptr;
    if (auto* label = qobject_cast<QLabel*>(w); label && text_in_model) {
      label->setText(caption_for_display(to_qstring(model_.text(name))));
    } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
      const QString t = to_qstring(model_.text(name));
      // The text is set only when it differs, so a box being typed into keeps its cursor, and the
      // multi-line box fires no needless textChanged.
      if (edit->text() != t) edit->setText(t);
    } else if (auto* multi = qobject_cast<QPlainTextEdit*>(w)) {
      const QString t = to_qstring(model_.text(name));
      if (multi->toPlainText() != t) multi->setPlainText(t);
    } else if (auto* check = qobject_cast<QCheckBox*>(w)) {
      check->setChecked(model_.checked(name));
    } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
      QStringList items;
      for (const auto& item : model_.combo_items(name)) items << to_qstring(item);
      QStringList shown;
      for (int i = 0; i < combo->count(); ++i) shown << combo->itemText(i);
      // Items are rebuilt only when they differ from those shown; the index is then set every
      // time, and setCurrentIndex does not emit activated, so no SelectionChanged is raised.
      if (items != shown) {
        combo->clear();
        combo->addItems(items);
      }
      combo->setCurrentIndex(model_.combo_index(name));
    }
  }
  refreshing_ = false;
}

void MainWindow::hand_on_focus(const std::string& name) {
  // For a start or stop button whose partner the model enables, the partner is enabled now, ahead
  // of its own refresh, so that it can take the focus. Any other control hands the focus to the
  // tab control.
  for (const auto& [button, partner] : kPartnerButtons) {
    if (name != button || !model_.enabled(partner)) continue;
    auto* other = static_cast<QWidget*>(controls_.at(partner));
    other->setEnabled(true);
    other->setFocus(Qt::OtherFocusReason);
    return;
  }
  tabs_->setFocus(Qt::OtherFocusReason);
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // The sink hears Closing before the window goes, and the close is always accepted.
  raise(kMainWindowName, UiEvent::Closing);
  event->accept();
}

// The details panel of page "收益分析": shown while the left button is held on "查看明细 >", hidden on
// its release over the label or on a press on the panel.
bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() == Qt::LeftButton) {
      const bool press = event->type() == QEvent::MouseButtonPress;
      if (watched == controls_.at(kDetailsLabel)) {
        // The release counts only inside the label, so a release dragged off it leaves the panel
        // shown.
        const bool over = static_cast<QWidget*>(watched)->rect().contains(mouse->position().toPoint());
        // Visibility is only written to the model; the listener's refresh then shows or hides the
        // panel.
        if (press) model_.set_visible(kDetailsPanel, true);
        else if (over) model_.set_visible(kDetailsPanel, false);
      } else if (watched == controls_.at(kDetailsPanel) && press) {
        model_.set_visible(kDetailsPanel, false);
      }
    }
  }
  // The event is passed on in every case, so the label and the panel still get their clicks.
  return QMainWindow::eventFilter(watched, event);
}

}  // namespace lv
