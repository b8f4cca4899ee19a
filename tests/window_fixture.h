#pragma once

#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "ui/controls.h"
#include "ui/main_window.h"

namespace lobeview::testing {

// A started main window, driven through real mouse and keyboard events.
class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  QWidget* widget(Control c);
  std::string text(Control c);
  bool visible(Control c);
  bool enabled(Control c);
  bool selected(Control c);
  const WindowState& state() const { return main_window_->state(); }
  const QImage& plot() const;

  // A left click in the middle of the control; it must be visible and enabled, as for a user.
  void click(Control c);
  // Replaces the box's text by typing: select all, then the keys of `keys` (none empties it).
  void type(Control c, const std::string& keys);
  void press_key(Control c, int key);
  QWidget* focus();

  // The window after a first-stage calculation for the given text.
  void first_stage(const std::string& mass_ratio);

  // Every box's text, in control order, for comparing whole window states.
  std::vector<std::string> all_texts();
  std::vector<bool> all_visible();

  std::unique_ptr<MainWindow> main_window_;
};

// The image pixel at plot coordinates, by the same mapping the plot area uses.
QRgb plot_pixel(const QImage& image, double x, double y);
int count_pixels(const QImage& image, QRgb colour);

}  // namespace lobeview::testing
