#include "catalog_namesakes.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

namespace tyrt {

NamesakeFinder::NamesakeFinder(Catalog& catalog, std::vector<TitleBuckets*> buckets,
                               std::function<uint32_t(uint32_t)> lineOf)
    : c_(catalog), parts_(std::move(buckets)), lineOf_(std::move(lineOf)) {}

void NamesakeFinder::FindSets(size_t b) {
  std::vector<HashedTitle> titles;  // in catalog order
  std::vector<Text> texts;          // as `titles`, kept for comparing namesakes
  GatherTitles(b, titles, texts);
  GroupMatches(buckets_[b], titles, texts, MatchTitles(titles, texts));
}

void NamesakeFinder::GatherTitles(size_t b, std::vector<HashedTitle>& titles,
                                  std::vector<Text>& texts) {
  size_t count = 0;
  for (const TitleBuckets* part : parts_) count += part->Size(b);
  titles.reserve(count);
  // Entries lie scattered: they are fetched ahead. Each holds its title's hash, so that titles
  // are read only for the titles that share a hash.
  texts.reserve(count);
  for (size_t p = 0; p < parts_.size(); ++p) {
    TitleBuckets& part = *parts_[p];
    CatalogPart& entries = *c_.parts[p];
    constexpr size_t kAhead = 48;
    const size_t size = part.Size(b);
    for (size_t i = 0; i < size; ++i) {
      if (i + kAhead < size) __builtin_prefetch(&entries.entries[part.At(b, i + kAhead)]);
      const uint32_t index = part.At(b, i);
      CatalogEntry& entry = entries.entries[index];
      texts.push_back({entry.title, entry.titleSize, entry.kind, entry.place});
      titles.push_back({entry.namesakes, entries.first + index});
      // No set yet, while the entry is at hand: a title of its own keeps that, and the
      // others get theirs once the sets are numbered across buckets.
      entry.namesakes = kNoIndex;
    }
    part.Release(b);
  }
  if (read_[b / kReleasedTogether].fetch_add(1) + 1 == kReleasedTogether) {
    for (TitleBuckets* part : parts_) {
      part->ReleaseRooms(b / kReleasedTogether * kReleasedTogether, kReleasedTogether);
    }
  }
}

std::vector<NamesakeFinder::Match> NamesakeFinder::MatchTitles(
    const std::vector<HashedTitle>& titles, const std::vector<Text>& texts) {
  const size_t count = titles.size();
  size_t size = 16;
  while (size < 2 * count) size *= 2;
  std::vector<uint32_t> slots(size, kNoIndex);
  const size_t mask = size - 1;
  // Titles are first matched by hash alone, then each match is checked on the titles' bytes,
  // with entries and bytes fetched ahead: half the titles of a palette-like catalog have
  // namesakes. Should two titles share a hash and differ, the bucket takes the long way.
  std::vector<Match> matches;
  for (uint32_t k = 0; k < count; ++k) {
    const uint32_t hash = titles[k].hash;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
      if (slots[i] == kNoIndex) {
        slots[i] = k;
        break;
      }
      if (titles[slots[i]].hash == hash) {
        matches.push_back({k, slots[i]});
        break;
      }
    }
  }
  const auto SameTitle = [&](uint32_t x, uint32_t y) {
    return texts[x].kind == texts[y].kind && texts[x].size == texts[y].size &&
           std::memcmp(texts[x].bytes, texts[y].bytes, texts[x].size) == 0;
  };
  bool collided = false;
  constexpr size_t kAhead = 8;
  for (size_t m = 0; m < matches.size() && !collided; ++m) {
    if (m + kAhead < matches.size()) {
      __builtin_prefetch(texts[matches[m + kAhead].title].bytes);
      __builtin_prefetch(texts[matches[m + kAhead].earlier].bytes);
    }
    collided = !SameTitle(matches[m].title, matches[m].earlier);
  }
  if (collided) {
    matches.clear();
    std::fill(slots.begin(), slots.end(), kNoIndex);
    for (uint32_t k = 0; k < count; ++k) {
      for (size_t i = titles[k].hash & mask;; i = (i + 1) & mask) {
        if (slots[i] == kNoIndex) {
          slots[i] = k;
          break;
        }
        if (titles[slots[i]].hash == titles[k].hash && SameTitle(k, slots[i])) {
          matches.push_back({k, slots[i]});
          break;
        }
      }
    }
  }
  return matches;
}

void NamesakeFinder::GroupMatches(Bucket& bucket, const std::vector<HashedTitle>& titles,
                                  const std::vector<Text>& texts,
                                  const std::vector<Match>& matches) {
  std::vector<uint32_t> setOf(titles.size(), kNoIndex);
  // Among namesakes, one location may occur only once. A set's entries come in catalog order,
  // which is line order, so an entry repeats the first of its set seen at its location: those
  // are kept in an open table by set and location.
  struct Placed {
    uint64_t key;  // the set in the top half, the location in the bottom; kFree when free
    uint32_t entry;
  };
  constexpr uint64_t kFree = UINT64_MAX;
  unsigned placedBits = 4;
  while ((size_t{1} << placedBits) < 4 * matches.size()) ++placedBits;
  std::vector<Placed> placed(size_t{1} << placedBits, Placed{kFree, 0});
  const size_t placedMask = placed.size() - 1;
  uint32_t repeat = kNoIndex;  // the first entry, in line order, that repeats another
  uint32_t repeated = kNoIndex;
  bucket.members.reserve(2 * matches.size());
  const auto See = [&](uint32_t title, uint32_t set) {
    const uint32_t entry = titles[title].entry;
    bucket.members.push_back({entry, set});
    const uint64_t key = uint64_t{set} << 32 | c_.places[texts[title].place].location;
    for (size_t i = (key * 0x9E3779B97F4A7C15u) >> (64 - placedBits);; i = (i + 1) & placedMask) {
      if (placed[i].key == kFree) {
        placed[i] = {key, entry};
        return;
      }
      if (placed[i].key == key) {
        if (entry < repeat) {
          repeat = entry;
          repeated = placed[i].entry;
        }
        return;
      }
    }
  };
  for (const Match& match : matches) {
    uint32_t& set = setOf[match.earlier];
    if (set == kNoIndex) {
      set = bucket.sets++;
      See(match.earlier, set);
    }
    See(match.title, set);
    setOf[match.title] = set;
  }
  if (repeat != kNoIndex) {
    bucket.repeat = CatalogError{lineOf_(repeat),
                                 "repeats the entry of line " + std::to_string(lineOf_(repeated))};
  }
}

void NamesakeFinder::NumberSets() {
  uint32_t sets = 0;
  for (Bucket& bucket : buckets_) {
    bucket.firstSet = sets;
    sets += bucket.sets;
  }
  c_.namesakeSizes.assign(sets, 0);
  c_.namesakeVisibleSizes.assign(sets, 0);
}

void NamesakeFinder::MarkEntries(size_t b) {
  Bucket& bucket = buckets_[b];
  for (size_t m = 0; m < bucket.members.size(); ++m) {
    constexpr size_t kAhead = 8;  // members' entries are scattered over the catalog
    if (m + kAhead < bucket.members.size()) {
      __builtin_prefetch(&c_.Entry(bucket.members[m + kAhead].entry));
    }
    const Member& member = bucket.members[m];
    const uint32_t set = bucket.firstSet + member.set;
    CatalogEntry& entry = c_.MutableEntry(member.entry);
    entry.namesakes = set;
    ++c_.namesakeSizes[set];
    if (!c_.IsHidden(entry)) ++c_.namesakeVisibleSizes[set];
  }
  std::vector<Member>().swap(bucket.members);
}

std::optional<CatalogError> NamesakeFinder::FirstRepeat() {
  std::optional<CatalogError> first;
  for (Bucket& bucket : buckets_) {
    if (bucket.repeat && (!first || bucket.repeat->line < first->line)) {
      first = std::move(bucket.repeat);
    }
  }
  return first;
}

}  // namespace tyrt
