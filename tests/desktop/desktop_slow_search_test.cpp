// The palette window over the slow test run-time: a search is held running for as long as a
// test needs, so typing during a search and closing during a search can be seen as they happen.
#include <dlfcn.h>

#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <thread>

#include "hit_list_model.h"
#include "host_modules.h"
#include "palette_window.h"

using desktop_palette::HitListModel;
using desktop_palette::HostModules;
using desktop_palette::PaletteOptions;
using desktop_palette::PaletteWindow;

namespace {

constexpr int kTimeoutMs = 10000;

// The slow run-time's controls, bound in the module the window searches.
struct SlowRuntime {
  void (*hold)() = nullptr;
  void (*release)() = nullptr;
  int32_t (*waitForWaiting)(int32_t count, int32_t timeoutMs) = nullptr;
  int32_t (*waiting)() = nullptr;
  int32_t (*liveSearches)() = nullptr;
};

template <typename Fn>
void Bind(void* module, const char* name, Fn& target) {
  target = reinterpret_cast<Fn>(dlsym(module, name));
}

// Each entry its own batch, so a superseded search really has batches to drop.
PaletteOptions SlowOptions() {
  PaletteOptions options;
  options.limits.batchSize = 1;
  return options;
}

bool WaitUntilSettled(PaletteWindow& window) {
  HitListModel* model = window.model();
  if (!model->searching()) return true;
  QSignalSpy settled(model, &HitListModel::searchSettled);
  return settled.wait(kTimeoutMs) && !model->searching();
}

// Lets the slow run-time go once the window has begun to close, from a thread of its own, since
// the closing GUI thread waits for the search's final callback.
class ReleaseOnClose : public QObject {
 public:
  explicit ReleaseOnClose(const SlowRuntime& runtime) : runtime_(runtime) {}
  ~ReleaseOnClose() override {
    if (releaser_.joinable()) releaser_.join();
  }
  bool closing() const { return releaser_.joinable(); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Close && !releaser_.joinable()) {
      releaser_ = std::thread(runtime_.release);
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  const SlowRuntime& runtime_;
  std::thread releaser_;
};

}  // namespace

class DesktopSlowSearchTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    modules_ = desktop_palette::LoadHostModules(DESKTOP_TEST_LIB_DIR);
    Bind(modules_.runtime, "SlowRuntime_Hold", slow_.hold);
    Bind(modules_.runtime, "SlowRuntime_Release", slow_.release);
    Bind(modules_.runtime, "SlowRuntime_WaitForWaiting", slow_.waitForWaiting);
    Bind(modules_.runtime, "SlowRuntime_Waiting", slow_.waiting);
    Bind(modules_.runtime, "SlowRuntime_LiveSearches", slow_.liveSearches);
    QVERIFY(slow_.hold && slow_.release && slow_.waitForWaiting && slow_.waiting &&
            slow_.liveSearches);
  }

  void cleanup() {
    slow_.release();
    QCOMPARE(slow_.liveSearches(), 0);  // every session of the test was finished
  }

  void aKeystrokeDuringASlowSearchSupersedesIt() {
    slow_.hold();
    PaletteWindow window(modules_, SlowOptions());
    QStringList everShown;
    bool offTheGuiThread = false;  // the model changed by a worker thread instead
    connect(
        window.model(), &QAbstractItemModel::rowsInserted, this,
        [&](const QModelIndex&, int first, int last) {
          offTheGuiThread |= QThread::currentThread() != qApp->thread();
          for (int row = first; row <= last; ++row) {
            everShown << window.model()->hit(row).title;
          }
        },
        Qt::DirectConnection);  // run where the signal is emitted
    connect(
        window.model(), &HitListModel::searchSettled, this,
        [&] { offTheGuiThread |= QThread::currentThread() != qApp->thread(); },
        Qt::DirectConnection);
    // The first search (the empty text) waits inside the run-time for its first entry.
    QVERIFY(slow_.waitForWaiting(1, kTimeoutMs));

    QTest::keyClick(window.searchField(), Qt::Key_A);
    QCOMPARE(window.searchField()->text(), QStringLiteral("a"));
    QVERIFY(slow_.waitForWaiting(2, kTimeoutMs));
    // Typing goes on at once: nothing waits for the held searches.
    QTest::keyClick(window.searchField(), Qt::Key_B);
    QCOMPARE(window.searchField()->text(), QStringLiteral("ab"));
    QCOMPARE(window.model()->queryText(), QStringLiteral("ab"));
    QCOMPARE(window.model()->rowCount(), 0);
    QVERIFY(window.searching());
    QVERIFY(slow_.waitForWaiting(3, kTimeoutMs));

    // Each held search now gets its entries; only the last one's may show.
    slow_.release();
    QVERIFY(WaitUntilSettled(window));
    const QStringList expected{"[ab] alpha", "[ab] beta", "[ab] gamma"};
    QStringList shown;
    for (int row = 0; row < window.model()->rowCount(); ++row) {
      shown << window.model()->hit(row).title;
    }
    QCOMPARE(shown, expected);
    QCOMPARE(everShown, expected);
    QVERIFY(!offTheGuiThread);
  }

  void closingDuringASearchEndsEverySearch() {
    slow_.hold();
    auto window = std::make_unique<PaletteWindow>(modules_, SlowOptions());
    window->show();
    QVERIFY(TypeWhileHeld(*window, QStringLiteral("abc")));
    QVERIFY(window->searching());

    ReleaseOnClose releaser(slow_);
    window->installEventFilter(&releaser);
    window->close();
    QVERIFY(releaser.closing());
    // close() has returned: every search made its final callback and every session is finished.
    QVERIFY(!window->searching());
    QCOMPARE(slow_.liveSearches(), 0);
    QCOMPARE(slow_.waiting(), 0);
    window.reset();
    QCoreApplication::processEvents();
  }

  void deletingTheWindowDuringASearchEndsEverySearch() {
    slow_.hold();
    auto window = std::make_unique<PaletteWindow>(modules_, SlowOptions());
    QVERIFY(TypeWhileHeld(*window, QStringLiteral("xy")));
    // Released first here: the destructor's abort is then seen at the worker's next poll.
    slow_.release();
    window.reset();
    QCOMPARE(slow_.liveSearches(), 0);
  }

 private:
  // Types `text` key by key into a new window while the run-time is held, each keystroke's search
  // reaching the run-time before the next key (a search superseded before its first fetch would
  // end without one). The first search of the window, for the empty text, counts too.
  bool TypeWhileHeld(PaletteWindow& window, const QString& text) {
    int32_t searches = 1;
    if (!slow_.waitForWaiting(searches, kTimeoutMs)) return false;
    for (const QChar c : text) {
      QTest::keyClicks(window.searchField(), QString(c));
      if (!slow_.waitForWaiting(++searches, kTimeoutMs)) return false;
    }
    return window.searchField()->text() == text;
  }

  HostModules modules_;
  SlowRuntime slow_;
};

QTEST_MAIN(DesktopSlowSearchTest)
#include "desktop_slow_search_test.moc"
