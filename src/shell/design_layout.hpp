#pragma once
#include <QLayout>
#include <QList>
#include <QRect>

// Places each widget at its designed rectangle, scaled for the font in use, so the designed arrangement
// survives fonts larger than the ones it was drawn for: a widget never gets less than its minimum size
// (no clipped caption), and widgets marked to grow keep their right and bottom margins when the area
// grows.
namespace lv {

class DesignLayout : public QLayout {
 public:
  // `area` is the designed rectangle of the laid-out widget in the coordinates its children were
  // designed in (a page's children are designed relative to the tab control; a group box's to itself).
  DesignLayout(QWidget* parent, QRect area, double scale);
  ~DesignLayout() override;

  void add(QWidget* widget, QRect design, bool grows);

  void addItem(QLayoutItem* item) override;  // from Qt: placed at the origin with its size hint
  QLayoutItem* itemAt(int index) const override;
  QLayoutItem* takeAt(int index) override;
  int count() const override { return static_cast<int>(entries_.size()); }
  QSize sizeHint() const override;
  QSize minimumSize() const override;
  void setGeometry(const QRect& rect) override;

 private:
  struct Entry {
    QLayoutItem* item;
    QRect design;
    bool grows;
  };
  QRect place(const Entry& e, const QRect& rect) const;
  int s(int v) const;

  QRect area_;
  double scale_;
  QList<Entry> entries_;
};

// How much larger than the design's the interface font is (at least 1).
double design_scale(const QFont& font);

}  // namespace lv
