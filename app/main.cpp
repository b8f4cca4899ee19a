#include <QCommandLineParser>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QStringList>
#include <cstdio>

#include "app/version.h"
#include "platform/window.h"
#include "ui/main_window.h"

namespace {

QStringList raw_arguments(int argc, char** argv) {
  QStringList arguments;
  for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
  return arguments;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication::setApplicationName("lobeview");
  QCoreApplication::setApplicationVersion(lobeview::version);
  QGuiApplication::setDesktopFileName("org.lobeview.Lobeview");

  QCommandLineParser parser;
  parser.setApplicationDescription(
      "Roche-geometry calculator and plotter for close binary stars: Lagrangian points, Roche "
      "lobes and the star surfaces of detached, semi-detached and contact systems.");
  // Qt's own single-dash options (-platform, -reverse, ...) must not read as bundles of -h or -v.
  parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  const QCommandLineOption help = parser.addHelpOption();
  const QCommandLineOption version = parser.addVersionOption();

  // --help and --version answer without a display, so they work over ssh and in scripts.
  parser.parse(raw_arguments(argc, argv));
  if (parser.isSet(help) || parser.isSet(version)) {
    QCoreApplication core(argc, argv);
    if (parser.isSet(help)) parser.showHelp();  // both exit
    parser.showVersion();
  }

  lobeview::platform::Application app(argc, argv);
  parser.process(QCoreApplication::arguments());  // what remains after the toolkit's options
  if (!parser.positionalArguments().isEmpty()) {
    std::fprintf(stderr, "lobeview: unexpected argument '%s'; the window takes no arguments\n",
                 qPrintable(parser.positionalArguments().constFirst()));
    return 1;
  }
  lobeview::MainWindow main_window;
  main_window.start();
  return app.run();
}
