// Assistive tools and keyboard users: actions and edits that reach controls through the
// accessibility interfaces, the Tab cycle through the option buttons, and how legible the
// disabled boxes are.

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAccessibleEditableTextInterface>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <functional>
#include <map>

#include "platform/text_box.h"
#include "tests/window_fixture.h"

namespace lobeview::testing {
namespace {

using C = Control;

// Enough for a pressed button's delayed click (the toolkit's animated click lasts 100 ms).
constexpr int click_delay_ms = 250;

// Everything the window shows and holds, for comparing before and after an event.
struct Snapshot {
  std::vector<std::string> texts;
  std::vector<bool> visible;
  std::vector<bool> enabled;
  bool star1_selected, star2_selected;
  PanelState panel;
  std::vector<double> numbers;
  QImage plot;
};

class AccessibilityTest : public WindowTest {
 protected:
  QAccessibleInterface* accessible(C c) {
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(widget(c));
    EXPECT_NE(a, nullptr);
    return a;
  }
  void do_action(C c, const QString& action) { accessible(c)->actionInterface()->doAction(action); }
  QAccessibleEditableTextInterface* editable(C c) {
    QAccessibleEditableTextInterface* e = accessible(c)->editableTextInterface();
    EXPECT_NE(e, nullptr);
    return e;
  }

  Snapshot snapshot() {
    Snapshot s;
    s.texts = all_texts();
    s.visible = all_visible();
    for (int i = 0; i < control_count; ++i) s.enabled.push_back(enabled(static_cast<C>(i)));
    s.star1_selected = selected(C::semi_star1_fills);
    s.star2_selected = selected(C::semi_star2_fills);
    const WindowState& m = state();
    s.panel = m.panel;
    s.numbers = {
        m.mass_ratio, m.points.x_l1, m.points.omega_inner,       m.side1,
        m.side2,      m.fill_out,    m.stars.surface_potential1, m.stars.surface_potential2};
    s.plot = plot().copy();
    return s;
  }

  // A second stage measured at 0.3, then closed by the mass ratio's "+".
  void closed_after_second_stage() {
    first_stage("0.3");
    click(C::semi_button);
    click(C::calculate_stars);
    click(C::mass_ratio_up);
    ASSERT_EQ(text(C::mass_ratio_box), "0.31");
    ASSERT_EQ(state().panel, PanelState::closed);
  }
  void semi_panel_open() {
    first_stage("0.3");
    click(C::semi_button);
    click(C::calculate_stars);
  }
};

struct OutsideAction {
  const char* what;
  bool semi_panel;  // else the second stage has just been closed
  C control;
  std::function<void(C)> act;
};

// A hidden or disabled control does nothing, whatever reaches it through the accessibility
// interfaces, and a result box takes no text from outside.
TEST_F(AccessibilityTest, OutsideActionsOnHiddenOrDisabledControlsChangeNothing) {
  auto press = [this](C c) { do_action(c, QAccessibleActionInterface::pressAction()); };
  auto toggle = [this](C c) { do_action(c, QAccessibleActionInterface::toggleAction()); };
  auto set_value = [this](C c) { accessible(c)->setText(QAccessible::Value, "0.123"); };
  auto replace_all = [this](C c) {
    editable(c)->replaceText(0, static_cast<int>(text(c).size()), "0.123");
  };
  auto insert = [this](C c) { editable(c)->insertText(0, "9"); };
  auto erase = [this](C c) { editable(c)->deleteText(0, 2); };
  const OutsideAction cases[] = {
      {"press the second calculation", false, C::calculate_stars, press},
      {"press contact", false, C::contact_button, press},
      {"press a stepper", false, C::fill_out_up, press},
      {"toggle the unselected option", false, C::semi_star1_fills, toggle},
      {"press the unselected option", false, C::semi_star1_fills, press},
      {"toggle the selected option", false, C::semi_star2_fills, toggle},
      {"set the value of L1", false, C::l1_box, set_value},
      {"replace L1", false, C::l1_box, replace_all},
      {"insert into a star extent", false, C::star1_side_box, insert},
      {"delete from a star extent", false, C::star2_pole_box, erase},
      {"replace a hidden side box", false, C::detached_side1_box, replace_all},
      {"insert into the hidden fill-out box", false, C::fill_out_box, insert},
      {"replace the filling star's side box", true, C::semi_side2_box, replace_all},
      {"set the value of the filling star's side", true, C::semi_side2_box, set_value},
      {"replace a result box beside an open panel", true, C::star1_back_box, replace_all},
  };
  for (const OutsideAction& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    if (c.semi_panel) {
      semi_panel_open();
    } else {
      closed_after_second_stage();
    }
    ASSERT_FALSE(widget(c.control)->isVisible() && widget(c.control)->isEnabled() &&
                 !(qobject_cast<platform::TextBox*>(widget(c.control)) &&
                   qobject_cast<platform::TextBox*>(widget(c.control))->read_only()));
    const Snapshot before = snapshot();
    c.act(c.control);
    QTest::qWait(click_delay_ms);
    const Snapshot after = snapshot();
    EXPECT_EQ(after.texts, before.texts);
    EXPECT_EQ(after.visible, before.visible);
    EXPECT_EQ(after.enabled, before.enabled);
    EXPECT_EQ(after.star1_selected, before.star1_selected);
    EXPECT_EQ(after.star2_selected, before.star2_selected);
    EXPECT_EQ(static_cast<int>(after.panel), static_cast<int>(before.panel));
    EXPECT_EQ(after.numbers, before.numbers);
    EXPECT_TRUE(after.plot == before.plot);
  }
}

// What the accessibility interfaces do to a visible, enabled control, they still do.
TEST_F(AccessibilityTest, OutsideActionsOnOperableControlsTakeEffect) {
  accessible(C::mass_ratio_box)->setText(QAccessible::Value, "0.9");
  do_action(C::calculate, QAccessibleActionInterface::pressAction());
  QTest::qWait(click_delay_ms);
  EXPECT_EQ(text(C::l1_box), "0.511");
  do_action(C::semi_button, QAccessibleActionInterface::pressAction());
  QTest::qWait(click_delay_ms);
  EXPECT_EQ(state().panel, PanelState::semi_star2_fills);
  do_action(C::semi_star1_fills, QAccessibleActionInterface::toggleAction());
  EXPECT_EQ(state().panel, PanelState::semi_star1_fills);
  EXPECT_TRUE(selected(C::semi_star1_fills));
  EXPECT_FALSE(enabled(C::semi_side1_box));
  editable(C::semi_side2_box)
      ->replaceText(0, static_cast<int>(text(C::semi_side2_box).size()), "0.25");
  EXPECT_EQ(text(C::semi_side2_box), "0.25");
  // An edit of the mass ratio runs its handler: the second stage closes.
  editable(C::mass_ratio_box)->insertText(0, "0");
  EXPECT_EQ(text(C::mass_ratio_box), "00.9");
  EXPECT_EQ(state().panel, PanelState::closed);
}

// A press that reaches a hidden button lands 100 ms later; the button shown in between must
// not take it as a click or a selection, not even after a click of its own.
TEST_F(AccessibilityTest, PressOnAHiddenButtonDoesNotLandOnceItIsShown) {
  struct Case {
    const char* what;
    C pressed;
    std::vector<C> clicks_meanwhile;
    PanelState expected;
  };
  const Case cases[] = {
      {"shown", C::detached_button, {C::calculate}, PanelState::choosing},
      {"shown and clicked",
       C::detached_button,
       {C::calculate, C::detached_button, C::semi_button},
       PanelState::semi_star2_fills},
      {"option shown",
       C::semi_star1_fills,
       {C::calculate, C::semi_button},
       PanelState::semi_star2_fills},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    do_action(c.pressed, QAccessibleActionInterface::pressAction());
    for (C clicked : c.clicks_meanwhile) click(clicked);
    ASSERT_TRUE(visible(c.pressed));
    QTest::qWait(click_delay_ms);
    EXPECT_EQ(static_cast<int>(state().panel), static_cast<int>(c.expected));
    EXPECT_FALSE(visible(C::detached_side1_box));
    EXPECT_FALSE(selected(C::semi_star1_fills));
  }
}

// Both option buttons are in the Tab cycle, in the table's order, whichever has been focused or
// selected; the arrow keys still move the selection.
TEST_F(AccessibilityTest, TabReachesBothOptionButtons) {
  first_stage("0.3");
  click(C::semi_button);
  ASSERT_EQ(focus(), widget(C::semi_side1_box));
  auto cycle = [&] {
    std::vector<QWidget*> seen;
    QWidget* start = focus();
    do {
      QTest::keyClick(focus(), Qt::Key_Tab);
      seen.push_back(focus());
    } while (focus() != start && seen.size() < 40);
    return seen;
  };
  auto position = [](const std::vector<QWidget*>& seen, QWidget* w) {
    return std::find(seen.begin(), seen.end(), w) - seen.begin();
  };
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    const std::vector<QWidget*> seen = cycle();
    const auto star1 = position(seen, widget(C::semi_star1_fills));
    const auto star2 = position(seen, widget(C::semi_star2_fills));
    ASSERT_LT(star1, static_cast<long>(seen.size()));
    ASSERT_LT(star2, static_cast<long>(seen.size()));
    EXPECT_EQ(star2, star1 + 1);
    EXPECT_EQ(seen[static_cast<std::size_t>(star1) - 1], widget(C::contact_button));
  }

  // Shift+Tab back onto the selected button, then an arrow key selects the other star.
  QTest::keyClick(focus(), Qt::Key_Backtab);
  ASSERT_EQ(focus(), widget(C::semi_star2_fills));
  QTest::keyClick(focus(), Qt::Key_Up);
  EXPECT_EQ(state().panel, PanelState::semi_star1_fills);
  EXPECT_TRUE(selected(C::semi_star1_fills));
  EXPECT_EQ(focus(), widget(C::semi_side2_box));
  // The box of the filling star is disabled now, so Shift+Tab goes straight to the options.
  QTest::keyClick(focus(), Qt::Key_Backtab);
  EXPECT_EQ(focus(), widget(C::semi_star2_fills));
  QTest::keyClick(focus(), Qt::Key_Backtab);
  EXPECT_EQ(focus(), widget(C::semi_star1_fills));
  QTest::keyClick(focus(), Qt::Key_Down);
  EXPECT_EQ(state().panel, PanelState::semi_star2_fills);
  EXPECT_EQ(focus(), widget(C::semi_side1_box));
}

// WCAG's relative luminance and contrast ratio of two sRGB colours.
double luminance(QRgb c) {
  auto channel = [](int v) {
    const double s = v / 255.0;
    return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(qRed(c)) + 0.7152 * channel(qGreen(c)) + 0.0722 * channel(qBlue(c));
}
double contrast(QRgb a, QRgb b) {
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The text of a box as drawn: its background is the commonest colour inside the frame, its text
// the colour that stands out most from it (fully covered glyph pixels show the pen itself).
double text_contrast(QWidget* box) {
  const QImage image = box->grab().toImage();
  std::map<QRgb, int> count;
  const int inset = 3;  // inside the frame
  for (int y = inset; y < image.height() - inset; ++y) {
    for (int x = inset; x < image.width() - inset; ++x) ++count[image.pixel(x, y) | 0xFF000000u];
  }
  const QRgb background = std::max_element(count.begin(), count.end(), [](auto& a, auto& b) {
                            return a.second < b.second;
                          })->first;
  double best = 1.0;
  for (const auto& entry : count) best = std::max(best, contrast(entry.first, background));
  return best;
}

TEST_F(AccessibilityTest, DisabledBoxesAreLegible) {
  first_stage("0.3");
  click(C::semi_button);
  // The result boxes and the side box of the lobe-filling star, with either star filling.
  for (C filling : {C::semi_star2_fills, C::semi_star1_fills}) {
    click(filling);
    const C filling_side = filling == C::semi_star1_fills ? C::semi_side1_box : C::semi_side2_box;
    ASSERT_FALSE(enabled(filling_side));
    ASSERT_FALSE(enabled(C::l1_box));
    for (int i = 0; i < control_count; ++i) {
      const C c = static_cast<C>(i);
      if (!qobject_cast<platform::TextBox*>(widget(c)) || !visible(c) || enabled(c)) continue;
      SCOPED_TRACE(widget(c)->objectName().toStdString());
      EXPECT_GE(text_contrast(widget(c)), 4.5);
    }
  }
  // The measurement sees the text: an enabled box's black on white is the most there is.
  EXPECT_GT(text_contrast(widget(C::mass_ratio_box)), 15.0);
}

}  // namespace
}  // namespace lobeview::testing
