// desktop-palette: the palette of a desktop host, over the reference host run-time.
//
// Usage: desktop-palette [--catalog FILE] [--history FILE | --no-history] [--screenshot PNG]
//                        [QUERY]
// Prints the chosen entry ("title<TAB>location<TAB>category") and exits 0; exits 1 when closed
// without a choice, and 2 for a module or catalog that cannot be loaded. --screenshot saves the
// window once the search for QUERY has settled, and exits. The chosen entry is recorded in the
// history of choices ($XDG_STATE_HOME/desktop-palette/history unless --history names another
// file), so that it comes first the next time; --no-history records nothing.
#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPixmap>
#include <cstdio>

#include "host_modules.h"
#include "palette_window.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("desktop-palette"));

  QCommandLineParser parser;
  parser.setApplicationDescription(
      QStringLiteral("A palette window over the palette-search library."));
  parser.addHelpOption();
  const QCommandLineOption catalog(QStringLiteral("catalog"),
                                   QStringLiteral("Load FILE into the host run-time."),
                                   QStringLiteral("FILE"));
  parser.addOption(catalog);
  const QCommandLineOption screenshot(
      QStringLiteral("screenshot"),
      QStringLiteral("Save the window as PNG once its search has settled, then exit."),
      QStringLiteral("PNG"));
  parser.addOption(screenshot);
  const QCommandLineOption history(
      QStringLiteral("history"),
      QStringLiteral("Rank with, and record the chosen entry in, the history in FILE."),
      QStringLiteral("FILE"));
  parser.addOption(history);
  const QCommandLineOption noHistory(QStringLiteral("no-history"),
                                     QStringLiteral("Rank by text alone and record nothing."));
  parser.addOption(noHistory);
  parser.addPositionalArgument(QStringLiteral("query"), QStringLiteral("Text to start with."));
  parser.process(app);

  desktop_palette::HostModules modules;
  try {
    modules = desktop_palette::LoadHostModules();
  } catch (const desktop_palette::ModuleError& error) {
    std::fprintf(stderr, "desktop-palette: %s\n", error.what());
    return 2;
  }
  if (parser.isSet(catalog)) {
    if (modules.loadCatalog == nullptr) {
      std::fprintf(stderr, "desktop-palette: the host run-time cannot load catalogs\n");
      return 2;
    }
    char error[512];
    if (modules.loadCatalog(parser.value(catalog).toLocal8Bit().constData(), error, sizeof error) !=
        0) {
      std::fprintf(stderr, "desktop-palette: cannot load the catalog: %s\n", error);
      return 2;
    }
  }

  if (parser.isSet(history) && parser.isSet(noHistory)) {
    std::fprintf(stderr, "desktop-palette: --history and --no-history cannot go together\n");
    return 2;
  }
  desktop_palette::PaletteOptions options;
  if (!parser.isSet(noHistory) && modules.attachHistory != nullptr) {
    QString file = parser.value(history);
    if (file.isEmpty()) {
      QString state = qEnvironmentVariable("XDG_STATE_HOME");
      if (!QDir::isAbsolutePath(state)) state = QDir::homePath() + QStringLiteral("/.local/state");
      file = state + QStringLiteral("/desktop-palette/history");
      QDir().mkpath(QFileInfo(file).path());
    }
    char error[512] = "";
    if (modules.attachHistory(QFile::encodeName(file).constData(), error, sizeof error) != 0) {
      std::fprintf(stderr,
                   "desktop-palette: the history %s; ranking without it, and the next choice "
                   "replaces it\n",
                   error);
    }
    options.recordChoices = true;
  }

  int exitCode = 1;
  desktop_palette::PaletteWindow window(modules, options);
  QObject::connect(&window, &desktop_palette::PaletteWindow::choiceNotRecorded,
                   [](const QString& reason) {
                     std::fprintf(stderr, "desktop-palette: the choice was not kept: %s\n",
                                  reason.toUtf8().constData());
                   });
  QObject::connect(&window, &desktop_palette::PaletteWindow::entryChosen,
                   [&exitCode](const desktop_palette::PaletteHit& hit) {
                     std::printf("%s\t%s\t%s\n", hit.title.toUtf8().constData(),
                                 hit.location.toUtf8().constData(),
                                 hit.category.toUtf8().constData());
                     std::fflush(stdout);
                     exitCode = 0;
                   });
  if (!parser.positionalArguments().isEmpty()) {
    window.searchField()->setText(parser.positionalArguments().join(u' '));
  }
  window.show();
  if (parser.isSet(screenshot)) {
    const QString file = parser.value(screenshot);
    const auto takeWhenSettled = [&window, &app, &exitCode, file] {
      // The model's view: its end has come in (the worker may still be leaving the callback).
      if (window.model()->searching()) return;
      const QPixmap shot = window.grab();
      exitCode = shot.save(file, "PNG") ? 0 : 2;
      if (exitCode != 0) {
        std::fprintf(stderr, "desktop-palette: cannot write %s\n", qPrintable(file));
      }
      app.exit();
    };
    QObject::connect(window.model(), &desktop_palette::HitListModel::statusChanged, &window,
                     takeWhenSettled, Qt::QueuedConnection);
  }
  app.exec();
  return exitCode;
}
