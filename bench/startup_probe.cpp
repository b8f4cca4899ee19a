// Starts either the real main window or an empty window of the same size, and exits as soon as
// the first frame has been painted, printing the wall-clock time (ns since the epoch) of that
// moment and the peak resident memory in KiB. bench/startup.sh compares the two.

#include <sys/resource.h>

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/qt_access.h"
#include "ui/control_table.h"
#include "ui/main_window.h"

namespace {

class FirstPaint : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && !seen_) {
      seen_ = true;
      // Leave once this paint has been delivered and flushed.
      QTimer::singleShot(0, [] {
        const auto now = std::chrono::system_clock::now().time_since_epoch();
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        std::printf("%lld %ld\n",
                    static_cast<long long>(
                        std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()),
                    usage.ru_maxrss);
        std::fflush(stdout);
        QApplication::exit(0);
      });
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  bool seen_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  const bool empty = argc > 1 && std::strcmp(argv[1], "empty") == 0;
  // The empty window is a plain toolkit application: nothing the program does at start-up,
  // such as loading the fonts ahead, counts towards the floor.
  std::unique_ptr<lobeview::platform::Application> program;
  std::unique_ptr<QApplication> plain;
  if (empty) {
    plain = std::make_unique<QApplication>(argc, argv);
  } else {
    program = std::make_unique<lobeview::platform::Application>(argc, argv);
  }
  FirstPaint first_paint;
  std::unique_ptr<lobeview::MainWindow> main_window;
  std::unique_ptr<QWidget> blank;
  if (empty) {
    blank = std::make_unique<QWidget>();
    using lobeview::main_window_setup;
    using lobeview::platform::to_pixels;
    blank->setFixedSize(to_pixels(main_window_setup.client_width),
                        to_pixels(main_window_setup.client_height));
    blank->installEventFilter(&first_paint);
    blank->show();
  } else {
    main_window = std::make_unique<lobeview::MainWindow>();
    lobeview::platform::top_level(main_window->window())->installEventFilter(&first_paint);
    main_window->start();
  }
  return empty ? QApplication::exec() : program->run();
}
