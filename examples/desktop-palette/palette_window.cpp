/*
 * Builds the palette's window and ties its field, list and status line to one PaletteSearch at a
 * time. Changed text goes through startSearch to that search, whose hits come back through model_;
 * the model's signals then set the first choice and rewrite the status line. An event filter takes
 * the navigation keys from the field, so focus can stay there. search_ also tells whether searches
 * are stopped: closing resets it, and the next show or text change makes a new one.
 */
#include "palette_window.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QVBoxLayout>
#include <algorithm>

#include "hit_delegate.h"

namespace desktop_palette {

PaletteWindow::PaletteWindow(const HostModules& modules, PaletteOptions options, QWidget* parent)
    : QWidget(parent),
      modules_(modules),
      options_(options),
      field_(new QLineEdit(this)),
      list_(new QListView(this)),
      status_(new QLabel(this)),
      model_(new HitListModel(modules.matchPositions, this)) {
  setWindowTitle(tr("Palette"));
  resize(640, 420);

  field_->setPlaceholderText(tr("Search controls and functions"));
  field_->setClearButtonEnabled(true);
  field_->installEventFilter(this);

  list_->setModel(model_);
  list_->setItemDelegate(new HitDelegate(list_));
  // The view takes one row's size for all, so the delegate must give every row the same size.
  list_->setUniformItemSizes(true);
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->setFocusPolicy(Qt::NoFocus);  // typing always goes to the field

  QFont small = status_->font();
  small.setPointSizeF(small.pointSizeF() * 0.9);
  status_->setFont(small);
  status_->setForegroundRole(QPalette::PlaceholderText);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(8, 8, 8, 6);
  layout->setSpacing(6);
  layout->addWidget(field_);
  layout->addWidget(list_, 1);
  layout->addWidget(status_);

  connect(field_, &QLineEdit::textChanged, this, &PaletteWindow::startSearch);
  connect(list_, &QListView::clicked, this, [this](const QModelIndex& index) {
    list_->setCurrentIndex(index);
    chooseCurrent();
  });
  connect(model_, &HitListModel::statusChanged, this, &PaletteWindow::updateStatus);
  // The best hit is the choice until the user moves it.
  connect(model_, &QAbstractItemModel::rowsInserted, this, [this] {
    if (!list_->currentIndex().isValid() || list_->currentIndex().row() == 0) {
      list_->setCurrentIndex(model_->index(0));
    }
  });

  // Made after the model and its connections, which the first search needs. The empty search is
  // started by hand, since a field that begins empty sends no textChanged.
  search_ = std::make_unique<PaletteSearch>(modules_, *model_, options_.limits);
  refreshCatalogSize();
  startSearch(QString());
  field_->setFocus();
}

PaletteWindow::~PaletteWindow() { stopSearches(); }

bool PaletteWindow::searching() const { return search_ != nullptr && search_->running(); }

void PaletteWindow::refreshCatalogSize() {
  catalogSize_ = modules_.catalogSize != nullptr ? modules_.catalogSize() : -1;
  updateStatus();
}

void PaletteWindow::startSearch(const QString& text) {
  if (search_ == nullptr) {
    search_ = std::make_unique<PaletteSearch>(modules_, *model_, options_.limits);
  }
  const int32_t result = search_->search(text);
  // Set only after search() has returned, and changing it signals nothing, so the status line is
  // rewritten here.
  failure_ = result == 0 ? QString() : tr("the search could not start (code %1)").arg(result);
  updateStatus();
}

bool PaletteWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == field_ && event->type() == QEvent::KeyPress) {
    switch (static_cast<QKeyEvent*>(event)->key()) {
      case Qt::Key_Down:
        moveSelection(1);
        return true;
      case Qt::Key_Up:
        moveSelection(-1);
        return true;
      case Qt::Key_PageDown:
        moveSelection(10);
        return true;
      case Qt::Key_PageUp:
        moveSelection(-10);
        return true;
      case Qt::Key_Return:
      case Qt::Key_Enter:
        chooseCurrent();
        return true;
      case Qt::Key_Escape:
        close();
        return true;
      default:
        break;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void PaletteWindow::moveSelection(int rows) {
  const int count = model_->rowCount();
  if (count == 0) return;
  const int current = list_->currentIndex().isValid() ? list_->currentIndex().row() : -1;
  // With 30 hits, Page Down from row 25 gives 35, clamped to 29; with no current row, Down gives
  // -1 + 1 = 0. The return on an empty model keeps the upper bound from falling below the lower,
  // which std::clamp does not allow.
  const int next = std::clamp(current + rows, 0, count - 1);
  list_->setCurrentIndex(model_->index(next));
  list_->scrollTo(model_->index(next));
}

void PaletteWindow::chooseCurrent() {
  const QModelIndex current = list_->currentIndex();
  if (!current.isValid()) return;  // with no hits Enter does nothing
  const PaletteHit chosen = model_->hit(current.row());
  if (options_.recordChoices && modules_.recordChoice != nullptr) {
    // A hit tells no kind: 2 names whichever entry has its title and location.
    char error[512] = "";
    // The UTF-16 pointers hold for this call only: the field's text is a temporary that ends with
    // the statement.
    const int32_t result = modules_.recordChoice(
        2, reinterpret_cast<const char16_t*>(chosen.title.utf16()),
        reinterpret_cast<const char16_t*>(chosen.location.utf16()),
        reinterpret_cast<const char16_t*>(field_->text().utf16()), error, sizeof error);
    if (result == -7) emit choiceNotRecorded(QString::fromUtf8(error));
  }
  // Emitted whatever recordChoice returned. A directly connected slot must not delete the window,
  // as close() still follows.
  emit entryChosen(chosen);
  close();
}

void PaletteWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The constructor has already started a search, so the first show starts none.
  if (search_ != nullptr) return;  // not closed since the searches began
  startSearch(field_->text());
  field_->setFocus();
}

void PaletteWindow::closeEvent(QCloseEvent* event) {
  stopSearches();
  QWidget::closeEvent(event);
}

// Blocks the GUI thread until the final callback. Batches posted before that may still be queued
// for the model, which therefore has to outlive search_.
void PaletteWindow::stopSearches() { search_.reset(); }

void PaletteWindow::updateStatus() {
  QStringList parts;
  const int hits = model_->rowCount();
  if (!failure_.isEmpty()) {
    parts << failure_;
  } else if (hits == 0 && !model_->searching()) {
    parts << tr("no hits");
  } else {
    // With a limit of 500, 499 hits read "499 hits" and 500 read "first 500 hits"; a limit of 0
    // never counts as reached.
    const bool atLimit =
        options_.limits.maxHits != 0 && static_cast<uint32_t>(hits) >= options_.limits.maxHits;
    parts << (atLimit     ? tr("first %1 hits").arg(hits)
              : hits == 1 ? tr("1 hit")
                          : tr("%1 hits").arg(hits));
  }
  if (model_->searching()) parts << tr("searching\u2026");
  if (catalogSize_ >= 0) parts << tr("%1 entries in the catalog").arg(catalogSize_);
  status_->setText(parts.join(QStringLiteral("  \u00b7  ")));
}

}  // namespace desktop_palette
