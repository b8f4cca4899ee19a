/*
 * Drives the window through its first calculation by typing a mass ratio and pressing the
 * calculate button, then checks what that leaves in the text boxes, the visible controls, the
 * window state and the plot. A press either succeeds, perhaps with the input clamped, or is
 * refused with the earlier results left standing. The tests therefore take snapshots of texts,
 * visibility, state and image, act on the window, and compare. Each snapshot must be taken before
 * the action it judges.
 */
#include <QTest>
#include <cmath>

#include "geometry/roche.h"
#include "tests/window_fixture.h"

namespace lobeview::testing {
namespace {

using C = Control;

// The alpha byte is zero in both constants, so pixels compared with them must have their alpha
// removed first.
constexpr QRgb black_pixel = 0x000000;
constexpr QRgb white_pixel = 0xFFFFFF;

// One press: the text typed, the text the box shows afterwards, the ratio held in the state, and
// the four boxes' exact strings.
struct FirstStageCase {
  const char* typed;
  const char* text1_after;
  double mass_ratio;
  const char* results[4];  // L1, omega inner, L2, omega outer
};

TEST_F(WindowTest, FirstStageFillsTheResultBoxes) {
  // Ratios above 0.999 are clamped and the box is rewritten: 1.5 becomes 0.999, and so does 1E999,
  // although it overflows a double. Blanks do not count in the number, so " 0 . 1 " gives 0.1, but
  // the typed text stays as it was.
  const FirstStageCase cases[] = {
      {"0.3", "0.3", 0.3, {"0.621", "2.46623", "1.499", "2.27916"}},
      {"0.999", "0.999", 0.999, {"0.500", "3.74837", "1.698", "3.20562"}},
      {"1.5", "0.999", 0.999, {"0.500", "3.74837", "1.698", "3.20562"}},
      {"0.9991", "0.999", 0.999, {"0.500", "3.74837", "1.698", "3.20562"}},
      {"1E999", "0.999", 0.999, {"0.500", "3.74837", "1.698", "3.20562"}},
      {" 0 . 1 ", " 0 . 1 ", 0.1, {"0.718", "1.95910", "1.347", "1.89380"}},
  };
  for (const FirstStageCase& c : cases) {
    SCOPED_TRACE(c.typed);
    first_stage(c.typed);
    EXPECT_EQ(text(C::mass_ratio_box), c.text1_after);
    EXPECT_EQ(state().mass_ratio, c.mass_ratio);
    EXPECT_EQ(text(C::l1_box), c.results[0]);
    EXPECT_EQ(text(C::omega_inner_box), c.results[1]);
    EXPECT_EQ(text(C::l2_box), c.results[2]);
    EXPECT_EQ(text(C::omega_outer_box), c.results[3]);
    // The side presets are the lobe side radii, in both panels.
    EXPECT_EQ(text(C::detached_side1_box), text(C::star1_side_box));
    EXPECT_EQ(text(C::semi_side1_box), text(C::star1_side_box));
    EXPECT_EQ(text(C::detached_side2_box), text(C::star2_side_box));
    EXPECT_EQ(text(C::semi_side2_box), text(C::star2_side_box));
    // A clamped press ends like any other: the configuration buttons are offered.
    for (C b : {C::detached_button, C::semi_button, C::contact_button}) EXPECT_TRUE(visible(b));
    // A panel's own controls appear only once its configuration button is clicked, so a first
    // stage alone must leave them hidden.
    for (C p : {C::detached_side1_box, C::semi_side1_box, C::fill_out_box, C::semi_star1_fills,
                C::calculate_stars}) {
      EXPECT_FALSE(visible(p));
    }
  }
}

TEST_F(WindowTest, FirstStageMeasuresTheLobesAndSetsTheLimits) {
  first_stage("0.3");
  // Back, side and pole of star 1, then the same of star 2; the expected list below follows this
  // order.
  const std::vector<std::string> extents = {text(C::star1_back_box), text(C::star1_side_box),
                                            text(C::star1_pole_box), text(C::star2_back_box),
                                            text(C::star2_side_box), text(C::star2_pole_box)};
  EXPECT_EQ(extents,
            (std::vector<std::string>{"0.515", "0.490", "0.456", "0.305", "0.272", "0.261"}));
  // The limit is the figure the box shows, not the exact radius: for 0.3 the exact side is
  // 0.490013555523, while the limit compares equal to 0.49.
  EXPECT_EQ(state().side1_limit, 0.49);
  EXPECT_EQ(state().side2_limit, 0.272);
  EXPECT_EQ(text(C::detached_side1_box), "0.490");
  EXPECT_EQ(text(C::detached_side2_box), "0.272");
  EXPECT_EQ(state().fill_out, 0.0);
  // Pressing again with the same text gives the same window.
  const std::vector<std::string> texts = all_texts();
  const std::vector<bool> shown = all_visible();
  const QImage image = plot();
  click(C::calculate);
  EXPECT_EQ(all_texts(), texts);
  EXPECT_EQ(all_visible(), shown);
  EXPECT_EQ(plot(), image);
}

TEST_F(WindowTest, TypingIntoTheMassRatioClosesTheSecondStageOnly) {
  first_stage("0.3");
  click(C::semi_button);
  ASSERT_TRUE(visible(C::calculate_stars));
  const std::vector<std::string> texts = all_texts();
  const QImage image = plot();
  const WindowState before = state();
  // Bare key clicks add to the text without pressing calculate: 0.3 becomes 0.35 while the results
  // still belong to 0.3.
  QTest::keyClicks(widget(C::mass_ratio_box), "5");
  for (C c : {C::detached_button, C::semi_button, C::contact_button, C::calculate_stars,
              C::semi_side1_box, C::semi_star2_fills, C::semi_fill_label, C::semi_side1_down}) {
    EXPECT_FALSE(visible(c));
  }
  EXPECT_EQ(text(C::mass_ratio_box), "0.35");
  std::vector<std::string> expected = texts;
  // Entry 0 of the collected texts is the mass ratio box, the one text allowed to differ.
  expected[0] = "0.35";
  EXPECT_EQ(all_texts(), expected);
  EXPECT_EQ(plot(), image);
  EXPECT_EQ(state().mass_ratio, before.mass_ratio);
  EXPECT_EQ(state().points.omega_inner, before.points.omega_inner);
}

TEST_F(WindowTest, ANewPressClosesAnOpenPanelAndResetsTheSidePresets) {
  first_stage("0.3");
  click(C::detached_button);
  type(C::detached_side1_box, "0.1");
  type(C::detached_side2_box, "0.2");
  click(C::contact_button);
  type(C::fill_out_box, "0.5");
  click(C::calculate);
  EXPECT_FALSE(visible(C::fill_out_box));
  EXPECT_FALSE(visible(C::calculate_stars));
  EXPECT_TRUE(visible(C::detached_button));
  EXPECT_EQ(text(C::detached_side1_box), "0.490");
  EXPECT_EQ(text(C::detached_side2_box), "0.272");
  // Unlike the side presets, the fill-out text survives a new first stage.
  EXPECT_EQ(text(C::fill_out_box), "0.5");
}

TEST_F(WindowTest, CriticalSurfacesInThePlot) {
  EXPECT_EQ(count_pixels(plot(), white_pixel), plot().width() * plot().height());
  first_stage("0.3");
  const QImage& image = plot();
  // Points named for the rays at 0, 90 and 180 degrees, and the lone outer point.
  const double black_points[][2] = {
      {2810, 1000}, {3490, 1000}, {980, 1000},  {900, 1000}, {1500, 1460}, {1500, 540},
      {1500, 1500}, {1500, 500},  {2500, 1270}, {2500, 730}, {2500, 1310}, {2500, 690},
  };
  // Coordinates are plot units, 1000 to the distance between the star centres at x = 1500 and
  // 2500. Star 1's back radius of 0.515 thus ends near 1500 - 515 = 985, matched by the point at
  // 980.
  for (const auto& p : black_points) {
    EXPECT_EQ(plot_pixel(image, p[0], p[1]), black_pixel) << p[0] << "," << p[1];
  }
  // Star centres, the gap between the lobes' curves and the corners stay white.
  const double white_points[][2] = {{1500, 1000}, {2500, 1000}, {1500, 1480},
                                    {10, 10},     {3990, 1990}, {3200, 1000}};
  for (const auto& p : white_points) {
    EXPECT_EQ(plot_pixel(image, p[0], p[1]), white_pixel) << p[0] << "," << p[1];
  }
  const int black = count_pixels(image, black_pixel);
  EXPECT_GT(black, 500);
  // The two counts must cover the whole image, so a first stage draws in no third colour, blended
  // edges included.
  EXPECT_EQ(black + count_pixels(image, white_pixel), image.width() * image.height());
}

TEST_F(WindowTest, ANewPlotLeavesNoTraceOfTheLastOne) {
  first_stage("0.1");
  // Reference image from a window that has drawn nothing else; one pixel left over from the later
  // plots would break the final equality.
  const QImage fresh = plot();
  first_stage("0.3");
  click(C::semi_button);
  click(C::calculate_stars);  // red stars and captions on top
  first_stage("0.1");
  EXPECT_EQ(plot(), fresh);
}

TEST_F(WindowTest, MassRatiosOutsideTheDomainAreRefusedAndNothingIsLost) {
  first_stage("0.3");
  const std::vector<std::string> texts = all_texts();
  const QImage image = plot();
  const WindowState before = state();
  // Empty, non-numeric, zero, negative, decimal comma, and values just under the smallest accepted
  // 1E-11. The baseline is never renewed, so damage done by one refusal also shows in the
  // following rounds.
  for (const char* typed : {"", "abc", "0", "-0.5", "1E-12", "0,3", "9E-12"}) {
    SCOPED_TRACE(typed);
    first_stage(typed);
    EXPECT_EQ(text(C::mass_ratio_box), typed);
    std::vector<std::string> expected = texts;
    expected[0] = typed;
    EXPECT_EQ(all_texts(), expected);
    EXPECT_EQ(plot(), image);
    EXPECT_EQ(state().mass_ratio, before.mass_ratio);
    EXPECT_EQ(state().points.x_l1, before.points.x_l1);
    EXPECT_EQ(state().points.omega_outer, before.points.omega_outer);
    EXPECT_EQ(state().side2_limit, before.side2_limit);
    for (C b : {C::detached_button, C::semi_button, C::contact_button}) EXPECT_FALSE(visible(b));
    // The user is told why, at the box.
    EXPECT_NE(widget(C::mass_ratio_box)->toolTip().toStdString().find("1E-11"), std::string::npos);
    // The input box is among these texts, so a typed case containing "nan" or "inf" would fail
    // here by itself.
    for (const std::string& t : all_texts()) {
      EXPECT_EQ(t.find("nan"), std::string::npos);
      EXPECT_EQ(t.find("inf"), std::string::npos);
    }
  }
  // The smallest accepted mass ratio is computed, and the refusal's note goes away.
  first_stage("1E-11");
  // At this ratio both points lie about (1E-11 / 3)^(1/3) = 0.00015 from star 2's centre, so
  // 0.99985 and 1.00015 both read 1.000 at three decimals.
  EXPECT_EQ(text(C::l1_box), "1.000");
  EXPECT_EQ(text(C::l2_box), "1.000");
  EXPECT_TRUE(visible(C::detached_button));
  EXPECT_TRUE(widget(C::mass_ratio_box)->toolTip().isEmpty());
}

}  // namespace
}  // namespace lobeview::testing
