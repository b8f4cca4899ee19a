#include "geometry/roche.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "geometry/scans.h"
#include "text/number_text.h"

namespace lobeview {
namespace {

RocheModel model_for(double q) {
  RocheModel model;
  model.mass_ratio = q;
  return model;
}

TEST(Omega, ValuesAtKnownPoints) {
  struct Case {
    double q, x, y, z, expected;
  };
  const Case cases[] = {
      {1.0, 0.5, 0.0, 0.0, 3.75},         {0.3, 0.5, 0.0, 0.0, 2.6125},
      {0.3, -0.5, 0.0, 0.0, 2.5125},      {0.3, 2.0, 0.0, 0.0, 2.8},
      {0.3, 0.0, 0.5, 0.0, 2.4308281573}, {0.3, 0.0, 0.0, 0.5, 2.2683281573},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(omega(model_for(c.q), c.x, c.y, c.z), c.expected, 1e-10)
        << "q=" << c.q << " at (" << c.x << ", " << c.y << ", " << c.z << ")";
  }
}

TEST(Omega, SymmetricInYAndZ) {
  const RocheModel model = model_for(0.3);
  const double points[][3] = {{0.2, 0.3, 0.4}, {1.3, -0.25, 0.1}, {-0.7, 0.01, -0.9}};
  for (const auto& p : points) {
    const double at = omega(model, p[0], p[1], p[2]);
    EXPECT_EQ(omega(model, p[0], -p[1], p[2]), at);
    EXPECT_EQ(omega(model, p[0], p[1], -p[2]), at);
  }
}

TEST(Round3, HalvesGoUpAndOthersToNearest) {
  const double cases[][2] = {{0.0625, 0.063}, {0.4901, 0.49}, {1.4993, 1.499}, {0.6210, 0.621},
                             {0.9999, 1.0},   {0.0004, 0.0},  {1.0003, 1.0}};
  for (const auto& c : cases) EXPECT_EQ(round3(c[0]), c[1]) << c[0];
}

TEST(Model, FreshRecordIsAllZero) {
  const RocheModel model;
  const double fields[] = {model.mass_ratio,
                           model.x_l1,
                           model.x_l2,
                           model.omega_inner,
                           model.omega_outer,
                           model.back1,
                           model.side1,
                           model.pole1,
                           model.back2,
                           model.side2,
                           model.pole2,
                           model.fill_out,
                           model.surface_potential1,
                           model.surface_potential2,
                           model.side1_max,
                           model.side2_max};
  for (double f : fields) EXPECT_EQ(f, 0.0);
  EXPECT_EQ(model.config_mode, ConfigMode::Detached);
}

// Stop indices are counted from each march's start; 0 where only the rounded figures are known.
struct CriticalCase {
  double q;
  double x_l1, omega_inner;
  int inner_stop;
  double x_l2, omega_outer;
  int outer_stop;
};

TEST(CriticalPoints, PublishedFigures) {
  const CriticalCase cases[] = {
      {0.3, 0.621, 2.4662291642, 6210, 1.499, 2.2791643664, 4993},
      {0.999, 0.5, 3.7483748199, 5002, 1.698, 3.2056204040, 6983},
      {0.1, 0.718, 1.9591039614, 7176, 1.347, 1.8937998854, 3471},
      {1e-11, 1.0, 0.0, 9999, 1.0, 0.0, 3},
  };
  for (const CriticalCase& c : cases) {
    SCOPED_TRACE(c.q);
    RocheModel model = model_for(c.q);
    critical_points(model);
    EXPECT_EQ(model.x_l1, c.x_l1);
    EXPECT_EQ(model.x_l2, c.x_l2);
    if (c.omega_inner != 0.0) {
      EXPECT_NEAR(model.omega_inner, c.omega_inner, 1e-10);
      EXPECT_NEAR(model.omega_outer, c.omega_outer, 1e-10);
    }
    // The potential comes from the sample before the stop, bit for bit.
    EXPECT_EQ(model.omega_inner, omega(model, (c.inner_stop - 1) / 10000.0, 0.0, 0.0));
    EXPECT_EQ(model.omega_outer, omega(model, (c.outer_stop - 1) / 10000.0 + 1.0, 0.0, 0.0));
    EXPECT_LT(model.omega_outer, model.omega_inner);
  }
}

TEST(CriticalPoints, TinyMassRatioPotentialsAgreeToFiveDecimals) {
  RocheModel model = model_for(1e-6);
  critical_points(model);
  EXPECT_EQ(model.x_l1, 0.993);
  EXPECT_EQ(model.x_l2, 1.007);
  EXPECT_EQ(format_number(model.omega_inner, 5), "1.50022");
  EXPECT_EQ(format_number(model.omega_outer, 5), "1.50022");
  EXPECT_LT(model.omega_outer, model.omega_inner);
}

TEST(CriticalPoints, InvariantsOverTheDomainAndRepeatable) {
  for (double q : {1e-11, 1e-9, 1e-4, 0.01, 0.05, 0.2, 0.5, 0.75, 0.9, 0.999}) {
    SCOPED_TRACE(q);
    RocheModel model = model_for(q);
    critical_points(model);
    EXPECT_GE(model.x_l1, 0.5);
    EXPECT_LE(model.x_l1, 1.0);
    EXPECT_GE(model.x_l2, 1.0);
    EXPECT_LE(model.x_l2, 1.698);
    EXPECT_LT(model.omega_outer, model.omega_inner);
    RocheModel again = model;
    critical_points(again);
    EXPECT_EQ(again.omega_inner, model.omega_inner);
    EXPECT_EQ(again.x_l2, model.x_l2);
  }
}

TEST(CriticalPoints, RefusesMassRatiosOutsideTheDomain) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (double q : {0.0, -0.5, 5e-12, std::nextafter(1e-11, 0.0), 1.0, 1.5, nan}) {
    SCOPED_TRACE(q);
    EXPECT_FALSE(in_mass_ratio_domain(q));
    RocheModel model = model_for(q);
    model.x_l1 = 7.0;
    model.omega_inner = 8.0;
    model.x_l2 = 9.0;
    model.omega_outer = 10.0;
    // Counts evaluations at star 2's centre through the same marches the program runs.
    int at_centre = 0;
    critical_points_with(model, [&](double x, double y, double z) {
      if (x == 1.0 && y == 0.0 && z == 0.0) ++at_centre;
      return omega(model, x, y, z);
    });
    EXPECT_EQ(at_centre, 0);
    critical_points(model);
    EXPECT_EQ(model.x_l1, 7.0);
    EXPECT_EQ(model.omega_inner, 8.0);
    EXPECT_EQ(model.x_l2, 9.0);
    EXPECT_EQ(model.omega_outer, 10.0);
  }
  EXPECT_TRUE(in_mass_ratio_domain(1e-11));
  EXPECT_TRUE(in_mass_ratio_domain(0.999));
}

// A model after the first stage's critical points, ready for the star measurements.
RocheModel after_critical_points(double q) {
  RocheModel model = model_for(q);
  critical_points(model);
  return model;
}

std::string extents(const RocheModel& m) {
  std::string text;
  for (double e : {m.back1, m.side1, m.pole1, m.back2, m.side2, m.pole2}) {
    text += format_number(e, 3) + " ";
  }
  return text;
}

TEST(Contact, FillOutZeroMeasuresTheRocheLobes) {
  RocheModel model = after_critical_points(0.3);
  contact(model);
  EXPECT_EQ(extents(model), "0.515 0.490 0.456 0.305 0.272 0.261 ");
  EXPECT_LE(model.surface_potential1, model.omega_inner);
  EXPECT_LE(model.surface_potential2, model.omega_inner);
  EXPECT_EQ(model.surface_potential1, omega(model, -model.back1, 0.0, 0.0));
}

TEST(Contact, FillOutOneReachesTheOuterSurface) {
  RocheModel model = after_critical_points(0.3);
  model.fill_out = 1.0;
  contact(model);
  // Star 2's back stops on the very sample that gave omega_outer, one step short of L2's stop.
  EXPECT_EQ(model.surface_potential2, model.omega_outer);
  EXPECT_NEAR(model.back2, 0.4992, 1e-12);
  EXPECT_EQ(model.fill_out, 1.0);
}

TEST(Contact, FillOutTwoRunsStarTwosBackToTheEnd) {
  RocheModel model = after_critical_points(0.3);
  model.fill_out = 2.0;
  contact(model);
  EXPECT_EQ(model.back2, 1.0);
  EXPECT_EQ(model.surface_potential2, omega(model, 2.0, 0.0, 0.0));
  EXPECT_EQ(format_number(model.back2, 3), "1.000");
}

TEST(Contact, NegativeFillOutShrinksBothStars) {
  RocheModel lobes = after_critical_points(0.3);
  contact(lobes);
  RocheModel smaller = lobes;
  smaller.fill_out = -0.5;
  contact(smaller);
  RocheModel smallest = lobes;
  smallest.fill_out = -1.0;
  contact(smallest);
  for (auto field : {&RocheModel::back1, &RocheModel::side1, &RocheModel::pole1, &RocheModel::back2,
                     &RocheModel::side2, &RocheModel::pole2}) {
    EXPECT_LT(smaller.*field, lobes.*field);
    EXPECT_LT(smallest.*field, smaller.*field);
  }
}

TEST(Detached, SideRadiusOnTheSampleGridComesBackExactly) {
  const RocheModel base = after_critical_points(0.3);
  const double sides[][2] = {{0.3, 0.272}, {0.2, 0.1}, {0.1234, 0.0001}, {0.49, 0.2}};
  for (const auto& s : sides) {
    SCOPED_TRACE(s[0]);
    RocheModel model = base;
    model.surface_potential1 = omega(model, 0.0, -s[0], 0.0);
    model.surface_potential2 = omega(model, 1.0, -s[1], 0.0);
    detached(model);
    EXPECT_EQ(model.side1, s[0]);
    EXPECT_EQ(model.side2, s[1]);
    EXPECT_EQ(model.surface_potential1, omega(model, 0.0, -s[0], 0.0));
  }
}

TEST(Detached, LobePotentialGivesTheLobeAndTinyRadiusGivesOneSample) {
  RocheModel lobes = after_critical_points(0.3);
  contact(lobes);
  RocheModel model = lobes;
  model.surface_potential1 = omega(model, 0.0, -0.00005, 0.0);
  model.surface_potential2 = model.omega_inner;
  detached(model);
  EXPECT_EQ(model.back1, 0.0001);
  EXPECT_EQ(model.side1, 0.0001);
  EXPECT_EQ(model.pole1, 0.0001);
  EXPECT_EQ(model.back2, lobes.back2);
  EXPECT_EQ(model.side2, lobes.side2);
  EXPECT_EQ(model.pole2, lobes.pole2);
}

TEST(AxisScan, NeverEvaluatesAStarCentre) {
  const RocheModel model = after_critical_points(0.3);
  for (Axis axis : {Axis::Back1, Axis::Side1, Axis::Pole1, Axis::Back2, Axis::Side2, Axis::Pole2}) {
    for (double target : {-1e300, 1e300, model.omega_inner}) {
      axis_scan(
          [&](double x, double y, double z) {
            EXPECT_FALSE((x == 0.0 || x == 1.0) && y == 0.0 && z == 0.0);
            return omega(model, x, y, z);
          },
          axis, target);
    }
  }
}

}  // namespace
}  // namespace lobeview
