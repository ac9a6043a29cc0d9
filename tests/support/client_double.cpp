/*
 * Answers the client's C calls with fake objects built from a scripted query, and fails at chosen
 * calls on request. Reset stores the query, a parse copies it into a FakeQuery, and the caller
 * walks its domains, kinds and terms. Hits then go from NewHit through the setters into a list,
 * which Convert turns into text. The settings, log and counters are globals under one mutex,
 * shared by the control functions and the fakes, so a test calls Reset before it sets failures.
 */
#include "client_double.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <utility>

#include "KRSearchClient.h"

namespace client_double {
namespace {

// Not recursive: Write and Count lock it themselves, so code that holds it must not call them.
std::mutex lock;
// A parse copies this and leaves it in place, so repeated parses yield equal queries until the
// next Reset. Without a value the parse returns 1.
std::optional<Query> nextQuery;
std::vector<std::string> log;
bool logHits = false;
// Call counters start at 0, so -1 in this and the other index settings matches no call.
int failNewHitAt = -1;
int newHitCalls = 0;
bool failNewHitList = false;
bool failParseOutOfMemory = false;
int failConvertAt = -1;
int convertCalls = 0;
int failSettersOfHitAt = -1;
int failAddAt = -1;
int addCalls = 0;
constexpr int32_t kOutOfMemory = 2;
std::vector<Hit> addedHits;
// Reset leaves this count alone, because objects made before it may still be alive and will be
// subtracted when released.
int liveObjects = 0;
std::function<void(const std::string&)> observer;

// Works per code unit, so a character outside the BMP becomes two question marks, and a null
// pointer reads as "null".
std::string Narrow(const char16_t* s) {
  if (s == nullptr) return "null";
  std::string out;
  for (; *s != 0; ++s) out.push_back(*s < 0x80 ? static_cast<char>(*s) : '?');
  return out;
}

void Write(std::string line) {
  std::function<void(const std::string&)> tell;
  {
    std::lock_guard<std::mutex> guard(lock);
    // The observer is copied under the lock and called after it is released, so it may itself call
    // Log or the setting functions without deadlock. By then its line is already in the log.
    tell = observer;
    log.push_back(line);
  }
  if (tell) tell(line);
}

void Count(int delta) {
  std::lock_guard<std::mutex> guard(lock);
  liveObjects += delta;
}

class FakeDomain final : public SearchDomain {
 public:
  explicit FakeDomain(Domain d) : domain_(std::move(d)) {}
  const char16_t* Name() override {
    Write("Name");
    return domain_.name.c_str();
  }
  const char16_t* Attribute(const char16_t* name) override {
    Write("Attribute(" + Narrow(name) + ")");
    for (const auto& [key, value] : domain_.attributes) {
      // The null test comes first because comparing a string with a null pointer is undefined. If
      // a name is listed twice, the first entry wins.
      if (name != nullptr && key == name) return value.c_str();
    }
    return nullptr;
  }

 private:
  Domain domain_;
};

class FakeTerm final : public SearchTerm {
 public:
  explicit FakeTerm(std::u16string text) : text_(std::move(text)) {}
  const char16_t* Text() override {
    Write("Text");
    return text_.c_str();
  }

 private:
  std::u16string text_;
};

class FakeTermList final : public SearchTermList {
 public:
  explicit FakeTermList(const std::vector<std::u16string>& texts) {
    for (const auto& t : texts) terms_.emplace_back(t);
  }
  SearchTerm* NextTerm(bool first) override {
    Write(first ? "NextTerm(true)" : "NextTerm(false)");
    // A walk has to open with true, since a first call with false would skip to index 1. With two
    // terms, true gives index 0, false gives 1, and the next false reaches 2 and yields null.
    position_ = first ? 0 : position_ + 1;
    return position_ < terms_.size() ? &terms_[position_] : nullptr;
  }

 private:
  std::vector<FakeTerm> terms_;
  size_t position_ = 0;
};

class FakeQuery final : public SearchQuery {
 public:
  explicit FakeQuery(const Query& q) : query_(q) {
    for (const auto& d : q.domains) domains_.emplace_back(d);
    // Absent terms make Terms() return null, whereas an empty vector gives a list whose first
    // NextTerm is null.
    if (q.terms) terms_.emplace(*q.terms);
  }
  bool OptionA() override {
    Write("OptionA");
    return query_.optionA;
  }
  bool OptionB() override {
    Write("OptionB");
    return query_.optionB;
  }
  SearchDomain* NextDomain(bool first) override {
    Write(first ? "NextDomain(true)" : "NextDomain(false)");
    domainPos_ = first ? 0 : domainPos_ + 1;
    return domainPos_ < domains_.size() ? &domains_[domainPos_] : nullptr;
  }
  const char16_t* NextKind(bool first) override {
    Write(first ? "NextKind(true)" : "NextKind(false)");
    kindPos_ = first ? 0 : kindPos_ + 1;
    // The pointer refers to the query's own copy of the script, so it is valid until the query is
    // released, even after a Reset.
    return kindPos_ < query_.kinds.size() ? query_.kinds[kindPos_].c_str() : nullptr;
  }
  SearchTermList* Terms() override {
    Write("Terms");
    return terms_ ? &*terms_ : nullptr;
  }

 private:
  Query query_;
  std::vector<FakeDomain> domains_;
  std::optional<FakeTermList> terms_;
  size_t domainPos_ = 0;
  size_t kindPos_ = 0;
};

class FakeHit final : public SearchHit {
 public:
  int32_t SetScore(double score) override {
    if (logHits) Write("SetScore");
    if (failSetters) return kOutOfMemory;
    hit.score = score;
    return 0;
  }
  int32_t SetAttribute(const char16_t* name, const char16_t* value) override {
    if (logHits) Write("SetAttribute(" + Narrow(name) + ")");
    if (failSetters) return kOutOfMemory;
    // Keeps a null value apart from an empty string. Setting a name again appends a second entry
    // instead of replacing the first.
    std::optional<std::u16string> copy;
    if (value != nullptr) copy = value;
    hit.attributes.emplace_back(name != nullptr ? name : u"", std::move(copy));
    return 0;
  }
  Hit hit;
  bool failSetters = false;
};

class FakeHitList final : public SearchHitList {
 public:
  bool IsEmpty() override {
    if (logHits) Write("IsEmpty");
    return hits_.empty();
  }
  int32_t Clear() override {
    if (logHits) Write("Clear");
    // The hits are counted off while the size is still known, before they are destroyed.
    Count(-static_cast<int>(hits_.size()));
    hits_.clear();
    return 0;
  }
  // Takes ownership of the hit whether it succeeds or fails, so the caller must not use or free it
  // afterwards.
  int32_t Add(SearchHit* hit) override {
    if (logHits) Write("Add");
    auto* fake = static_cast<FakeHit*>(hit);
    {
      std::lock_guard<std::mutex> guard(lock);
      if (addCalls++ == failAddAt) {
        // Changed directly because the lock is already held here; Count would deadlock.
        --liveObjects;
        delete fake;
        return kOutOfMemory;
      }
      // A copy, so that AddedHits still reports the hit after the list is cleared or released.
      addedHits.push_back(fake->hit);
    }
    hits_.emplace_back(fake);
    return 0;
  }
  // Hits titled "a" and "b" give "a,b"; a hit without a Title adds nothing, and a null title adds
  // "null".
  std::string Titles() const {
    std::string out;
    for (const auto& h : hits_) {
      for (const auto& [name, value] : h->hit.attributes) {
        if (name == u"Title") {
          if (!out.empty()) out += ',';
          out += value ? Narrow(value->c_str()) : "null";
        }
      }
    }
    return out;
  }
  // Subtracts the hits still held; the list itself is subtracted by KRSearch_ReleaseHitList.
  ~FakeHitList() { Count(-static_cast<int>(hits_.size())); }

 private:
  std::vector<std::unique_ptr<FakeHit>> hits_;
};

}  // namespace

void Reset(std::optional<Query> query) {
  std::lock_guard<std::mutex> guard(lock);
  nextQuery = std::move(query);
  log.clear();
  logHits = false;
  failNewHitAt = -1;
  newHitCalls = 0;
  failNewHitList = false;
  failParseOutOfMemory = false;
  failConvertAt = -1;
  convertCalls = 0;
  failSettersOfHitAt = -1;
  failAddAt = -1;
  addCalls = 0;
  addedHits.clear();
  observer = nullptr;
}

std::vector<std::string> Log() {
  std::lock_guard<std::mutex> guard(lock);
  return log;
}

void LogHitOperations(bool enabled) {
  std::lock_guard<std::mutex> guard(lock);
  logHits = enabled;
}

void SetObserver(std::function<void(const std::string&)> newObserver) {
  std::lock_guard<std::mutex> guard(lock);
  observer = std::move(newObserver);
}

void FailNewHitAt(int index) {
  std::lock_guard<std::mutex> guard(lock);
  failNewHitAt = index;
}

// Stays in force until Reset, unlike the parse failure, which is used up by one call.
void FailNewHitList() {
  std::lock_guard<std::mutex> guard(lock);
  failNewHitList = true;
}

void FailParseOutOfMemory() {
  std::lock_guard<std::mutex> guard(lock);
  failParseOutOfMemory = true;
}

void FailConvertAt(int index) {
  std::lock_guard<std::mutex> guard(lock);
  failConvertAt = index;
}

void FailSettersOfHitAt(int index) {
  std::lock_guard<std::mutex> guard(lock);
  failSettersOfHitAt = index;
}

void FailAddAt(int index) {
  std::lock_guard<std::mutex> guard(lock);
  failAddAt = index;
}

std::vector<Hit> AddedHits() {
  std::lock_guard<std::mutex> guard(lock);
  return addedHits;
}

int LiveObjects() {
  std::lock_guard<std::mutex> guard(lock);
  return liveObjects;
}

}  // namespace client_double

using namespace client_double;

extern "C" {

int32_t KRSearch_ParseQueryFromXML(const char* /*queryXml*/, SearchQuery** query) {
  Write("Parse");
  std::optional<Query> q;
  {
    std::lock_guard<std::mutex> guard(lock);
    // The exchange reads and clears the setting in one step, so the following parse succeeds
    // again. On either failure *query is left as it was.
    if (std::exchange(failParseOutOfMemory, false)) return kOutOfMemory;
    q = nextQuery;
  }
  if (!q) return 1;
  *query = new FakeQuery(*q);
  Count(+1);
  return 0;
}

int32_t KRSearch_ReleaseQuery(SearchQuery* query) {
  Write(query == nullptr ? "ReleaseQuery(null)" : "ReleaseQuery");
  if (query != nullptr) Count(-1);
  delete static_cast<FakeQuery*>(query);
  return 0;
}

SearchHit* KRSearch_NewHit(void) {
  Write("NewHit");
  bool failSetters = false;
  {
    std::lock_guard<std::mutex> guard(lock);
    // Compared before the increment below, so both settings refer to the same index: with 1, the
    // second NewHit after Reset is meant.
    failSetters = newHitCalls == failSettersOfHitAt;
    if (newHitCalls++ == failNewHitAt) return nullptr;
  }
  Count(+1);
  auto* hit = new FakeHit;
  hit->failSetters = failSetters;
  return hit;
}

SearchHitList* KRSearch_NewHitList(void) {
  Write("NewHitList");
  {
    std::lock_guard<std::mutex> guard(lock);
    if (failNewHitList) return nullptr;
  }
  Count(+1);
  return new FakeHitList;
}

int32_t KRSearch_ReleaseHitList(SearchHitList* list) {
  Write(list == nullptr ? "ReleaseHitList(null)" : "ReleaseHitList");
  if (list != nullptr) Count(-1);
  delete static_cast<FakeHitList*>(list);
  return 0;
}

int32_t KRSearch_ConvertHitListToXML(SearchHitList* list, char** xml) {
  Write("Convert");
  {
    std::lock_guard<std::mutex> guard(lock);
    if (convertCalls++ == failConvertAt) {
      *xml = nullptr;
      return kOutOfMemory;
    }
  }
  const std::string titles = list != nullptr ? static_cast<FakeHitList*>(list)->Titles() : "";
  // Allocated with new[] to match the delete[] in KRSearch_Release. The extra byte is for the NUL,
  // so "a,b" takes four.
  char* text = new char[titles.size() + 1];
  std::memcpy(text, titles.c_str(), titles.size() + 1);
  Count(+1);
  *xml = text;
  return 0;
}

int32_t KRSearch_Release(char* xml) {
  Write(xml == nullptr ? "Release(null)" : "Release(xml)");
  // A null text is logged but not counted, as none was made; delete[] on null does nothing.
  if (xml != nullptr) Count(-1);
  delete[] xml;
  return 0;
}

}  // extern "C"
