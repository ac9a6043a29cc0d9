// The palette window over the reference run-time and its built-in catalog: typing, choosing,
// closing, and the model's rule against hits of a superseded search.
#include <dlfcn.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QSignalSpy>
#include <QTest>
#include <iterator>
#include <memory>
#include <string>

#include "hit_list_model.h"
#include "host_modules.h"
#include "palette_query.h"
#include "palette_window.h"

using desktop_palette::HitBatch;
using desktop_palette::HitListModel;
using desktop_palette::HostModules;
using desktop_palette::PaletteHit;
using desktop_palette::PaletteWindow;

Q_DECLARE_METATYPE(desktop_palette::HitBatch)

namespace {

// An upper bound, not a delay: the waits return as soon as the signal arrives.
constexpr int kTimeoutMs = 10000;

// Waits for the final report of the window's current search to reach the model.
bool WaitUntilSettled(PaletteWindow& window) {
  HitListModel* model = window.model();
  // A search that has already ended sends no further signal, and the spy below would wait out the
  // full timeout.
  if (!model->searching()) return true;
  QSignalSpy settled(model, &HitListModel::searchSettled);
  return settled.wait(kTimeoutMs) && !model->searching();
}

PaletteHit Hit(const QString& title, double score) {
  PaletteHit hit;
  hit.title = title;
  hit.score = score;
  hit.location = QStringLiteral("Functions/Test");
  hit.category = QStringLiteral("Test");
  return hit;
}

QStringList Titles(const HitListModel& model) {
  QStringList titles;
  for (int row = 0; row < model.rowCount(); ++row) titles << model.hit(row).title;
  return titles;
}

}  // namespace

// Qt Test calls the private slots in the order they are declared, initTestCase first, and feeds a
// slot from the one of the same name ending in _data. All slots share one loaded run-time, whose
// catalog and history outlive a window, so a slot that changes either has to put it back.
class DesktopPaletteTest : public QObject {
  Q_OBJECT

 private slots:
  // A failed check here makes Qt Test skip the test slots, so they can rely on the three pointers
  // checked below.
  void initTestCase() {
    // QSignalSpy and QVariant need the type registered to carry a hit out of entryChosen.
    qRegisterMetaType<PaletteHit>();
    modules_ = desktop_palette::LoadHostModules(DESKTOP_TEST_LIB_DIR);
    QVERIFY(modules_.matchPositions != nullptr);
    QVERIFY(modules_.loadCatalog != nullptr);
    // Looked up in the run-time the window searches, so that it resets that very catalog. dlsym
    // yields an untyped pointer, and the cast must match the function's real signature.
    useDefaultCatalog_ =
        reinterpret_cast<void (*)()>(dlsym(modules_.runtime, "TYRT_UseDefaultCatalog"));
    QVERIFY(useDefaultCatalog_ != nullptr);
  }

  void typingKeyByKeyFindsTheBestHit_data() {
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("best");
    QTest::newRow("exact title") << "knob"
                                 << "Knob";
    QTest::newRow("prefix of two words") << "build arr"
                                         << "Build Array";
    QTest::newRow("upper case") << "PUSH BUTTON"
                                << "Push Button";
    QTest::newRow("word prefixes") << "bu ar"
                                   << "Build Array";
    // Knob with its last two letters swapped.
    QTest::newRow("one typo") << "knbo"
                              << "Knob";
  }
  void typingKeyByKeyFindsTheBestHit() {
    QFETCH(QString, query);
    QFETCH(QString, best);
    PaletteWindow window(modules_);
    window.show();
    QVERIFY(WaitUntilSettled(window));
    // Read after the window's first search, the one for the empty text, so that the difference
    // below counts keystrokes alone: 4 for "knob", 9 for "build arr".
    const quint64 before = window.model()->generation();

    QTest::keyClicks(window.searchField(), query);
    QCOMPARE(window.searchField()->text(), query);
    QVERIFY(WaitUntilSettled(window));

    // One search per keystroke, and the list holds the last one's hits.
    QCOMPARE(window.model()->generation(), before + static_cast<quint64>(query.size()));
    QCOMPARE(window.model()->queryText(), query);
    QVERIFY(window.model()->rowCount() > 0);
    QCOMPARE(window.model()->hit(0).title, best);
    QVERIFY(!window.model()->searching());
  }

  void theBestHitsMatchedCharactersAreMarked() {
    PaletteWindow window(modules_);
    QTest::keyClicks(window.searchField(), QStringLiteral("knob"));
    QVERIFY(WaitUntilSettled(window));
    QCOMPARE(window.model()->hit(0).title, QStringLiteral("Knob"));
    // Zero-based indexes into the title, here all four letters, although the query is in lower
    // case and the title starts with a capital.
    QCOMPARE(window.model()->matchPositions(0), (QList<int>{0, 1, 2, 3}));
    QCOMPARE(window.model()
                 ->data(window.model()->index(0), HitListModel::kMatchPositionsRole)
                 .value<QList<int>>(),
             (QList<int>{0, 1, 2, 3}));
  }

  void theMatchOfATypoIsMarked() {
    PaletteWindow window(modules_);
    QTest::keyClicks(window.searchField(), QStringLiteral("kbno"));
    QVERIFY(WaitUntilSettled(window));
    QCOMPARE(window.model()->hit(0).title, QStringLiteral("Knob"));
    // The query has its b two places early, yet all four letters of the title count as matched.
    QCOMPARE(window.model()->matchPositions(0), (QList<int>{0, 1, 2, 3}));
  }

  void theStatusLineCountsHitsAndTheCatalog() {
    PaletteWindow window(modules_);
    QTest::keyClicks(window.searchField(), QStringLiteral("knob"));
    QVERIFY(WaitUntilSettled(window));
    QVERIFY(window.catalogSize() > 100);  // the built-in catalog has a few hundred entries
    const QString status = window.statusLine()->text();
    // The pattern stops at "hit" so that it fits both one hit and several hits.
    QVERIFY2(status.contains(QStringLiteral("%1 hit").arg(window.model()->rowCount())),
             qPrintable(status));
    QVERIFY2(status.contains(QStringLiteral("%1 entries").arg(window.catalogSize())),
             qPrintable(status));
    QVERIFY2(!status.contains(QStringLiteral("searching")), qPrintable(status));
  }

  void enterEmitsTheChosenEntryAndCloses() {
    PaletteWindow window(modules_);
    window.show();
    QSignalSpy chosen(&window, &PaletteWindow::entryChosen);
    QTest::keyClicks(window.searchField(), QStringLiteral("button"));
    QVERIFY(WaitUntilSettled(window));
    QVERIFY(window.model()->rowCount() >= 3);
    // Down twice and Up once: the second hit.
    QTest::keyClick(window.searchField(), Qt::Key_Down);
    QTest::keyClick(window.searchField(), Qt::Key_Down);
    QTest::keyClick(window.searchField(), Qt::Key_Up);
    // Row 1 after two steps down and one up shows that the first hit, row 0, was current before
    // any arrow key.
    QCOMPARE(window.hitList()->currentIndex().row(), 1);
    const PaletteHit second = window.model()->hit(1);

    QTest::keyClick(window.searchField(), Qt::Key_Return);
    QCOMPARE(chosen.count(), 1);
    const auto hit = chosen.at(0).at(0).value<PaletteHit>();
    QCOMPARE(hit.title, second.title);
    QCOMPARE(hit.location, second.location);
    QCOMPARE(hit.category, second.category);
    QVERIFY(!window.isVisible());
  }

  void aChosenEntryComesFirstTheNextTime() {
    QVERIFY(modules_.attachHistory != nullptr && modules_.recordChoice != nullptr);
    // The process id in the name keeps runs at the same time from sharing a file, and the removal
    // clears what an earlier process with that id may have left.
    const QString file =
        QDir::tempPath() +
        QStringLiteral("/desktop_history_%1").arg(QCoreApplication::applicationPid());
    QFile::remove(file);
    char error[512] = "";
    QCOMPARE(modules_.attachHistory(QFile::encodeName(file).constData(), error, sizeof error), 0);
    desktop_palette::PaletteOptions options;
    options.recordChoices = true;
    QString third;
    {
      // This window is gone before the second one is made, so the second cannot take the choice
      // from anything the first still holds; it has to come through the run-time.
      PaletteWindow window(modules_, options);
      window.show();
      QTest::keyClicks(window.searchField(), QStringLiteral("button"));
      QVERIFY(WaitUntilSettled(window));
      QVERIFY(window.model()->rowCount() >= 3);
      third = window.model()->hit(2).title;
      // If the third hit had the same title as the first, the final comparison would hold without
      // any history.
      QVERIFY(window.model()->hit(0).title != third);
      QTest::keyClick(window.searchField(), Qt::Key_Down);
      QTest::keyClick(window.searchField(), Qt::Key_Down);
      QTest::keyClick(window.searchField(), Qt::Key_Return);
    }
    QVERIFY(QFile::exists(file));
    PaletteWindow window(modules_);  // ranking needs no recording
    window.show();
    QTest::keyClicks(window.searchField(), QStringLiteral("button"));
    QVERIFY(WaitUntilSettled(window));
    QCOMPARE(window.model()->hit(0).title, third);
    // The history belongs to the run-time, not to a window, and would go on changing the ranking
    // in later slots. It is detached before its file is removed.
    auto detach = reinterpret_cast<void (*)()>(dlsym(modules_.runtime, "TYRT_DetachHistory"));
    QVERIFY(detach != nullptr);
    detach();
    QFile::remove(file);
    QFile::remove(file + QStringLiteral(".lock"));
  }

  void aClickChoosesThatHit() {
    PaletteWindow window(modules_);
    window.show();
    // The click needs the list laid out on the screen. visualRect gives viewport coordinates, so
    // the click goes to the viewport and not to the list itself.
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QSignalSpy chosen(&window, &PaletteWindow::entryChosen);
    QTest::keyClicks(window.searchField(), QStringLiteral("button"));
    QVERIFY(WaitUntilSettled(window));
    QVERIFY(window.model()->rowCount() >= 3);
    const QModelIndex third = window.model()->index(2);
    const QString title = window.model()->hit(2).title;
    const QString location = window.model()->hit(2).location;
    QTest::mouseClick(window.hitList()->viewport(), Qt::LeftButton, {},
                      window.hitList()->visualRect(third).center());
    QCOMPARE(chosen.count(), 1);
    QCOMPARE(chosen.at(0).at(0).value<PaletteHit>().title, title);
    QCOMPARE(chosen.at(0).at(0).value<PaletteHit>().location, location);
    QVERIFY(!window.isVisible());
  }

  void upStopsAtTheFirstHitAndDownAtTheLast() {
    PaletteWindow window(modules_);
    QTest::keyClicks(window.searchField(), QStringLiteral("knob"));
    QVERIFY(WaitUntilSettled(window));
    const int last = window.model()->rowCount() - 1;
    QTest::keyClick(window.searchField(), Qt::Key_Up);
    QCOMPARE(window.hitList()->currentIndex().row(), 0);
    // This makes last + 2 presses from row 0: with five hits, row 4 is reached after four, and the
    // other two must neither move on nor wrap round to the top.
    for (int i = 0; i <= last + 1; ++i) QTest::keyClick(window.searchField(), Qt::Key_Down);
    QCOMPARE(window.hitList()->currentIndex().row(), last);
  }

  void enterWithoutHitsDoesNothing() {
    PaletteWindow window(modules_);
    window.show();
    QSignalSpy chosen(&window, &PaletteWindow::entryChosen);
    QTest::keyClicks(window.searchField(), QStringLiteral("qqxqqzzj"));
    QVERIFY(WaitUntilSettled(window));
    QCOMPARE(window.model()->rowCount(), 0);
    QTest::keyClick(window.searchField(), Qt::Key_Return);
    QCOMPARE(chosen.count(), 0);
    QVERIFY(window.isVisible());
    QVERIFY2(window.statusLine()->text().contains(QStringLiteral("no hits")),
             qPrintable(window.statusLine()->text()));
  }

  void escapeClosesAndLeavesNoSearchRunning() {
    PaletteWindow window(modules_);
    window.show();
    QSignalSpy chosen(&window, &PaletteWindow::entryChosen);
    // Esc right after the keystrokes, while their searches may still run.
    QTest::keyClicks(window.searchField(), QStringLiteral("array"));
    QTest::keyClick(window.searchField(), Qt::Key_Escape);
    QVERIFY(!window.isVisible());
    // Asked without WaitUntilSettled: closing has to have ended the searches by the time the key
    // press returns.
    QVERIFY(!window.searching());
    QCOMPARE(chosen.count(), 0);
  }

  void shownAgainAfterAnEscapeItSearchesAfresh() {
    PaletteWindow window(modules_);
    window.show();
    QTest::keyClicks(window.searchField(), QStringLiteral("kno"));
    QTest::keyClick(window.searchField(), Qt::Key_Escape);  // perhaps during its searches
    QVERIFY(!window.isVisible());
    // Taken after closing, so that a larger number can come only from show().
    const quint64 closedAt = window.model()->generation();
    window.show();
    QVERIFY(window.model()->generation() > closedAt);  // a new search began
    QVERIFY(WaitUntilSettled(window));
    // The text stays in the field across closing, so the new search asks for it again.
    QCOMPARE(window.model()->queryText(), QStringLiteral("kno"));
    QCOMPARE(window.model()->hit(0).title, QStringLiteral("Knob"));
  }

  // Batches already posted to the GUI thread when the window goes are dropped with it, not leaked
  // (the ASan build checks), and nothing of the window is touched after it is gone.
  void deletingTheWindowWithBatchesInFlight() {
    auto window = std::make_unique<PaletteWindow>(modules_);
    QTest::keyClicks(window->searchField(), QStringLiteral("a"));
    window.reset();
    // Runs what is still queued; a batch still aimed at the deleted window would come to light
    // here.
    QCoreApplication::processEvents();
  }

  // Text that XML cannot carry as it stands still makes a search that ends.
  void awkwardTextStillEndsItsSearch_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("markup") << QStringLiteral("<a & \"b\">");
    QTest::newRow("tab and newline") << QStringLiteral("bu\tar\ny");
    QTest::newRow("control character") << QString(QChar(0x01)) + QStringLiteral("knob");
    QTest::newRow("lone surrogate") << QString(QChar(0xD800)) + QStringLiteral("knob");
    QTest::newRow("noncharacter") << QString(QChar(0xFFFF));
  }
  void awkwardTextStillEndsItsSearch() {
    QFETCH(QString, text);
    PaletteWindow window(modules_);
    QSignalSpy settled(window.model(), &HitListModel::searchSettled);
    window.searchField()->setText(text);
    QVERIFY(WaitUntilSettled(window));
    // The spy may also have seen the window's first search end, so the count is a lower bound and
    // the last emission is the one that matters. Its second argument says whether the search ran
    // to its end.
    QVERIFY(settled.count() >= 1);
    QCOMPARE(settled.last().at(1).toBool(), true);  // completed, not stopped
  }

  void anotherCatalogIsSizedAndSearched() {
    char error[512];
    QCOMPARE(
        modules_.loadCatalog(DESKTOP_TEST_FIXTURES "/three_kinds.catalog", error, sizeof error), 0);
    PaletteWindow window(modules_);
    QTest::keyClicks(window.searchField(), QStringLiteral("wid"));
    QVERIFY(WaitUntilSettled(window));
    QCOMPARE(window.catalogSize(), qint64{4});  // the hidden entry counts too
    // The model keeps the hits it has, so the default catalog can come back before they are
    // checked. refreshCatalogSize then brings the new size into the window without a new search.
    useDefaultCatalog_();
    window.refreshCatalogSize();
    QVERIFY(window.catalogSize() > 100);
    // The hidden category is left out of the hits; each location gives the kind its icon.
    QStringList titles;
    QList<desktop_palette::EntryKind> kinds;
    for (int row = 0; row < window.model()->rowCount(); ++row) {
      titles << window.model()->hit(row).title;
      kinds << window.model()->hit(row).kind();
    }
    QCOMPARE(titles, (QStringList{"Wide Knob", "Widen Array", "Widget Tree"}));
    QCOMPARE(kinds, (QList<desktop_palette::EntryKind>{desktop_palette::EntryKind::kControl,
                                                       desktop_palette::EntryKind::kFunction,
                                                       desktop_palette::EntryKind::kOther}));
  }

  void theQueryKeepsWhatXmlCarriesAndDropsTheRest() {
    // Split after the first escape because b is a hexadecimal digit and would become part of it.
    const char32_t typed[] =
        U"a\x01"
        U"b\t\U0001F600<&>\xFFFE";
    // The subtraction drops the literal's terminating zero, which would otherwise become a
    // character of the text.
    QString text = QString::fromUcs4(typed, std::size(typed) - 1);
    text.insert(1, QChar(0xDC00));  // a lone low surrogate
    const std::string xml = desktop_palette::PaletteQueryXml(text);
    // 0xDC00, 0x01 and 0xFFFE are gone, the tab becomes a character reference, the emoji's
    // surrogate pair becomes one four-byte sequence and the three markup characters become
    // entities.
    const std::string expected = "<term>ab&#9;\xF0\x9F\x98\x80&lt;&amp;&gt;</term>";
    QVERIFY2(xml.find(expected) != std::string::npos, xml.c_str());
  }

  void theModelDropsWhatNamesASupersededSearch() {
    HitListModel model(nullptr);
    QSignalSpy settled(&model, &HitListModel::searchSettled);
    // Search 2 replaces search 1 although 1 has not ended. What arrives later under number 1 must
    // leave the rows, searching() and the signal alone; its batch is counted as dropped, its end
    // is not.
    model.beginSearch(1, QStringLiteral("a"));
    model.beginSearch(2, QStringLiteral("ab"));
    model.addBatch(1, HitBatch{Hit(QStringLiteral("stale"), 0.9)});
    model.endSearch(1, true);
    QCOMPARE(model.rowCount(), 0);
    QCOMPARE(model.droppedBatches(), quint64{1});
    QVERIFY(model.searching());
    QCOMPARE(settled.count(), 0);

    model.addBatch(2, HitBatch{Hit(QStringLiteral("current"), 0.5)});
    model.endSearch(2, true);
    QCOMPARE(Titles(model), QStringList{QStringLiteral("current")});
    QCOMPARE(settled.count(), 1);
    // After the end, a late batch of the same search changes nothing.
    model.addBatch(2, HitBatch{Hit(QStringLiteral("late"), 0.4)});
    QCOMPARE(Titles(model), QStringList{QStringLiteral("current")});
  }

  void theModelKeepsHitsBestFirst() {
    HitListModel model(nullptr);
    model.beginSearch(7, QStringLiteral("x"));
    // Batches are merged by score, not appended: a with 0.9 goes ahead of the earlier b. Equal
    // scores keep their order of arrival, so c follows b at 0.8 and f follows e at 0.1.
    model.addBatch(7, HitBatch{Hit(QStringLiteral("b"), 0.8), Hit(QStringLiteral("d"), 0.4)});
    model.addBatch(7, HitBatch{Hit(QStringLiteral("a"), 0.9), Hit(QStringLiteral("c"), 0.8),
                               Hit(QStringLiteral("e"), 0.1)});
    model.addBatch(7, HitBatch{Hit(QStringLiteral("f"), 0.1)});
    QCOMPARE(Titles(model), (QStringList{"a", "b", "c", "d", "e", "f"}));
  }

 private:
  HostModules modules_;
  void (*useDefaultCatalog_)() = nullptr;
};

// Makes a main with the application object that widgets need. The .moc file is included after the
// class because Q_OBJECT stands in a .cpp file, so the generated code has to see the class
// definition from here.
QTEST_MAIN(DesktopPaletteTest)
#include "desktop_palette_test.moc"
