// The palette as a desktop application pops it up: a search field, the hits of what has been
// typed so far, and a status line. Up and Down move the choice, Enter takes it, Esc closes.
#ifndef EXAMPLES_DESKTOP_PALETTE_PALETTE_WINDOW_H
#define EXAMPLES_DESKTOP_PALETTE_PALETTE_WINDOW_H

#include <QWidget>
#include <memory>

#include "hit_list_model.h"
#include "host_modules.h"
#include "palette_hit.h"
#include "palette_search.h"

class QLabel;
class QLineEdit;
class QListView;

namespace desktop_palette {

struct PaletteOptions {
  SearchLimits limits;
  // Record each chosen entry, for the text typed, in the run-time's history of choices (the
  // host attaches its file), so that it comes first the next time.
  bool recordChoices = false;
};

class PaletteWindow : public QWidget {
  Q_OBJECT

 public:
  // `modules` must outlive the window. The first search, for the empty text (every entry),
  // starts at once.
  explicit PaletteWindow(const HostModules& modules, PaletteOptions options = {},
                         QWidget* parent = nullptr);
  // Stops the searches as closing does.
  ~PaletteWindow() override;

  QLineEdit* searchField() const { return field_; }
  QListView* hitList() const { return list_; }
  QLabel* statusLine() const { return status_; }
  HitListModel* model() const { return model_; }

  // Whether a search started by the window has yet to make its final callback. (The model's
  // searching() turns false when that callback's report reaches the GUI thread, which may be
  // a moment before the callback has returned.)
  bool searching() const;

  // The number of entries in the catalog as the status line shows it; -1 when the run-time does
  // not tell.
  qint64 catalogSize() const { return catalogSize_; }

  // Asks the run-time for the catalog's size again (after the host loaded another catalog).
  void refreshCatalogSize();

 signals:
  // Enter or a click on a hit: the entry the user chose. The window closes.
  void entryChosen(const desktop_palette::PaletteHit& hit);
  // The choice could not be written to the history file; it still counts in this process.
  void choiceNotRecorded(const QString& reason);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  // Shown again after a close: searches the field's text afresh.
  void showEvent(QShowEvent* event) override;

 private:
  void startSearch(const QString& text);
  void moveSelection(int rows);
  void chooseCurrent();
  void updateStatus();
  // Ends the search: aborted, waited for up to its final callback, every session finished.
  void stopSearches();

  const HostModules& modules_;
  const PaletteOptions options_;
  QLineEdit* field_;
  QListView* list_;
  QLabel* status_;
  HitListModel* model_;  // a child of the window, destroyed after the searches
  qint64 catalogSize_ = -1;
  QString failure_;  // why the last search could not start
  std::unique_ptr<PaletteSearch> search_;
};

}  // namespace desktop_palette

#endif  // EXAMPLES_DESKTOP_PALETTE_PALETTE_WINDOW_H
