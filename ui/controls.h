#pragma once

namespace lobeview {

// Every control of the main window, in the order of the control table.
enum class Control : int {
  // top input row
  mass_ratio_label,
  mass_ratio_box,
  mass_ratio_down,
  mass_ratio_up,
  calculate,
  // result grid
  l1_label,
  l1_box,
  omega_inner_label,
  omega_inner_box,
  l2_label,
  l2_box,
  omega_outer_label,
  omega_outer_box,
  star1_label,
  star2_label,
  back_label,
  side_label,
  pole_label,
  star1_back_box,
  star1_side_box,
  star1_pole_box,
  star2_back_box,
  star2_side_box,
  star2_pole_box,
  // plot area
  plot,
  // configuration buttons
  detached_button,
  semi_button,
  contact_button,
  // second-stage panel: detached
  detached_side_label,
  detached_star1_label,
  detached_star2_label,
  detached_side1_box,
  detached_side2_box,
  detached_side1_down,
  detached_side1_up,
  detached_side2_down,
  detached_side2_up,
  // second-stage panel: semi-detached
  semi_fill_label,
  semi_side_label,
  semi_star1_label,
  semi_star2_label,
  semi_star1_fills,
  semi_star2_fills,
  semi_side1_box,
  semi_side2_box,
  semi_side1_down,
  semi_side1_up,
  semi_side2_down,
  semi_side2_up,
  // second-stage panel: contact, and the calculation of the star surfaces
  fill_out_label,
  fill_out_box,
  fill_out_down,
  fill_out_up,
  calculate_stars,
};

inline constexpr int control_count = 54;

constexpr int index_of(Control c) {
  return static_cast<int>(c);
}

// What a control's event does; the main window dispatches on it.
enum class Action {
  none,
  calculate,          // the first stage
  mass_ratio_edited,  // closes the second stage
  open_detached_panel,
  open_semi_panel,
  open_contact_panel,
  star1_fills,  // the semi-detached panel's choice of the lobe-filling star
  star2_fills,
  calculate_stars,  // the second stage
  step,             // a "-" or "+" button: the stepper table says which box and how
};

}  // namespace lobeview
