#include <QTest>
#include <cmath>

#include "geometry/roche.h"
#include "tests/window_fixture.h"

namespace lobeview::testing {
namespace {

using C = Control;

constexpr QRgb black_pixel = 0x000000;
constexpr QRgb white_pixel = 0xFFFFFF;

struct FirstStageCase {
  const char* typed;
  const char* text1_after;
  double mass_ratio;
  const char* results[4];  // L1, omega inner, L2, omega outer
};

TEST_F(WindowTest, FirstStageFillsTheResultBoxes) {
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
    EXPECT_EQ(text(C::Text1), c.text1_after);
    EXPECT_EQ(model().mass_ratio, c.mass_ratio);
    EXPECT_EQ(text(C::Text2), c.results[0]);
    EXPECT_EQ(text(C::Text3), c.results[1]);
    EXPECT_EQ(text(C::Text4), c.results[2]);
    EXPECT_EQ(text(C::Text5), c.results[3]);
    // The side presets are the lobe side radii, in both panels.
    EXPECT_EQ(text(C::Text12), text(C::Text7));
    EXPECT_EQ(text(C::Text14), text(C::Text7));
    EXPECT_EQ(text(C::Text13), text(C::Text10));
    EXPECT_EQ(text(C::Text15), text(C::Text10));
    // A clamped press ends like any other: the configuration buttons are offered.
    for (C b : {C::Command2, C::Command3, C::Command4}) EXPECT_TRUE(visible(b));
    for (C p : {C::Text12, C::Text14, C::Text16, C::Option1, C::Command5}) {
      EXPECT_FALSE(visible(p));
    }
  }
}

TEST_F(WindowTest, FirstStageMeasuresTheLobesAndSetsTheLimits) {
  first_stage("0.3");
  const std::vector<std::string> extents = {text(C::Text6), text(C::Text7),  text(C::Text8),
                                            text(C::Text9), text(C::Text10), text(C::Text11)};
  EXPECT_EQ(extents,
            (std::vector<std::string>{"0.515", "0.490", "0.456", "0.305", "0.272", "0.261"}));
  EXPECT_EQ(model().side1_max, 0.49);
  EXPECT_EQ(model().side2_max, 0.272);
  EXPECT_EQ(text(C::Text12), "0.490");
  EXPECT_EQ(text(C::Text13), "0.272");
  EXPECT_EQ(model().fill_out, 0.0);
  // Pressing again with the same text gives the same window.
  const std::vector<std::string> texts = all_texts();
  const std::vector<bool> shown = all_visible();
  const QImage image = plot();
  click(C::Command1);
  EXPECT_EQ(all_texts(), texts);
  EXPECT_EQ(all_visible(), shown);
  EXPECT_EQ(plot(), image);
}

TEST_F(WindowTest, TypingIntoTheMassRatioClosesTheSecondStageOnly) {
  first_stage("0.3");
  click(C::Command3);
  ASSERT_TRUE(visible(C::Command5));
  const std::vector<std::string> texts = all_texts();
  const QImage image = plot();
  const RocheModel before = model();
  QTest::keyClicks(widget(C::Text1), "5");
  for (C c : {C::Command2, C::Command3, C::Command4, C::Command5, C::Text14, C::Option2, C::Label14,
              C::Command10}) {
    EXPECT_FALSE(visible(c));
  }
  EXPECT_EQ(text(C::Text1), "0.35");
  std::vector<std::string> expected = texts;
  expected[0] = "0.35";
  EXPECT_EQ(all_texts(), expected);
  EXPECT_EQ(plot(), image);
  EXPECT_EQ(model().mass_ratio, before.mass_ratio);
  EXPECT_EQ(model().omega_inner, before.omega_inner);
}

TEST_F(WindowTest, ANewPressClosesAnOpenPanelAndResetsTheSidePresets) {
  first_stage("0.3");
  click(C::Command2);
  type(C::Text12, "0.1");
  type(C::Text13, "0.2");
  click(C::Command4);
  type(C::Text16, "0.5");
  click(C::Command1);
  EXPECT_FALSE(visible(C::Text16));
  EXPECT_FALSE(visible(C::Command5));
  EXPECT_TRUE(visible(C::Command2));
  EXPECT_EQ(text(C::Text12), "0.490");
  EXPECT_EQ(text(C::Text13), "0.272");
  EXPECT_EQ(text(C::Text16), "0.5");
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
  EXPECT_EQ(black + count_pixels(image, white_pixel), image.width() * image.height());
}

TEST_F(WindowTest, ANewPlotLeavesNoTraceOfTheLastOne) {
  first_stage("0.1");
  const QImage fresh = plot();
  first_stage("0.3");
  click(C::Command3);
  click(C::Command5);  // red stars and captions on top
  first_stage("0.1");
  EXPECT_EQ(plot(), fresh);
}

TEST_F(WindowTest, MassRatiosOutsideTheDomainAreRefusedAndNothingIsLost) {
  first_stage("0.3");
  const std::vector<std::string> texts = all_texts();
  const QImage image = plot();
  const RocheModel before = model();
  for (const char* typed : {"", "abc", "0", "-0.5", "1E-12", "0,3", "9E-12"}) {
    SCOPED_TRACE(typed);
    first_stage(typed);
    EXPECT_EQ(text(C::Text1), typed);
    std::vector<std::string> expected = texts;
    expected[0] = typed;
    EXPECT_EQ(all_texts(), expected);
    EXPECT_EQ(plot(), image);
    EXPECT_EQ(model().mass_ratio, before.mass_ratio);
    EXPECT_EQ(model().x_l1, before.x_l1);
    EXPECT_EQ(model().omega_outer, before.omega_outer);
    EXPECT_EQ(model().side2_max, before.side2_max);
    for (C b : {C::Command2, C::Command3, C::Command4}) EXPECT_FALSE(visible(b));
    // The user is told why, at the box.
    EXPECT_NE(widget(C::Text1)->toolTip().toStdString().find("1E-11"), std::string::npos);
    for (const std::string& t : all_texts()) {
      EXPECT_EQ(t.find("nan"), std::string::npos);
      EXPECT_EQ(t.find("inf"), std::string::npos);
    }
  }
  // The smallest accepted mass ratio is computed, and the refusal's note goes away.
  first_stage("1E-11");
  EXPECT_EQ(text(C::Text2), "1.000");
  EXPECT_EQ(text(C::Text4), "1.000");
  EXPECT_TRUE(visible(C::Command2));
  EXPECT_TRUE(widget(C::Text1)->toolTip().isEmpty());
}

}  // namespace
}  // namespace lobeview::testing
