#pragma once

#include <initializer_list>
#include <string_view>

#include "geometry/roche_model.h"
#include "platform/window.h"
#include "ui/controls.h"

namespace lobeview {

// The main window: its controls, the one model and the handlers of every event.
class Form1 {
 public:
  Form1();

  // Centres the window, shows it and puts the focus into the mass-ratio box.
  void start();

  platform::Window& window() { return window_; }
  const RocheModel& model() const { return model_; }

  // Event handlers, named after their control and event.
  void Form_Load();
  void Command1_Click();
  void text1_change();
  void Command2_Click();
  void Command3_Click();
  void Command4_Click();
  void Option1_Click();
  void Option2_Click();
  void Command5_Click();
  void Command6_Click();
  void Command7_Click();
  void Command8_Click();
  void Command9_Click();
  void Command10_Click();
  void Command11_Click();
  void Command12_Click();
  void Command13_Click();
  void Command14_Click();
  void Command15_Click();
  void Command16_Click();
  void Command17_Click();

 private:
  void on_event(int control);
  void show(std::initializer_list<Control> controls);
  void hide(std::initializer_list<Control> controls);
  void hide_second_stage();
  double read_box(Control box) const;
  void write_box(Control box, double value, int decimals);
  void write_extents();
  void run_stepper(Control button);
  void draw_stars();

  RocheModel model_;
  platform::Window window_;
};

}  // namespace lobeview
