#pragma once

#include <string_view>

#include "geometry/roche.h"
#include "platform/window.h"
#include "ui/controls.h"
#include "ui/panel_states.h"
#include "ui/results_text.h"

namespace lobeview {

// What the window holds between events, beyond the texts of its boxes.
struct WindowState {
  // The last first stage: its mass ratio, critical points and the side limits of both stars.
  double mass_ratio = 0.0;
  CriticalPoints points{};
  double side1_limit = 0.0;
  double side2_limit = 0.0;
  PanelState panel = PanelState::closed;
  // The last second stage: the inputs as taken after the caps, and the stars it measured.
  double side1 = 0.0;
  double side2 = 0.0;
  double fill_out = 0.0;
  SurfacePair stars{};
  // What the radius boxes show: nothing yet (closed), the first stage's lobes (choosing), or the
  // stars of the last second stage in that panel's configuration.
  PanelState measured = PanelState::closed;
  Extents lobes{};
};

// The main window: its controls, its state and the handler of every event.
class MainWindow {
 public:
  MainWindow();

  // Centres the window, shows it and puts the focus into the mass-ratio box.
  void start();

  platform::Window& window() { return window_; }
  const WindowState& state() const { return state_; }

  // The handlers, by what they do.
  void on_calculate();
  void on_mass_ratio_edited();
  void open_detached_panel();
  void open_semi_panel();
  void open_contact_panel();
  void choose_filling_star(int star);
  void on_calculate_stars();
  void step(Control button);

  // Types the text into the mass-ratio box and runs the first stage, as the command line asks.
  void calculate_mass_ratio(std::string_view text);
  // What the result boxes show, for copying and for their exact details.
  ShownResults shown_results() const;

 private:
  void on_event(int control);
  void centre_window();
  void apply(PanelState panel);
  double read_box(Control box) const;
  void write_box(Control box, double value, int decimals);
  void write_extents(const Extents& extents);
  void refuse(Control box, std::string_view reason);
  void enable_export();
  void results_changed();

  WindowState state_;
  bool details_pending_ = false;
  platform::Window window_;
};

}  // namespace lobeview
