/*
 * Holds the hits of one search in falling score order and serves them to Qt views by role.
 * beginSearch sets the generation and text; addBatch and endSearch compare against that
 * generation, and endSearch closes the search to further batches. Match positions are not stored
 * but computed from the current query text when a view asks for them.
 */
#include "hit_list_model.h"

#include <algorithm>

namespace desktop_palette {

HitListModel::HitListModel(MatchPositionsFunction matchPositions, QObject* parent)
    : QAbstractListModel(parent), matchPositionsOf_(matchPositions) {}

int HitListModel::rowCount(const QModelIndex& parent) const {
  // Only the invisible root has rows; a valid parent is a hit, and hits have no children.
  return parent.isValid() ? 0 : static_cast<int>(hits_.size());
}

QVariant HitListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= hits_.size()) return {};
  const PaletteHit& hit = hits_.at(index.row());
  switch (role) {
    case Qt::DisplayRole:
    case kTitleRole:
      return hit.title;
    case Qt::ToolTipRole:
      return hit.location + QStringLiteral(" \u2014 ") + hit.category;
    case kLocationRole:
      return hit.location;
    case kCategoryRole:
      return hit.category;
    case kKindRole:
      return static_cast<int>(hit.kind());
    case kScoreRole:
      return hit.score;
    case kMatchPositionsRole:
      return QVariant::fromValue(matchPositions(index.row()));
    default:
      return {};
  }
}

QHash<int, QByteArray> HitListModel::roleNames() const {
  QHash<int, QByteArray> names = QAbstractListModel::roleNames();
  names.insert(kTitleRole, "title");
  names.insert(kLocationRole, "location");
  names.insert(kCategoryRole, "category");
  names.insert(kKindRole, "kind");
  names.insert(kScoreRole, "score");
  names.insert(kMatchPositionsRole, "matchPositions");
  return names;
}

QList<int> HitListModel::matchPositions(int row) const {
  QList<int> result;
  if (matchPositionsOf_ == nullptr || row < 0 || row >= hits_.size()) return result;
  const QString& title = hits_.at(row).title;
  // A title has at most one position per code unit, so this capacity always suffices.
  QList<uint32_t> positions(title.size());
  const int32_t count = matchPositionsOf_(reinterpret_cast<const char16_t*>(queryText_.utf16()),
                                          reinterpret_cast<const char16_t*>(title.utf16()), 0,
                                          positions.data(), static_cast<int32_t>(positions.size()));
  // The count can exceed the capacity passed in, so the loop is bounded by both; a negative count
  // yields nothing.
  for (int32_t i = 0; i < count && i < positions.size(); ++i) {
    // Drops indices beyond the title, so the highlighting never refers to text that is not there.
    if (positions[i] < static_cast<uint32_t>(title.size())) {
      result.append(static_cast<int>(positions[i]));
    }
  }
  return result;
}

void HitListModel::beginSearch(quint64 generation, const QString& text) {
  beginResetModel();
  hits_.clear();
  // Generation and text change inside the reset, so views that query again after endResetModel
  // already see the new search.
  generation_ = generation;
  queryText_ = text;
  searching_ = true;
  endResetModel();
  emit statusChanged();
}

void HitListModel::addBatch(quint64 generation, const HitBatch& hits) {
  // A batch that arrives after its own search has ended is dropped and counted too.
  if (generation != generation_ || !searching_) {
    ++droppedBatches_;
    return;
  }
  // An empty batch would make the last row precede the first in beginInsertRows, and has no
  // front() to compare.
  if (hits.isEmpty()) return;
  const auto byFallingScore = [](const PaletteHit& a, const PaletteHit& b) {
    return a.score > b.score;
  };
  // The reference run-time delivers by falling relevance, so a batch normally goes at the end
  // in one insertion; a host that does not is merged hit by hit.
  const bool appends = std::is_sorted(hits.begin(), hits.end(), byFallingScore) &&
                       (hits_.isEmpty() || !byFallingScore(hits.front(), hits_.back()));
  // Equal scores count as ordered: after a last score of 0.7, a batch of 0.7, 0.5 is appended,
  // while one starting with 0.8 is merged.
  if (appends) {
    const int first = static_cast<int>(hits_.size());
    beginInsertRows(QModelIndex(), first, first + static_cast<int>(hits.size()) - 1);
    hits_.append(hits);
    endInsertRows();
  } else {
    for (const PaletteHit& hit : hits) {
      // upper_bound lands behind equal scores, which keeps arrival order: 0.7 goes to row 3 of
      // 0.9, 0.7, 0.7, 0.4. It needs a sorted list, which both branches preserve.
      const auto at = std::upper_bound(hits_.begin(), hits_.end(), hit, byFallingScore);
      const int row = static_cast<int>(at - hits_.begin());
      beginInsertRows(QModelIndex(), row, row);
      hits_.insert(row, hit);
      endInsertRows();
    }
  }
  emit statusChanged();
}

void HitListModel::endSearch(quint64 generation, bool completed) {
  if (generation != generation_ || !searching_) return;
  // Cleared before the signals, so their handlers see the search as ended; a repeated end is then
  // stopped by the check above, and searchSettled is emitted at most once per search.
  searching_ = false;
  emit statusChanged();
  emit searchSettled(generation, completed);
}

}  // namespace desktop_palette
