// The palette's list of hits: the hits of the current search only, best first, kept on the GUI
// thread. Every change arrives through a slot that names the search it belongs to; whatever
// names a superseded search is dropped, so hits of a query the user has typed past never show.
#ifndef EXAMPLES_DESKTOP_PALETTE_HIT_LIST_MODEL_H
#define EXAMPLES_DESKTOP_PALETTE_HIT_LIST_MODEL_H

#include <QAbstractListModel>
#include <QList>
#include <QString>

#include "host_modules.h"
#include "palette_hit.h"

namespace desktop_palette {

class HitListModel : public QAbstractListModel {
  Q_OBJECT

 public:
  enum Role {
    kTitleRole = Qt::UserRole + 1,  // QString
    kLocationRole,                  // QString
    kCategoryRole,                  // QString
    kKindRole,                      // int, an EntryKind
    kScoreRole,                     // double
    kMatchPositionsRole,            // QList<int>: indices into the title that the query matched
  };

  // `matchPositions` may be null: the titles are then shown without highlighting.
  explicit HitListModel(MatchPositionsFunction matchPositions, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QHash<int, QByteArray> roleNames() const override;

  const PaletteHit& hit(int row) const { return hits_.at(row); }
  // The search whose hits the model holds, and the text it was started for.
  quint64 generation() const { return generation_; }
  const QString& queryText() const { return queryText_; }
  // True from beginSearch until the final report of that search.
  bool searching() const { return searching_; }
  // Batches dropped because their search had been superseded (for the curious and the tests).
  quint64 droppedBatches() const { return droppedBatches_; }

  // Where the title of `row` matches the query (UTF-16 indices, ascending); empty without a
  // match-position function or when only a keyword matched.
  QList<int> matchPositions(int row) const;

 public slots:
  // Empties the list for the search `generation`, which is greater than any before; from now on
  // batches and ends that name any other search are dropped.
  void beginSearch(quint64 generation, const QString& text);
  // Adds a batch of `generation`'s search, keeping the list ordered by falling score (equal
  // scores in arrival order).
  void addBatch(quint64 generation, const desktop_palette::HitBatch& hits);
  // The last report of `generation`'s search: `completed` is false when it was stopped.
  void endSearch(quint64 generation, bool completed);

 signals:
  // After every change of the hits or of `searching()`.
  void statusChanged();
  // The current search has ended and all its hits are in the list.
  void searchSettled(quint64 generation, bool completed);

 private:
  MatchPositionsFunction matchPositionsOf_;
  QList<PaletteHit> hits_;
  quint64 generation_ = 0;
  QString queryText_;
  bool searching_ = false;
  quint64 droppedBatches_ = 0;
};

}  // namespace desktop_palette

#endif  // EXAMPLES_DESKTOP_PALETTE_HIT_LIST_MODEL_H
