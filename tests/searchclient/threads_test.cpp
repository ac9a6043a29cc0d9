// Distinct queries, hits and lists are used from several threads at once.
#include <gtest/gtest.h>

#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "client_test_support.h"

namespace krsearch_test {
namespace {

constexpr int kThreads = 6;
constexpr int kRounds = 150;

// One thread's work: every step checks its own result, so a race shows as a wrong value.
void Work(int id, std::latch* start, std::vector<std::string>* failures) {
  start->arrive_and_wait();  // all threads at once, so that their calls overlap
  auto fail = [&](const std::string& what) { failures->push_back(what); };
  const std::string term = "term" + std::to_string(id);
  const std::string query_xml =
      "<query optionA=\"true\"><domain name=\"Palette\"><attribute name=\"Duplicate\" "
      "value=\"false\"/></domain><kind>Control</kind><terms><term>" +
      term + "</term></terms></query>";
  const std::string bad_xml = "<query><kind>&bad" + std::to_string(id) + ";</kind></query>";
  for (int round = 0; round < kRounds; ++round) {
    // A failing parse on this thread leaves its reason here, untouched by the other threads.
    QueryPtr bad = Parse(bad_xml);
    if (bad != nullptr) fail("bad query parsed");
    if (std::string(KRSearch_LastError()).find("&bad" + std::to_string(id) + ";") ==
        std::string::npos) {
      fail(std::string("foreign error text: ") + KRSearch_LastError());
    }
    QueryPtr query = Parse(query_xml);
    if (query == nullptr) {
      fail(std::string("parse: ") + KRSearch_LastError());
      continue;
    }
    SearchTerm* first = query->Terms()->NextTerm(true);
    if (Utf8(first->Text()) != term) fail("term");

    HitListPtr list(KRSearch_NewHitList());
    std::u16string location = u"Library/" + std::u16string(first->Text());
    for (int i = 0; i < 50; ++i) {
      SearchHit* hit = KRSearch_NewHit();
      hit->SetScore(i + id / 10.0);
      hit->SetAttribute(u"Domain", u"Palette");
      hit->SetAttribute(u"Location", location.c_str());
      list->Add(hit);
    }
    char* xml = nullptr;
    KRSearch_ConvertHitListToXML(list.get(), &xml);
    XmlPtr owned(xml);
    list->Clear();
    std::vector<ReadHit> read;
    if (KRSearch_ReadHitListXML(xml, CollectHit, &read) != 0) {
      fail(std::string("read: ") + KRSearch_LastError());
    } else if (read.size() != 50 || read[7].values[1] != "Library/" + term ||
               read[7].score != 7 + id / 10.0) {
      fail("rendered hits");
    }
  }
}

TEST(ClientThreads, DistinctObjectsOnSeveralThreadsAtOnce) {
  std::vector<std::vector<std::string>> failures(kThreads);
  std::vector<std::thread> threads;
  std::latch start(kThreads);
  for (int id = 0; id < kThreads; ++id) threads.emplace_back(Work, id, &start, &failures[id]);
  for (std::thread& thread : threads) thread.join();
  for (int id = 0; id < kThreads; ++id) {
    EXPECT_TRUE(failures[id].empty()) << "thread " << id << ": " << failures[id].front();
  }
}

}  // namespace
}  // namespace krsearch_test
