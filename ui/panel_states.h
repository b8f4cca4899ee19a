#pragma once

// Which controls of the second stage each state of the window shows: one row per state. The
// panel handlers apply a row and then do only what differs between them.

#include <span>

#include "ui/controls.h"

namespace lobeview {

enum class PanelState {
  closed,    // no first stage for the typed mass ratio
  choosing,  // the configuration buttons, no panel
  detached,
  semi_star2_fills,  // semi-detached, star 2 fills its Roche lobe
  semi_star1_fills,
  contact,
};

// The controls the rows show or hide: the configuration buttons and every panel control.
inline constexpr Control first_second_stage_control = Control::detached_button;
inline constexpr Control last_second_stage_control = Control::calculate_stars;

struct PanelRow {
  PanelState state;
  std::span<const Control> shown;  // every other second-stage control is hidden
  int filling_star;                // semi-detached: the star whose side box is not editable
};

namespace panel_controls {

using C = Control;

inline constexpr Control choosing[] = {C::detached_button, C::semi_button, C::contact_button};

inline constexpr Control detached[] = {
    C::detached_button,     C::semi_button,          C::contact_button,
    C::detached_side_label, C::detached_star1_label, C::detached_star2_label,
    C::detached_side1_box,  C::detached_side2_box,   C::detached_side1_down,
    C::detached_side1_up,   C::detached_side2_down,  C::detached_side2_up,
    C::calculate_stars,
};

inline constexpr Control semi_star2_fills[] = {
    C::detached_button,  C::semi_button,      C::contact_button,   C::semi_fill_label,
    C::semi_side_label,  C::semi_star1_label, C::semi_star2_label, C::semi_star1_fills,
    C::semi_star2_fills, C::semi_side1_box,   C::semi_side2_box,   C::semi_side1_down,
    C::semi_side1_up,    C::calculate_stars,
};

inline constexpr Control semi_star1_fills[] = {
    C::detached_button,  C::semi_button,      C::contact_button,   C::semi_fill_label,
    C::semi_side_label,  C::semi_star1_label, C::semi_star2_label, C::semi_star1_fills,
    C::semi_star2_fills, C::semi_side1_box,   C::semi_side2_box,   C::semi_side2_down,
    C::semi_side2_up,    C::calculate_stars,
};

inline constexpr Control contact[] = {
    C::detached_button, C::semi_button,   C::contact_button, C::fill_out_label,
    C::fill_out_box,    C::fill_out_down, C::fill_out_up,    C::calculate_stars,
};

}  // namespace panel_controls

inline constexpr PanelRow panel_table[] = {
    {PanelState::closed, {}, 0},
    {PanelState::choosing, panel_controls::choosing, 0},
    {PanelState::detached, panel_controls::detached, 0},
    {PanelState::semi_star2_fills, panel_controls::semi_star2_fills, 2},
    {PanelState::semi_star1_fills, panel_controls::semi_star1_fills, 1},
    {PanelState::contact, panel_controls::contact, 0},
};

constexpr const PanelRow& panel_row(PanelState state) {
  return panel_table[static_cast<int>(state)];
}

constexpr bool panel_table_in_order() {
  for (int i = 0; i < static_cast<int>(std::size(panel_table)); ++i) {
    if (static_cast<int>(panel_table[i].state) != i) return false;
  }
  return true;
}
static_assert(panel_table_in_order(), "rows must follow the order of PanelState");

constexpr bool shows(const PanelRow& row, Control c) {
  for (Control shown : row.shown) {
    if (shown == c) return true;
  }
  return false;
}

}  // namespace lobeview
