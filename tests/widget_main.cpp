#include <gtest/gtest.h>

#include <QByteArray>
#include <QtGlobal>

#include "platform/window.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Widget tests are headless unless a display platform is asked for explicitly.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", QByteArray("offscreen"));
  lobeview::platform::Application app(argc, argv);
  return RUN_ALL_TESTS();
}
