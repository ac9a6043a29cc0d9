/*
 * Paints one row of a hit list through Qt's item-view delegate calls. The style first draws the
 * background and selection from a copy of the option without text or icon, and the content then
 * goes on top, read from the model's custom roles. Layout works inwards from both edges: the icon
 * fixes where the title starts, the details are measured and set against the right edge, and the
 * title gets what remains between them.
 */
#include "hit_delegate.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QTextLayout>

#include "hit_list_model.h"

namespace desktop_palette {
namespace {

constexpr int kMargin = 6;
constexpr int kIconSize = 22;

// The formats that mark the matched characters: runs of consecutive positions become one range.
QList<QTextLayout::FormatRange> HighlightRanges(const QList<int>& positions,
                                                const QColor& foreground,
                                                const QColor& background) {
  QTextCharFormat format;
  format.setForeground(foreground);
  format.setBackground(background);
  format.setFontUnderline(true);
  QList<QTextLayout::FormatRange> ranges;
  for (int position : positions) {
    // A position that directly follows the last range widens it: 0, 1, 2, 5 gives a range of
    // length 3 at 0 and one of length 1 at 5. Merging relies on ascending positions; a repeated or
    // falling one starts a new range.
    if (!ranges.isEmpty() && ranges.back().start + ranges.back().length == position) {
      ++ranges.back().length;
    } else {
      ranges.append({position, 1, format});
    }
  }
  return ranges;
}

}  // namespace

HitDelegate::HitDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

QSize HitDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
  const QFontMetrics metrics(option.font);
  // The taller of icon and text line, plus a margin above and below: with a 17 pixel font, 22 + 2
  // * 6 = 34.
  return {300, std::max(kIconSize, metrics.height()) + 2 * kMargin};
}

void HitDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const {
  QStyleOptionViewItem item = option;
  initStyleOption(&item, index);
  // The style draws the row's background and selection; the delegate draws the content.
  item.text.clear();
  item.icon = QIcon();
  const QWidget* widget = option.widget;
  QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
  style->drawControl(QStyle::CE_ItemViewItem, &item, painter, widget);

  const bool selected = option.state & QStyle::State_Selected;
  const QPalette& palette = option.palette;
  const QColor text = palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
  QColor muted = text;
  muted.setAlphaF(0.65f);

  // The view shares this painter between rows, so the pen, font and clip set below must be undone
  // by the restore at the end.
  painter->save();
  const QRect content = option.rect.adjusted(kMargin, 0, -kMargin, 0);

  // The kind's icon.
  const auto kind = static_cast<EntryKind>(index.data(HitListModel::kKindRole).toInt());
  const QRect iconRect(content.left(), content.top() + (content.height() - kIconSize) / 2,
                       kIconSize, kIconSize);
  icons_.icon(kind).paint(painter, iconRect);

  // Location and category on the right, at most half the width, elided in the middle.
  const QString location = index.data(HitListModel::kLocationRole).toString();
  const QString category = index.data(HitListModel::kCategoryRole).toString();
  const QFontMetrics metrics(option.font);
  // right() is the last pixel inside the rectangle, so the title starts 21 + 6 + 2 = 29 pixels
  // after the content's left edge.
  const int textLeft = iconRect.right() + kMargin + 2;
  // A row 300 pixels wide at x = 0 has content from 6 to 293, so this is min(293 - 35, 144) = 144.
  // The first term takes over only when the content is narrower than about 60 pixels.
  const int detailsWidth = std::min(content.right() - textLeft, content.width() / 2);
  const QString details = metrics.elidedText(location + QStringLiteral("  \u00b7  ") + category,
                                             Qt::ElideMiddle, detailsWidth);
  const int detailsAdvance = metrics.horizontalAdvance(details);
  // Uses the measured width, not the permitted one, so short details leave more room for the
  // title.
  const QRect detailsRect(content.right() - detailsAdvance, content.top(), detailsAdvance,
                          content.height());
  painter->setPen(muted);
  painter->setFont(option.font);
  painter->drawText(detailsRect, Qt::AlignVCenter | Qt::AlignRight, details);

  // The title in bold, matched characters marked, clipped before the details.
  QFont bold = option.font;
  bold.setBold(true);
  const QString title = index.data(HitListModel::kTitleRole).toString();
  QTextLayout layout(title, bold);
  QColor mark = palette.color(QPalette::Highlight);
  if (selected) mark = palette.color(QPalette::HighlightedText);
  QColor markBackground = mark;
  markBackground.setAlphaF(0.18f);
  layout.setFormats(
      HighlightRanges(index.data(HitListModel::kMatchPositionsRole).value<QList<int>>(),
                      selected ? text : mark, markBackground));
  layout.beginLayout();
  QTextLine line = layout.createLine();
  if (line.isValid()) line.setLineWidth(1e6);  // one line; the clip cuts what does not fit
  layout.endLayout();
  const QRect titleRect(textLeft, content.top(), detailsRect.left() - kMargin - textLeft,
                        content.height());
  painter->setClipRect(titleRect);
  painter->setPen(text);
  const QFontMetrics boldMetrics(bold);
  // QTextLayout draws from its top left corner, not from a baseline, so centring needs only the
  // bold font's height: in a row 34 high, a height of 17 gives an offset of 8.5.
  const qreal y = titleRect.top() + (titleRect.height() - boldMetrics.height()) / 2.0;
  layout.draw(painter, QPointF(titleRect.left(), y));
  painter->restore();
}

}  // namespace desktop_palette
