#include "platform/window.h"
#include "ui/form1.h"

int main(int argc, char** argv) {
  lobeview::platform::Application app(argc, argv);
  lobeview::Form1 form;
  form.start();
  return app.run();
}
