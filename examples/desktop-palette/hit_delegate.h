// Paints one hit of the palette's list: the kind's icon, the title in bold with the matched
// characters highlighted, and the location and category beside it.
#ifndef EXAMPLES_DESKTOP_PALETTE_HIT_DELEGATE_H
#define EXAMPLES_DESKTOP_PALETTE_HIT_DELEGATE_H

#include <QStyledItemDelegate>

#include "kind_icons.h"

namespace desktop_palette {

class HitDelegate : public QStyledItemDelegate {
  Q_OBJECT

 public:
  explicit HitDelegate(QObject* parent = nullptr);

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 private:
  KindIcons icons_;
};

}  // namespace desktop_palette

#endif  // EXAMPLES_DESKTOP_PALETTE_HIT_DELEGATE_H
