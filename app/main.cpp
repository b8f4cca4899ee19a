#include "platform/window.h"
#include "ui/main_window.h"

int main(int argc, char** argv) {
  lobeview::platform::Application app(argc, argv);
  lobeview::MainWindow main_window;
  main_window.start();
  return app.run();
}
