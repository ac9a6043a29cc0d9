/*
 * Renders a pixmap for each kind of entry with QPainter and hands out icons made from them. The
 * control and function icons draw in white on a shared rounded tile, while the fallback is a dot
 * without one. All drawing happens in the constructor; lookups just return a reference to a
 * member, valid as long as the KindIcons object.
 */
#include "kind_icons.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace desktop_palette {
namespace {

// Draws on a 64x64 canvas; QIcon scales it to the size asked for.
constexpr int kCanvas = 64;

QPixmap Tile(const QColor& fill) {
  QPixmap pixmap(kCanvas, kCanvas);
  // A new pixmap's contents are undefined, so the corners outside the rounded tile must be cleared
  // first.
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(fill);
  painter.drawRoundedRect(QRectF(2, 2, kCanvas - 4, kCanvas - 4), 12, 12);
  return pixmap;
}

QPixmap ControlIcon() {
  QPixmap pixmap = Tile(QColor(0x2f, 0x6f, 0xd0));
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  // A slider: a track and its knob.
  painter.setPen(QPen(QColor(255, 255, 255, 200), 5, Qt::SolidLine, Qt::RoundCap));
  painter.drawLine(QPointF(14, 32), QPointF(50, 32));
  painter.setPen(Qt::NoPen);
  painter.setBrush(Qt::white);
  painter.drawEllipse(QPointF(38, 32), 9, 9);
  return pixmap;
}

QPixmap FunctionIcon() {
  QPixmap pixmap = Tile(QColor(0xe0, 0x8a, 0x1e));
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  QFont font;
  font.setBold(true);
  font.setItalic(true);
  // Set in pixels rather than points, so that the text keeps its proportion to the canvas at any
  // screen resolution.
  font.setPixelSize(26);
  painter.setFont(font);
  painter.setPen(Qt::white);
  painter.drawText(QRectF(0, 0, kCanvas, kCanvas), Qt::AlignCenter, QStringLiteral("f(x)"));
  return pixmap;
}

QPixmap OtherIcon() {
  QPixmap pixmap(kCanvas, kCanvas);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(0x80, 0x80, 0x80));
  painter.drawEllipse(QPointF(kCanvas / 2.0, kCanvas / 2.0), 14, 14);
  return pixmap;
}

}  // namespace

KindIcons::KindIcons() : control_(ControlIcon()), function_(FunctionIcon()), other_(OtherIcon()) {}

const QIcon& KindIcons::icon(EntryKind kind) const {
  switch (kind) {
    case EntryKind::kControl:
      return control_;
    case EntryKind::kFunction:
      return function_;
    // An int cast to EntryKind that matches no enumerator also ends at the fallback icon.
    case EntryKind::kOther:
      break;
  }
  return other_;
}

}  // namespace desktop_palette
