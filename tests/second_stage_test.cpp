/*
 * Drives the real window through its second stage: a mass ratio is calculated first, then a panel
 * is opened, star sizes or a fill-out are entered, and the stars are calculated. Each test uses
 * simulated clicks and keys, then compares box texts, focus, visibility, plot pixels and the
 * window's state. Expected figures at mass ratio 0.3 are shared between tests. Many tests loop
 * over cases in one window, and those that call open() for each case rerun the first stage so that
 * each starts from fresh critical points and limits.
 */
#include <QTest>
#include <functional>

#include "geometry/roche.h"
#include "tests/window_fixture.h"
#include "text/number_text.h"

namespace lobeview::testing {
namespace {

using C = Control;

// These constants have no alpha byte, while QImage::pixel gives an opaque colour with alpha 0xFF.
// They can therefore be compared with what plot_pixel returns, but not directly with
// image.pixel().
constexpr QRgb black_pixel = 0x000000;
constexpr QRgb red_pixel = 0xFF0000;

// Names the state a case starts from. None stops after the first stage, and the two semi-detached
// values differ in which star fills its lobe.
enum class Panel { None, Detached, SemiDetached, SemiStar1Fills, Contact };

class SecondStageTest : public WindowTest {
 protected:
  // First stage for `mass_ratio`, then the panel opened by its button.
  void open(Panel panel, const std::string& mass_ratio = "0.3") {
    first_stage(mass_ratio);
    switch (panel) {
      case Panel::None:
        break;
      case Panel::Detached:
        click(C::detached_button);
        break;
      case Panel::SemiDetached:
        click(C::semi_button);
        break;
      case Panel::SemiStar1Fills:
        // The order matters: the semi-detached button shows the option buttons and also selects
        // star 2 as the lobe-filling star, so choosing star 1 has to come second.
        click(C::semi_button);
        click(C::semi_star1_fills);
        break;
      case Panel::Contact:
        click(C::contact_button);
        break;
    }
  }

  // The order is back, side, pole, star 1 before star 2. Index 1 is therefore star 1's side and
  // index 4 star 2's, and every expected list in these tests relies on that.
  std::vector<std::string> extents() {
    return {text(C::star1_back_box), text(C::star1_side_box), text(C::star1_pole_box),
            text(C::star2_back_box), text(C::star2_side_box), text(C::star2_pole_box)};
  }
};

// Roche lobe radii for mass ratio 0.3 alone, in the order of extents(). Cases that compare with
// them must keep the default mass ratio of open().
const std::vector<std::string> lobes_at_point_three = {"0.515", "0.490", "0.456",
                                                       "0.305", "0.272", "0.261"};

TEST_F(SecondStageTest, SemiDetachedRequestFromEndToEnd) {
  open(Panel::SemiDetached);
  EXPECT_EQ(text(C::semi_side1_box), "0.490");
  EXPECT_EQ(text(C::semi_side2_box), "0.272");
  EXPECT_TRUE(enabled(C::semi_side1_box));
  EXPECT_FALSE(enabled(C::semi_side2_box));
  EXPECT_TRUE(selected(C::semi_star2_fills));
  EXPECT_EQ(focus(), widget(C::semi_side1_box));
  // Selecting all first makes the typed digits replace the preset 0.490 instead of being added to
  // it.
  QTest::keyClick(widget(C::semi_side1_box), Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(widget(C::semi_side1_box), "0.3");
  click(C::calculate_stars);

  // An accepted input keeps the text as typed, while the measured radius is shown with three
  // decimals, as 0.300.
  EXPECT_EQ(text(C::semi_side1_box), "0.3");
  const std::vector<std::string> measured = extents();
  EXPECT_EQ(measured[1], "0.300");
  // Star 2 fills its lobe: its three extents are those of the first stage.
  for (int i = 3; i < 6; ++i) EXPECT_EQ(measured[i], lobes_at_point_three[i]);
  EXPECT_EQ(state().side1, 0.3);
  EXPECT_EQ(state().stars.surface_potential1, roche_potential(0.3, 0.0, -0.3, 0.0));
  // A star that fills its lobe gets the critical potential itself, so exact equality holds. A
  // typed side gives the potential at that side point, as on the line above.
  EXPECT_EQ(state().stars.surface_potential2, state().points.omega_inner);
  EXPECT_TRUE(visible(C::calculate_stars));  // the panel stays open for another try

  const QImage& image = plot();
  // Star 2 fills its lobe: its red surface lies on the black inner critical surface.
  EXPECT_EQ(plot_pixel(image, 2500, 1270), red_pixel);
  EXPECT_EQ(plot_pixel(image, 2500, 730), red_pixel);
  // Star 1's surface at its side radius, inside the black lobe; the outer surface stays black.
  EXPECT_EQ(plot_pixel(image, 1500, 1300), red_pixel);
  EXPECT_EQ(plot_pixel(image, 1500, 1460), black_pixel);
  EXPECT_EQ(plot_pixel(image, 2500, 1310), black_pixel);
  // The two caption lines darken the top-left corner.
  int dark = 0;
  // Counting dark pixels in the left third of the top eighth shows that text was drawn without
  // depending on the font or the exact shape of the letters.
  for (int y = 0; y < image.height() / 8; ++y) {
    for (int x = 0; x < image.width() / 3; ++x) dark += qGray(image.pixel(x, y)) < 128;
  }
  EXPECT_GT(dark, 100);
}

TEST_F(SecondStageTest, VisibilityOfThePanels) {
  // Controls in one group must appear and disappear together. Each position in a column's digit
  // string is an index into this list, so inserting or moving a group means changing every string.
  // For example, "111000001" shows groups 0, 1, 2 and 8: the panel buttons, the detached boxes
  // with their labels, their steppers and the calculate button.
  const std::vector<std::vector<C>> groups = {
      {C::detached_button, C::semi_button, C::contact_button},
      {C::detached_side_label, C::detached_star1_label, C::detached_star2_label,
       C::detached_side1_box, C::detached_side2_box},
      {C::detached_side1_down, C::detached_side1_up, C::detached_side2_down, C::detached_side2_up},
      {C::semi_fill_label, C::semi_side_label, C::semi_star1_label, C::semi_star2_label},
      {C::semi_star1_fills, C::semi_star2_fills, C::semi_side1_box, C::semi_side2_box},
      {C::semi_side1_down, C::semi_side1_up},
      {C::semi_side2_down, C::semi_side2_up},
      {C::fill_out_label, C::fill_out_box, C::fill_out_down, C::fill_out_up},
      {C::calculate_stars},
  };
  struct Column {
    const char* name;
    std::function<void()> reach;
    const char* shown;  // one digit per group
    PanelState panel;
  };
  using P = PanelState;
  // The rows form one continuous session, and each action starts from the state the row before
  // left behind, so they cannot be reordered freely. The two semi-detached layouts differ only in
  // groups 5 and 6, because steppers are shown just for the side that can be edited.
  const std::vector<Column> columns = {
      {"start", [] {}, "000000000", P::closed},
      {"first stage", [&] { first_stage("0.3"); }, "100000000", P::choosing},
      {"detached", [&] { click(C::detached_button); }, "111000001", P::detached},
      {"semi detach", [&] { click(C::semi_button); }, "100111001", P::semi_star2_fills},
      {"then Option1", [&] { click(C::semi_star1_fills); }, "100110101", P::semi_star1_fills},
      {"then Option2", [&] { click(C::semi_star2_fills); }, "100111001", P::semi_star2_fills},
      {"contact", [&] { click(C::contact_button); }, "100000011", P::contact},
      {"contact again", [&] { click(C::contact_button); }, "100000011", P::contact},
      {"detached from contact", [&] { click(C::detached_button); }, "111000001", P::detached},
      {"mass ratio changed", [&] { QTest::keyClicks(widget(C::mass_ratio_box), "1"); }, "000000000",
       P::closed},
      {"first stage again", [&] { click(C::calculate); }, "100000000", P::choosing},
  };
  for (const Column& column : columns) {
    SCOPED_TRACE(column.name);
    column.reach();
    for (std::size_t g = 0; g < groups.size(); ++g) {
      for (C c : groups[g]) {
        EXPECT_EQ(visible(c), column.shown[g] == '1')
            << "group " << g << " control " << index_of(c);
      }
    }
    // These controls belong to the first stage or to the results and must stay visible in every
    // row, including the ones where the second stage is closed.
    for (C always : {C::mass_ratio_box, C::calculate, C::mass_ratio_down, C::mass_ratio_up, C::plot,
                     C::l1_box, C::star2_pole_box, C::pole_label}) {
      EXPECT_TRUE(visible(always));
    }
    EXPECT_EQ(state().panel, column.panel);
  }
}

TEST_F(SecondStageTest, OptionButtonsSwapTheEditableSide) {
  open(Panel::SemiDetached);
  click(C::semi_star1_fills);
  EXPECT_TRUE(selected(C::semi_star1_fills));
  EXPECT_FALSE(selected(C::semi_star2_fills));
  EXPECT_EQ(text(C::semi_side1_box), "0.490");
  EXPECT_FALSE(enabled(C::semi_side1_box));
  EXPECT_TRUE(enabled(C::semi_side2_box));
  EXPECT_EQ(text(C::semi_side2_box), "0.272");
  EXPECT_EQ(focus(), widget(C::semi_side2_box));

  // The typed 0.2 must not survive the switch. Star 2 fills its lobe again, so its box goes back
  // to the limit 0.272 and the focus moves to the side that is now editable.
  type(C::semi_side2_box, "0.2");
  click(C::semi_star2_fills);
  EXPECT_EQ(text(C::semi_side2_box), "0.272");
  EXPECT_EQ(text(C::semi_side1_box), "0.490");
  EXPECT_EQ(focus(), widget(C::semi_side1_box));
  EXPECT_TRUE(visible(C::semi_side1_down));
  EXPECT_FALSE(visible(C::semi_side2_down));

  // The keyboard selects too: arrow keys move the selection within the pair.
  widget(C::semi_star2_fills)->setFocus();
  QTest::keyClick(widget(C::semi_star2_fills), Qt::Key_Up);
  EXPECT_TRUE(selected(C::semi_star1_fills));
  EXPECT_FALSE(enabled(C::semi_side1_box));
  EXPECT_EQ(focus(), widget(C::semi_side2_box));

  // "semi detach" puts star 2 back as the lobe-filling star and both sides to the limits.
  click(C::detached_button);
  click(C::semi_button);
  EXPECT_TRUE(selected(C::semi_star2_fills));
  EXPECT_FALSE(enabled(C::semi_side2_box));
  EXPECT_EQ(text(C::semi_side1_box), "0.490");
  type(C::semi_side1_box, "0.3");
  // Pressing the button while its panel is already open counts as a fresh start too, and the typed
  // 0.3 is replaced by the limit.
  click(C::semi_button);
  EXPECT_EQ(text(C::semi_side1_box), "0.490");
}

TEST_F(SecondStageTest, DetachedAndContactKeepWhatWasTyped) {
  // In contrast to the semi-detached panel, switching between these two panels leaves their texts
  // alone, character for character, and puts the focus in the first input of the panel.
  open(Panel::Detached);
  type(C::detached_side1_box, "0.25");
  type(C::detached_side2_box, "0.15");
  click(C::contact_button);
  type(C::fill_out_box, "0.4");
  click(C::detached_button);
  EXPECT_EQ(text(C::detached_side1_box), "0.25");
  EXPECT_EQ(text(C::detached_side2_box), "0.15");
  EXPECT_EQ(focus(), widget(C::detached_side1_box));
  click(C::contact_button);
  EXPECT_EQ(text(C::fill_out_box), "0.4");
  EXPECT_EQ(focus(), widget(C::fill_out_box));
}

// One calculation: keys typed into some boxes, the texts those boxes should hold afterwards, and
// the radii to expect. An empty string inside the extents skips that one radius, and boxes not
// listed in typed are left as open() leaves them.
struct CalculationCase {
  const char* name;
  Panel panel;
  std::vector<std::pair<C, const char*>> typed;
  std::vector<std::pair<C, const char*>> boxes_after;
  std::vector<std::string> extents;  // empty: not checked
};

TEST_F(SecondStageTest, SecondCalculationHoldsInputsUnderTheirLimits) {
  // Limits at mass ratio 0.3 are 0.490 and 0.272 for the sides and 1 for the fill-out. A box is
  // rewritten only when its value goes beyond the limit: 0.6 becomes 0.490, but 0.49 stays as
  // typed. The sign of a side is ignored for its size, so -0.2 is measured as 0.200 and -0.6 is
  // capped. A fill-out that is empty or not a number counts as 0 and gives the lobes.
  const std::vector<CalculationCase> cases = {
      {"side above limit",
       Panel::Detached,
       {{C::detached_side1_box, "0.6"}, {C::detached_side2_box, "0.2"}},
       {{C::detached_side1_box, "0.490"}, {C::detached_side2_box, "0.2"}},
       {"", "0.490", "", "", "0.200", ""}},
      {"sides equal to limits",
       Panel::Detached,
       {{C::detached_side1_box, "0.49"}, {C::detached_side2_box, "0.272"}},
       {{C::detached_side1_box, "0.49"}, {C::detached_side2_box, "0.272"}},
       {"", "0.490", "", "", "0.272", ""}},
      {"negative side within limit",
       Panel::Detached,
       {{C::detached_side1_box, "-0.2"}, {C::detached_side2_box, "0.1"}},
       {{C::detached_side1_box, "-0.2"}},
       {"", "0.200", "", "", "0.100", ""}},
      {"negative side beyond limit",
       Panel::Detached,
       {{C::detached_side1_box, "-0.6"}, {C::detached_side2_box, "-9"}},
       {{C::detached_side1_box, "0.490"}, {C::detached_side2_box, "0.272"}},
       {"", "0.490", "", "", "0.272", ""}},
      {"huge side",
       Panel::Detached,
       {{C::detached_side1_box, "1E999"}},
       {{C::detached_side1_box, "0.490"}},
       {}},
      {"star 1 fills its lobe",
       Panel::SemiStar1Fills,
       {{C::semi_side2_box, "0.2"}},
       {{C::semi_side2_box, "0.2"}},
       {"0.515", "0.490", "0.456", "", "0.200", ""}},
      {"semi side above limit",
       Panel::SemiDetached,
       {{C::semi_side1_box, "0.5"}},
       {{C::semi_side1_box, "0.490"}},
       lobes_at_point_three},
      {"fill-out above one",
       Panel::Contact,
       {{C::fill_out_box, "1.5"}},
       {{C::fill_out_box, "1.0"}},
       {}},
      {"fill-out of one", Panel::Contact, {{C::fill_out_box, "1"}}, {{C::fill_out_box, "1"}}, {}},
      {"fill-out zero", Panel::Contact, {{C::fill_out_box, "0"}}, {}, lobes_at_point_three},
      {"fill-out empty",
       Panel::Contact,
       {{C::fill_out_box, ""}},
       {{C::fill_out_box, ""}},
       lobes_at_point_three},
      {"fill-out a word", Panel::Contact, {{C::fill_out_box, "abc"}}, {}, lobes_at_point_three},
  };
  for (const CalculationCase& c : cases) {
    SCOPED_TRACE(c.name);
    open(c.panel);
    for (const auto& [box, keys] : c.typed) type(box, keys);
    click(C::calculate_stars);
    for (const auto& [box, expected] : c.boxes_after) EXPECT_EQ(text(box), expected);
    for (std::size_t i = 0; i < c.extents.size(); ++i) {
      if (!c.extents[i].empty()) {
        EXPECT_EQ(extents()[i], c.extents[i]) << i;
      }
    }
    EXPECT_TRUE(visible(C::calculate_stars));
  }
}

TEST_F(SecondStageTest, FillOutMovesTheCommonSurface) {
  open(Panel::Contact);
  type(C::fill_out_box, "1.5");
  click(C::calculate_stars);
  EXPECT_EQ(state().fill_out, 1.0);
  // The fill-out is held at 1, where star 2's back ends on the very sample that gave omega_outer,
  // so the two potentials are equal and not just close.
  EXPECT_EQ(state().stars.surface_potential2, state().points.omega_outer);
  const std::vector<std::string> full = extents();
  type(C::fill_out_box, "-0.5");
  click(C::calculate_stars);
  const std::vector<std::string> shrunk = extents();
  // The comparison uses the displayed three decimals, so each radius has to change by enough to
  // show. Negative fill-outs are accepted and shrink both stars below their lobes.
  for (int i = 0; i < 6; ++i) {
    EXPECT_LT(std::stod(shrunk[i]), std::stod(lobes_at_point_three[i]));
    EXPECT_GT(std::stod(full[i]), std::stod(lobes_at_point_three[i]));
  }
}

// The presses are clicked in order after the start text is typed, and the expected text is checked
// once, after the last of them.
struct StepperCase {
  Panel panel;
  C box;
  const char* start;
  std::vector<C> presses;
  const char* expected;
};

TEST_F(SecondStageTest, SteppersHoldTheirLimits) {
  // Sides move by 0.001, fill-out and mass ratio by 0.01, and the result is written with that many
  // decimals: 0.4567 - 0.001 = 0.4557 shows as 0.456. Text that is not a number counts as 0. The
  // sign takes part in the step, so -0.5 goes up to -0.499 but down to the smallest side, 0.001.
  // The mass ratio may be stepped to 1.00, although the first stage then holds it at 0.999.
  const std::vector<StepperCase> cases = {
      {Panel::Detached, C::detached_side1_box, "0.490", {C::detached_side1_down}, "0.489"},
      {Panel::Detached, C::detached_side1_box, "0.490", {C::detached_side1_up}, "0.490"},
      {Panel::Detached, C::detached_side1_box, "0.001", {C::detached_side1_down}, "0.001"},
      {Panel::Detached, C::detached_side1_box, "0.0015", {C::detached_side1_down}, "0.001"},
      {Panel::Detached, C::detached_side1_box, "0.002", {C::detached_side1_down}, "0.001"},
      {Panel::Detached, C::detached_side1_box, "0.4567", {C::detached_side1_down}, "0.456"},
      {Panel::Detached,
       C::detached_side1_box,
       "0.4567",
       {C::detached_side1_down, C::detached_side1_down},
       "0.455"},
      {Panel::Detached, C::detached_side1_box, "", {C::detached_side1_down}, "0.001"},
      {Panel::Detached, C::detached_side1_box, "", {C::detached_side1_up}, "0.001"},
      {Panel::Detached, C::detached_side1_box, "abc", {C::detached_side1_up}, "0.001"},
      // A stepped side never shows a size below 0.001, so the next calculation takes it.
      {Panel::Detached, C::detached_side1_box, "-0.5", {C::detached_side1_up}, "-0.499"},
      {Panel::Detached, C::detached_side1_box, "-0.001", {C::detached_side1_up}, "0.001"},
      {Panel::Detached, C::detached_side1_box, "-0.0006", {C::detached_side1_down}, "0.001"},
      {Panel::Detached, C::detached_side1_box, "-0.5", {C::detached_side1_down}, "0.001"},
      {Panel::Detached, C::detached_side2_box, "0.272", {C::detached_side2_up}, "0.272"},
      {Panel::Detached,
       C::detached_side2_box,
       "0.27",
       {C::detached_side2_up, C::detached_side2_up, C::detached_side2_up},
       "0.272"},
      {Panel::Detached, C::detached_side2_box, "0.1", {C::detached_side2_down}, "0.099"},
      {Panel::SemiDetached, C::semi_side1_box, "0.3", {C::semi_side1_down}, "0.299"},
      {Panel::SemiDetached, C::semi_side1_box, "0.3", {C::semi_side1_up}, "0.301"},
      {Panel::SemiStar1Fills, C::semi_side2_box, "0.2", {C::semi_side2_down}, "0.199"},
      {Panel::SemiStar1Fills, C::semi_side2_box, "0.3", {C::semi_side2_up}, "0.272"},
      {Panel::Contact, C::fill_out_box, "0.0", {C::fill_out_up}, "0.01"},
      {Panel::Contact, C::fill_out_box, "0.0", {C::fill_out_down}, "0.00"},
      {Panel::Contact, C::fill_out_box, "1.00", {C::fill_out_up}, "1.00"},
      {Panel::Contact, C::fill_out_box, "0.999", {C::fill_out_up}, "1.00"},
      {Panel::Contact, C::fill_out_box, "0.005", {C::fill_out_down}, "0.00"},
      {Panel::None, C::mass_ratio_box, "0.3", {C::mass_ratio_up}, "0.31"},
      {Panel::None, C::mass_ratio_box, "0.3", {C::mass_ratio_down}, "0.29"},
      {Panel::None, C::mass_ratio_box, "0.01", {C::mass_ratio_down}, "0.01"},
      {Panel::None, C::mass_ratio_box, "", {C::mass_ratio_down}, "0.01"},
      {Panel::None, C::mass_ratio_box, "", {C::mass_ratio_up}, "0.01"},
      {Panel::None, C::mass_ratio_box, "0.99", {C::mass_ratio_up}, "1.00"},
      {Panel::None, C::mass_ratio_box, "0.99", {C::mass_ratio_up, C::mass_ratio_up}, "1.00"},
      {Panel::None, C::mass_ratio_box, "0.99", {C::mass_ratio_up, C::mass_ratio_down}, "0.99"},
      // A stepped mass ratio never shows less than 0.01, so the next calculation takes it.
      {Panel::None, C::mass_ratio_box, "-0.5", {C::mass_ratio_up}, "0.01"},
      {Panel::None, C::mass_ratio_box, "0.014", {C::mass_ratio_down}, "0.01"},
      {Panel::None, C::mass_ratio_box, "0.015", {C::mass_ratio_down}, "0.01"},
      {Panel::None, C::mass_ratio_box, "-0.5", {C::mass_ratio_down}, "0.01"},
  };
  for (const StepperCase& c : cases) {
    SCOPED_TRACE(std::string(c.start) + " in box " + std::to_string(index_of(c.box)) +
                 " pressing " + std::to_string(index_of(c.presses.front())));
    open(c.panel);
    // Taken before the box is edited, so the comparisons at the end cover the typing as well as
    // the button presses.
    const std::vector<std::string> results = extents();
    const QImage image = plot();
    type(c.box, c.start);
    for (C button : c.presses) click(button);
    EXPECT_EQ(text(c.box), c.expected);
    // A stepper only edits its box.
    EXPECT_EQ(extents(), results);
    EXPECT_EQ(plot(), image);
  }
}

TEST_F(SecondStageTest, MassRatioSteppersCloseTheSecondStage) {
  open(Panel::Contact, "0.99");
  // Saved before the step, because the check further down must show that the state still holds the
  // old critical points.
  const double omega_inner = state().points.omega_inner;
  click(C::mass_ratio_up);
  // The state keeps the first stage's mass ratio and critical points until "Calculation".
  EXPECT_EQ(state().mass_ratio, 0.99);
  EXPECT_EQ(text(C::mass_ratio_box), "1.00");
  EXPECT_EQ(state().points.omega_inner, omega_inner);
  for (C c : {C::detached_button, C::calculate_stars, C::fill_out_box}) EXPECT_FALSE(visible(c));
  click(C::calculate);
  // 1.00 lies outside the accepted mass ratios, so the first stage writes back the largest one it
  // takes and calculates with that.
  EXPECT_EQ(text(C::mass_ratio_box), "0.999");
  EXPECT_EQ(text(C::omega_inner_box), "3.74837");
  // A step that writes back the very same text still closes the second stage.
  open(Panel::Detached, "0.01");
  // 0.01 is the lowest step, so the text does not change and QLineEdit sends no textChanged
  // signal. Closing the second stage therefore cannot depend on that signal alone.
  click(C::mass_ratio_down);
  EXPECT_EQ(text(C::mass_ratio_box), "0.01");
  for (C c : {C::detached_button, C::calculate_stars, C::detached_side1_box})
    EXPECT_FALSE(visible(c));
}

// Side radii that would put the surface point on a star's centre are refused with nothing lost.
TEST_F(SecondStageTest, SideRadiusOnAStarCentreIsRefused) {
  struct Case {
    Panel panel;
    C box;
    const char* typed;
    const char* mass_ratio;
  };
  // What counts is the size after reading and capping: empty text, words and -0 give 0, and
  // 0.00009 is less than the march step of 0.0001. In the last row 0.3 is capped to a limit of 0
  // and so is refused as well.
  const Case cases[] = {
      {Panel::Detached, C::detached_side1_box, "0", "0.3"},
      {Panel::Detached, C::detached_side1_box, "", "0.3"},
      {Panel::Detached, C::detached_side2_box, "abc", "0.3"},
      {Panel::Detached, C::detached_side2_box, "-0", "0.3"},
      {Panel::Detached, C::detached_side1_box, "1E-200", "0.3"},
      // Below one step of the march a star cannot be measured.
      {Panel::Detached, C::detached_side1_box, "1E-150", "0.3"},
      {Panel::Detached, C::detached_side2_box, "0.00009", "0.3"},
      {Panel::Detached, C::detached_side1_box, "-0.00005", "0.3"},
      {Panel::SemiDetached, C::semi_side1_box, "0", "0.3"},
      {Panel::SemiStar1Fills, C::semi_side2_box, "0.000", "0.3"},
      // At this mass ratio star 2's lobe limit itself rounds to 0: any side is held at 0.
      {Panel::Detached, C::detached_side2_box, "0.3", "1E-11"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.typed) + " at " + c.mass_ratio);
    open(c.panel, c.mass_ratio);
    type(c.box, c.typed);
    // Taken after typing, so the refused text itself must also stay as it was. In the last row the
    // box keeps 0.3 and is not rewritten to the limit.
    const std::vector<std::string> texts = all_texts();
    const QImage image = plot();
    // A copy of the whole state, so that the calculation cannot change the values it is compared
    // with.
    const WindowState before = state();
    click(C::calculate_stars);
    EXPECT_EQ(all_texts(), texts);
    EXPECT_EQ(plot(), image);
    EXPECT_EQ(state().stars.surface_potential1, before.stars.surface_potential1);
    EXPECT_EQ(state().stars.surface_potential2, before.stars.surface_potential2);
    EXPECT_EQ(state().side1, before.side1);
    // The box that caused the refusal carries the reason as its tooltip.
    EXPECT_FALSE(widget(c.box)->toolTip().isEmpty());
    EXPECT_TRUE(visible(C::calculate_stars));
  }
}

TEST_F(SecondStageTest, TinyMassRatioStillMeasuresWhatItCan) {
  open(Panel::SemiDetached, "1E-11");
  EXPECT_EQ(state().side2_limit, 0.0);
  EXPECT_EQ(text(C::semi_side2_box), "0.000");
  click(C::calculate_stars);  // star 2 fills its lobe, so its zero side is not used
  EXPECT_EQ(state().stars.surface_potential2, state().points.omega_inner);
  // Distances near zero could turn into infinities or NaN in the results. The search looks for
  // substrings, so it would also trip on an ordinary word containing "inf" or "nan".
  for (const std::string& t : all_texts()) {
    EXPECT_EQ(t.find("nan"), std::string::npos);
    EXPECT_EQ(t.find("inf"), std::string::npos);
  }
  // The smallest side radius taken, one march step, is measured as one sample.
  open(Panel::Detached);
  type(C::detached_side1_box, "0.0001");
  click(C::calculate_stars);
  // The display rounds this radius to 0.000, so the exact value has to be read from the state.
  EXPECT_EQ(state().stars.extents.star1.side, 0.0001);
  EXPECT_EQ(state().stars.extents.star1.pole, 0.0001);
  EXPECT_EQ(extents()[1], "0.000");
  EXPECT_TRUE(widget(C::detached_side1_box)->toolTip().isEmpty());
}

// A refusal's reason explains one refused text; whatever rewrites or edits the box takes it away.
TEST_F(SecondStageTest, RefusalReasonLastsOnlyAsLongAsTheRefusal) {
  // Each action is a separate way to end a refusal. The contact calculation does not use the side
  // boxes at all, yet the reason must still go from the detached box.
  const std::vector<std::pair<const char*, std::function<void()>>> ends = {
      {"a new first stage", [&] { first_stage("0.9"); }},
      {"typing", [&] { QTest::keyClicks(widget(C::detached_side1_box), "1"); }},
      {"a stepper", [&] { click(C::detached_side1_up); }},
      {"a contact calculation",
       [&] {
         click(C::contact_button);
         click(C::calculate_stars);
       }},
      {"a valid calculation",
       [&] {
         type(C::detached_side1_box, "0.2");
         click(C::calculate_stars);
       }},
  };
  for (const auto& [name, end_refusal] : ends) {
    SCOPED_TRACE(name);
    open(Panel::Detached);
    type(C::detached_side1_box, "0");
    click(C::calculate_stars);
    const std::string reason = widget(C::detached_side1_box)->toolTip().toStdString();
    // The reason says what is refused and what is capped.
    EXPECT_NE(reason.find("at least 0.0001"), std::string::npos) << reason;
    EXPECT_NE(reason.find("taken as 0.490"), std::string::npos) << reason;
    // The same words are given to screen readers, and both places have to be set and cleared
    // together.
    EXPECT_EQ(widget(C::detached_side1_box)->accessibleDescription().toStdString(), reason);
    end_refusal();
    EXPECT_TRUE(widget(C::detached_side1_box)->toolTip().isEmpty());
    EXPECT_TRUE(widget(C::detached_side1_box)->accessibleDescription().isEmpty());
  }
  // A valid box does not keep the reason of a refusal made before it.
  open(Panel::Detached);
  type(C::detached_side1_box, "0");
  click(C::calculate_stars);
  type(C::detached_side1_box, "0.2");
  // Typing has already cleared the first box's reason. The new refusal concerns the second box
  // alone and must not bring the old reason back.
  type(C::detached_side2_box, "0");
  click(C::calculate_stars);
  EXPECT_TRUE(widget(C::detached_side1_box)->toolTip().isEmpty());
  EXPECT_FALSE(widget(C::detached_side2_box)->toolTip().isEmpty());
}

// Where the lobe's side radius lies a hair below a half-thousandth, the preset must still be the
// limit itself (0.50449... is 0.504 as a limit), so an untouched preset is never capped.
TEST_F(SecondStageTest, SidePresetsEqualTheirLimits) {
  for (const char* q : {"0.259", "0.267", "0.3"}) {
    SCOPED_TRACE(q);
    open(Panel::Detached, q);
    // The text has to read back as exactly the same double as the limit. If it came out larger,
    // the calculation below would cap the box and change a preset the user had not touched.
    EXPECT_EQ(read_number(text(C::detached_side1_box)), state().side1_limit);
    EXPECT_EQ(read_number(text(C::detached_side2_box)), state().side2_limit);
    const std::string preset = text(C::detached_side1_box);
    // A step up from the limit has nowhere to go, so the text must stay the same. A preset rounded
    // differently from its limit would change here.
    click(C::detached_side1_up);
    EXPECT_EQ(text(C::detached_side1_box), preset);
    click(C::calculate_stars);
    EXPECT_EQ(text(C::detached_side1_box), preset);
    click(C::semi_button);
    EXPECT_EQ(read_number(text(C::semi_side1_box)), state().side1_limit);
  }
  // No panel is opened: the first stage alone fills the presets, even while their boxes are
  // hidden.
  first_stage("0.259");
  EXPECT_EQ(text(C::detached_side1_box), "0.504");
}

// The plot caption of a star at the smallest side radius taken still fits the plot.
TEST_F(SecondStageTest, SmallestStarsCaptionFits) {
  open(Panel::Detached);
  type(C::detached_side1_box, "0.0001");
  click(C::calculate_stars);
  // At 0.0001 from star 1 the potential is about 1/0.0001 + 0.3 = 10000.3, which with three
  // decimals takes nine characters. A much smaller radius would give a far longer number.
  EXPECT_LT(format_number(state().stars.surface_potential1, 3).size(), 12u);
}

}  // namespace
}  // namespace lobeview::testing
