#include "shell/design_layout.hpp"

#include <QFontMetricsF>
#include <QWidget>
#include <cmath>

namespace lv {

// The design was drawn for a font whose ideographs are 12 pixels wide.
double design_scale(const QFont& font) {
  const double width = QFontMetricsF(font).horizontalAdvance(QChar(0x4E2D));  // 中
  return std::max(1.0, width / 12.0);
}

DesignLayout::DesignLayout(QWidget* parent, QRect area, double scale)
    : QLayout(parent), area_(area), scale_(scale) {
  setContentsMargins(0, 0, 0, 0);
}

DesignLayout::~DesignLayout() {
  for (auto& e : entries_) delete e.item;
}

int DesignLayout::s(int v) const { return static_cast<int>(std::lround(v * scale_)); }

void DesignLayout::add(QWidget* widget, QRect design, bool grows) {
  addChildWidget(widget);
  entries_.append({new QWidgetItem(widget), design.translated(-area_.topLeft()), grows});
  invalidate();
}

void DesignLayout::addItem(QLayoutItem* item) { entries_.append({item, QRect(QPoint(0, 0), item->sizeHint()), false}); }

QLayoutItem* DesignLayout::itemAt(int index) const {
  return index >= 0 && index < entries_.size() ? entries_[index].item : nullptr;
}

QLayoutItem* DesignLayout::takeAt(int index) {
  if (index < 0 || index >= entries_.size()) return nullptr;
  return entries_.takeAt(index).item;
}

QRect DesignLayout::place(const Entry& e, const QRect& rect) const {
  QRect r(rect.x() + s(e.design.x()), rect.y() + s(e.design.y()), s(e.design.width()), s(e.design.height()));
  if (e.grows) {
    // Keep the designed right and bottom margins.
    const int right_margin = s(area_.width() - e.design.right() - 1);
    const int bottom_margin = s(area_.height() - e.design.bottom() - 1);
    r.setRight(std::max(r.right(), rect.right() - right_margin));
    r.setBottom(std::max(r.bottom(), rect.bottom() - bottom_margin));
  }
  const QSize min = e.item->minimumSize();
  r.setSize(r.size().expandedTo(min));
  return r;
}

QSize DesignLayout::minimumSize() const {
  QSize size(s(area_.width()), s(area_.height()));
  for (const auto& e : entries_) {
    const QRect r = place(e, QRect(QPoint(0, 0), size));
    size = size.expandedTo(QSize(r.right() + 1, r.bottom() + 1));
  }
  // Qt adds the widget's own margins (a group box's frame and title) around this; the design already
  // counts them.
  const QMargins m = parentWidget() ? parentWidget()->contentsMargins() : QMargins();
  return (size - QSize(m.left() + m.right(), m.top() + m.bottom())).expandedTo(QSize(0, 0));
}

QSize DesignLayout::sizeHint() const { return minimumSize(); }

void DesignLayout::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  // Designed coordinates start at the widget's corner, inside or outside its frame and title alike.
  const QRect whole = parentWidget() ? parentWidget()->rect() : rect;
  for (const auto& e : entries_) {
    // Straight to the widget: a layout item would hold widgets of fixed height to their size hint.
    // Hidden widgets are placed too, ready for when they are shown.
    const QRect r = place(e, whole);
    if (QWidget* w = e.item->widget()) w->setGeometry(r);
    else e.item->setGeometry(r);
  }
}

}  // namespace lv
