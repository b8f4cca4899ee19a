#include <QTest>
#include <functional>

#include "geometry/roche.h"
#include "tests/window_fixture.h"

namespace lobeview::testing {
namespace {

using C = Control;

constexpr QRgb black_pixel = 0x000000;
constexpr QRgb red_pixel = 0xFF0000;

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
        click(C::Command2);
        break;
      case Panel::SemiDetached:
        click(C::Command3);
        break;
      case Panel::SemiStar1Fills:
        click(C::Command3);
        click(C::Option1);
        break;
      case Panel::Contact:
        click(C::Command4);
        break;
    }
  }

  std::vector<std::string> extents() {
    return {text(C::Text6), text(C::Text7),  text(C::Text8),
            text(C::Text9), text(C::Text10), text(C::Text11)};
  }
};

const std::vector<std::string> lobes_at_point_three = {"0.515", "0.490", "0.456",
                                                       "0.305", "0.272", "0.261"};

TEST_F(SecondStageTest, SemiDetachedRequestFromEndToEnd) {
  open(Panel::SemiDetached);
  EXPECT_EQ(text(C::Text14), "0.490");
  EXPECT_EQ(text(C::Text15), "0.272");
  EXPECT_TRUE(enabled(C::Text14));
  EXPECT_FALSE(enabled(C::Text15));
  EXPECT_TRUE(selected(C::Option2));
  EXPECT_EQ(focus(), widget(C::Text14));
  QTest::keyClick(widget(C::Text14), Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(widget(C::Text14), "0.3");
  click(C::Command5);

  EXPECT_EQ(text(C::Text14), "0.3");
  const std::vector<std::string> measured = extents();
  EXPECT_EQ(measured[1], "0.300");
  // Star 2 fills its lobe: its three extents are those of the first stage.
  for (int i = 3; i < 6; ++i) EXPECT_EQ(measured[i], lobes_at_point_three[i]);
  EXPECT_EQ(model().side1, 0.3);
  RocheModel q;
  q.mass_ratio = 0.3;
  EXPECT_EQ(model().surface_potential1, omega(q, 0.0, -0.3, 0.0));
  EXPECT_EQ(model().surface_potential2, model().omega_inner);
  EXPECT_TRUE(visible(C::Command5));  // the panel stays open for another try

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
  for (int y = 0; y < image.height() / 8; ++y) {
    for (int x = 0; x < image.width() / 3; ++x) dark += qGray(image.pixel(x, y)) < 128;
  }
  EXPECT_GT(dark, 100);
}

TEST_F(SecondStageTest, VisibilityOfThePanels) {
  const std::vector<std::vector<C>> groups = {
      {C::Command2, C::Command3, C::Command4},
      {C::Label11, C::Label12, C::Label13, C::Text12, C::Text13},
      {C::Command6, C::Command7, C::Command8, C::Command9},
      {C::Label14, C::Label15, C::Label16, C::Label17},
      {C::Option1, C::Option2, C::Text14, C::Text15},
      {C::Command10, C::Command11},
      {C::Command12, C::Command13},
      {C::Label18, C::Text16, C::Command14, C::Command15},
      {C::Command5},
  };
  struct Column {
    const char* name;
    std::function<void()> reach;
    const char* shown;  // one digit per group
    int config_mode;    // -1 where it is not set
  };
  const std::vector<Column> columns = {
      {"start", [] {}, "000000000", 0},
      {"first stage", [&] { first_stage("0.3"); }, "100000000", 0},
      {"detached", [&] { click(C::Command2); }, "111000001", 0},
      {"semi detach", [&] { click(C::Command3); }, "100111001", 1},
      {"then Option1", [&] { click(C::Option1); }, "100110101", 1},
      {"then Option2", [&] { click(C::Option2); }, "100111001", 1},
      {"contact", [&] { click(C::Command4); }, "100000011", 2},
      {"contact again", [&] { click(C::Command4); }, "100000011", 2},
      {"detached from contact", [&] { click(C::Command2); }, "111000001", 0},
      {"mass ratio changed", [&] { QTest::keyClicks(widget(C::Text1), "1"); }, "000000000", 0},
      {"first stage again", [&] { click(C::Command1); }, "100000000", 0},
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
    for (C always : {C::Text1, C::Command1, C::Command16, C::Command17, C::Picture1, C::Text2,
                     C::Text11, C::Label10}) {
      EXPECT_TRUE(visible(always));
    }
    EXPECT_EQ(static_cast<int>(model().config_mode), column.config_mode);
  }
}

TEST_F(SecondStageTest, OptionButtonsSwapTheEditableSide) {
  open(Panel::SemiDetached);
  click(C::Option1);
  EXPECT_TRUE(selected(C::Option1));
  EXPECT_FALSE(selected(C::Option2));
  EXPECT_EQ(text(C::Text14), "0.490");
  EXPECT_FALSE(enabled(C::Text14));
  EXPECT_TRUE(enabled(C::Text15));
  EXPECT_EQ(text(C::Text15), "0.272");
  EXPECT_EQ(focus(), widget(C::Text15));

  type(C::Text15, "0.2");
  click(C::Option2);
  EXPECT_EQ(text(C::Text15), "0.272");
  EXPECT_EQ(text(C::Text14), "0.490");
  EXPECT_EQ(focus(), widget(C::Text14));
  EXPECT_TRUE(visible(C::Command10));
  EXPECT_FALSE(visible(C::Command12));

  // The keyboard selects too: arrow keys move the selection within the pair.
  widget(C::Option2)->setFocus();
  QTest::keyClick(widget(C::Option2), Qt::Key_Up);
  EXPECT_TRUE(selected(C::Option1));
  EXPECT_FALSE(enabled(C::Text14));
  EXPECT_EQ(focus(), widget(C::Text15));

  // "semi detach" puts star 2 back as the lobe-filling star and both sides to the limits.
  click(C::Command2);
  click(C::Command3);
  EXPECT_TRUE(selected(C::Option2));
  EXPECT_FALSE(enabled(C::Text15));
  EXPECT_EQ(text(C::Text14), "0.490");
  type(C::Text14, "0.3");
  click(C::Command3);
  EXPECT_EQ(text(C::Text14), "0.490");
}

TEST_F(SecondStageTest, DetachedAndContactKeepWhatWasTyped) {
  open(Panel::Detached);
  type(C::Text12, "0.25");
  type(C::Text13, "0.15");
  click(C::Command4);
  type(C::Text16, "0.4");
  click(C::Command2);
  EXPECT_EQ(text(C::Text12), "0.25");
  EXPECT_EQ(text(C::Text13), "0.15");
  EXPECT_EQ(focus(), widget(C::Text12));
  click(C::Command4);
  EXPECT_EQ(text(C::Text16), "0.4");
  EXPECT_EQ(focus(), widget(C::Text16));
}

struct CalculationCase {
  const char* name;
  Panel panel;
  std::vector<std::pair<C, const char*>> typed;
  std::vector<std::pair<C, const char*>> boxes_after;
  std::vector<std::string> extents;  // empty: not checked
};

TEST_F(SecondStageTest, SecondCalculationHoldsInputsUnderTheirLimits) {
  const std::vector<CalculationCase> cases = {
      {"side above limit",
       Panel::Detached,
       {{C::Text12, "0.6"}, {C::Text13, "0.2"}},
       {{C::Text12, "0.490"}, {C::Text13, "0.2"}},
       {"", "0.490", "", "", "0.200", ""}},
      {"sides equal to limits",
       Panel::Detached,
       {{C::Text12, "0.49"}, {C::Text13, "0.272"}},
       {{C::Text12, "0.49"}, {C::Text13, "0.272"}},
       {"", "0.490", "", "", "0.272", ""}},
      {"negative side within limit",
       Panel::Detached,
       {{C::Text12, "-0.2"}, {C::Text13, "0.1"}},
       {{C::Text12, "-0.2"}},
       {"", "0.200", "", "", "0.100", ""}},
      {"negative side beyond limit",
       Panel::Detached,
       {{C::Text12, "-0.6"}, {C::Text13, "-9"}},
       {{C::Text12, "0.490"}, {C::Text13, "0.272"}},
       {"", "0.490", "", "", "0.272", ""}},
      {"huge side", Panel::Detached, {{C::Text12, "1E999"}}, {{C::Text12, "0.490"}}, {}},
      {"star 1 fills its lobe",
       Panel::SemiStar1Fills,
       {{C::Text15, "0.2"}},
       {{C::Text15, "0.2"}},
       {"0.515", "0.490", "0.456", "", "0.200", ""}},
      {"semi side above limit",
       Panel::SemiDetached,
       {{C::Text14, "0.5"}},
       {{C::Text14, "0.490"}},
       lobes_at_point_three},
      {"fill-out above one", Panel::Contact, {{C::Text16, "1.5"}}, {{C::Text16, "1.0"}}, {}},
      {"fill-out of one", Panel::Contact, {{C::Text16, "1"}}, {{C::Text16, "1"}}, {}},
      {"fill-out zero", Panel::Contact, {{C::Text16, "0"}}, {}, lobes_at_point_three},
      {"fill-out empty",
       Panel::Contact,
       {{C::Text16, ""}},
       {{C::Text16, ""}},
       lobes_at_point_three},
      {"fill-out a word", Panel::Contact, {{C::Text16, "abc"}}, {}, lobes_at_point_three},
  };
  for (const CalculationCase& c : cases) {
    SCOPED_TRACE(c.name);
    open(c.panel);
    for (const auto& [box, keys] : c.typed) type(box, keys);
    click(C::Command5);
    for (const auto& [box, expected] : c.boxes_after) EXPECT_EQ(text(box), expected);
    for (std::size_t i = 0; i < c.extents.size(); ++i) {
      if (!c.extents[i].empty()) {
        EXPECT_EQ(extents()[i], c.extents[i]) << i;
      }
    }
    EXPECT_TRUE(visible(C::Command5));
  }
}

TEST_F(SecondStageTest, FillOutMovesTheCommonSurface) {
  open(Panel::Contact);
  type(C::Text16, "1.5");
  click(C::Command5);
  EXPECT_EQ(model().fill_out, 1.0);
  EXPECT_EQ(model().surface_potential2, model().omega_outer);
  const std::vector<std::string> full = extents();
  type(C::Text16, "-0.5");
  click(C::Command5);
  const std::vector<std::string> shrunk = extents();
  for (int i = 0; i < 6; ++i) {
    EXPECT_LT(std::stod(shrunk[i]), std::stod(lobes_at_point_three[i]));
    EXPECT_GT(std::stod(full[i]), std::stod(lobes_at_point_three[i]));
  }
}

struct StepperCase {
  Panel panel;
  C box;
  const char* start;
  std::vector<C> presses;
  const char* expected;
};

TEST_F(SecondStageTest, SteppersHoldTheirLimits) {
  const std::vector<StepperCase> cases = {
      {Panel::Detached, C::Text12, "0.490", {C::Command6}, "0.489"},
      {Panel::Detached, C::Text12, "0.490", {C::Command7}, "0.490"},
      {Panel::Detached, C::Text12, "0.001", {C::Command6}, "0.001"},
      {Panel::Detached, C::Text12, "0.0015", {C::Command6}, "0.001"},
      {Panel::Detached, C::Text12, "0.002", {C::Command6}, "0.001"},
      {Panel::Detached, C::Text12, "0.4567", {C::Command6}, "0.456"},
      {Panel::Detached, C::Text12, "0.4567", {C::Command6, C::Command6}, "0.455"},
      {Panel::Detached, C::Text12, "", {C::Command6}, "0.001"},
      {Panel::Detached, C::Text12, "", {C::Command7}, "0.001"},
      {Panel::Detached, C::Text12, "abc", {C::Command7}, "0.001"},
      {Panel::Detached, C::Text12, "-0.5", {C::Command7}, "-0.499"},
      {Panel::Detached, C::Text12, "-0.5", {C::Command6}, "0.001"},
      {Panel::Detached, C::Text13, "0.272", {C::Command9}, "0.272"},
      {Panel::Detached, C::Text13, "0.27", {C::Command9, C::Command9, C::Command9}, "0.272"},
      {Panel::Detached, C::Text13, "0.1", {C::Command8}, "0.099"},
      {Panel::SemiDetached, C::Text14, "0.3", {C::Command10}, "0.299"},
      {Panel::SemiDetached, C::Text14, "0.3", {C::Command11}, "0.301"},
      {Panel::SemiStar1Fills, C::Text15, "0.2", {C::Command12}, "0.199"},
      {Panel::SemiStar1Fills, C::Text15, "0.3", {C::Command13}, "0.272"},
      {Panel::Contact, C::Text16, "0.0", {C::Command15}, "0.01"},
      {Panel::Contact, C::Text16, "0.0", {C::Command14}, "0.00"},
      {Panel::Contact, C::Text16, "1.00", {C::Command15}, "1.00"},
      {Panel::Contact, C::Text16, "0.999", {C::Command15}, "1.00"},
      {Panel::Contact, C::Text16, "0.005", {C::Command14}, "0.00"},
      {Panel::None, C::Text1, "0.3", {C::Command17}, "0.31"},
      {Panel::None, C::Text1, "0.3", {C::Command16}, "0.29"},
      {Panel::None, C::Text1, "0.01", {C::Command16}, "0.01"},
      {Panel::None, C::Text1, "", {C::Command16}, "0.01"},
      {Panel::None, C::Text1, "", {C::Command17}, "0.01"},
      {Panel::None, C::Text1, "0.99", {C::Command17}, "1.00"},
      {Panel::None, C::Text1, "0.99", {C::Command17, C::Command17}, "1.00"},
      {Panel::None, C::Text1, "0.99", {C::Command17, C::Command16}, "0.99"},
      {Panel::None, C::Text1, "-0.5", {C::Command17}, "-0.49"},
      {Panel::None, C::Text1, "-0.5", {C::Command16}, "0.01"},
  };
  for (const StepperCase& c : cases) {
    SCOPED_TRACE(std::string(c.start) + " in box " + std::to_string(index_of(c.box)) +
                 " pressing " + std::to_string(index_of(c.presses.front())));
    open(c.panel);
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
  const double omega_inner = model().omega_inner;
  click(C::Command17);
  EXPECT_EQ(model().mass_ratio, 0.999);
  EXPECT_EQ(text(C::Text1), "1.00");
  EXPECT_EQ(model().omega_inner, omega_inner);  // the critical points wait for "Calculation"
  for (C c : {C::Command2, C::Command5, C::Text16}) EXPECT_FALSE(visible(c));
  click(C::Command1);
  EXPECT_EQ(text(C::Text1), "0.999");
  EXPECT_EQ(text(C::Text3), "3.74837");
  // A step that writes back the very same text still closes the second stage.
  open(Panel::Detached, "0.01");
  click(C::Command16);
  EXPECT_EQ(text(C::Text1), "0.01");
  for (C c : {C::Command2, C::Command5, C::Text12}) EXPECT_FALSE(visible(c));
}

// Side radii that would put the surface point on a star's centre are refused with nothing lost.
TEST_F(SecondStageTest, SideRadiusOnAStarCentreIsRefused) {
  struct Case {
    Panel panel;
    C box;
    const char* typed;
    const char* mass_ratio;
  };
  const Case cases[] = {
      {Panel::Detached, C::Text12, "0", "0.3"},
      {Panel::Detached, C::Text12, "", "0.3"},
      {Panel::Detached, C::Text13, "abc", "0.3"},
      {Panel::Detached, C::Text13, "-0", "0.3"},
      {Panel::Detached, C::Text12, "1E-200", "0.3"},
      {Panel::SemiDetached, C::Text14, "0", "0.3"},
      {Panel::SemiStar1Fills, C::Text15, "0.000", "0.3"},
      // At this mass ratio star 2's lobe limit itself rounds to 0: any side is held at 0.
      {Panel::Detached, C::Text13, "0.3", "1E-11"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.typed) + " at " + c.mass_ratio);
    open(c.panel, c.mass_ratio);
    type(c.box, c.typed);
    const std::vector<std::string> texts = all_texts();
    const QImage image = plot();
    const RocheModel before = model();
    click(C::Command5);
    EXPECT_EQ(all_texts(), texts);
    EXPECT_EQ(plot(), image);
    EXPECT_EQ(model().surface_potential1, before.surface_potential1);
    EXPECT_EQ(model().surface_potential2, before.surface_potential2);
    EXPECT_EQ(model().side1, before.side1);
    EXPECT_FALSE(widget(c.box)->toolTip().isEmpty());
    EXPECT_TRUE(visible(C::Command5));
  }
}

TEST_F(SecondStageTest, TinyMassRatioStillMeasuresWhatItCan) {
  open(Panel::SemiDetached, "1E-11");
  EXPECT_EQ(model().side2_max, 0.0);
  EXPECT_EQ(text(C::Text15), "0.000");
  click(C::Command5);  // star 2 fills its lobe, so its zero side is not used
  EXPECT_EQ(model().surface_potential2, model().omega_inner);
  for (const std::string& t : all_texts()) {
    EXPECT_EQ(t.find("nan"), std::string::npos);
    EXPECT_EQ(t.find("inf"), std::string::npos);
  }
  // A side radius of 0.00005 gives one sample on every axis.
  open(Panel::Detached);
  type(C::Text12, "0.00005");
  click(C::Command5);
  EXPECT_EQ(model().back1, 0.0001);
  EXPECT_EQ(extents()[0], "0.000");
  EXPECT_TRUE(widget(C::Text12)->toolTip().isEmpty());
}

}  // namespace
}  // namespace lobeview::testing
