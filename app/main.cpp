#include <QCommandLineParser>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QStringList>
#include <cstdio>
#include <optional>
#include <string>

#include "app/version.h"
#include "platform/window.h"
#include "ui/main_window.h"
#include "ui/results_text.h"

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
  const QCommandLineOption mass_ratio(
      QStringList{"q", "mass-ratio"},
      "Start with mass ratio Q (from 1E-11; above 0.999 taken as 0.999) typed and calculated.",
      "Q");
  parser.addOption(mass_ratio);

  // --help and --version answer without a display, so they work over ssh and in scripts.
  parser.parse(raw_arguments(argc, argv));
  if (parser.isSet(help) || parser.isSet(version)) {
    QCoreApplication core(argc, argv);
    if (parser.isSet(help)) parser.showHelp();  // both exit
    parser.showVersion();
  }

  // A refused mass ratio is told before any window opens, also without a display.
  std::optional<std::string> start_q;
  if (parser.isSet(mass_ratio)) {
    const std::string text = parser.value(mass_ratio).toStdString();
    if (!lobeview::mass_ratio_argument(text)) {
      std::fprintf(stderr, "lobeview: %s\n", lobeview::mass_ratio_argument_error(text).c_str());
      return 1;
    }
    start_q = text;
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
  if (start_q) main_window.calculate_mass_ratio(*start_q);
  return app.run();
}
