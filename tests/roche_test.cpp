/*
 * Checks the numerical core from the bottom up: the potential at single points, rounding to three
 * decimals, the two critical points of a mass ratio, and the six star radii found for a target
 * potential. Lengths are in units of the distance between the stars, with star 1 at x = 0 and star
 * 2 at x = 1, and the marches advance in steps of 0.0001. Many results are compared exactly,
 * because a radius or potential must come from one particular sample and not merely lie close to
 * it.
 */
#include "geometry/roche.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "geometry/scans.h"
#include "text/number_text.h"

namespace lobeview {
namespace {

TEST(Omega, ValuesAtKnownPoints) {
  struct Case {
    double q, x, y, z, expected;
  };
  // Worked for q = 0.3 at x = 0.5: 1/0.5 + 0.3 * (1/0.5 - 0.5) + 0.65 * 0.25 = 2 + 0.45 + 0.1625 =
  // 2.6125. The last two rows differ by 0.65 * 0.25 = 0.1625, because the rotation term counts y
  // but not z.
  const Case cases[] = {
      {1.0, 0.5, 0.0, 0.0, 3.75},         {0.3, 0.5, 0.0, 0.0, 2.6125},
      {0.3, -0.5, 0.0, 0.0, 2.5125},      {0.3, 2.0, 0.0, 0.0, 2.8},
      {0.3, 0.0, 0.5, 0.0, 2.4308281573}, {0.3, 0.0, 0.0, 0.5, 2.2683281573},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(roche_potential(c.q, c.x, c.y, c.z), c.expected, 1e-10)
        << "q=" << c.q << " at (" << c.x << ", " << c.y << ", " << c.z << ")";
  }
}

TEST(Omega, SymmetricInYAndZ) {
  const double points[][3] = {{0.2, 0.3, 0.4}, {1.3, -0.25, 0.1}, {-0.7, 0.01, -0.9}};
  for (const auto& p : points) {
    const double at = roche_potential(0.3, p[0], p[1], p[2]);
    EXPECT_EQ(roche_potential(0.3, p[0], -p[1], p[2]), at);
    EXPECT_EQ(roche_potential(0.3, p[0], p[1], -p[2]), at);
  }
}

TEST(Round3, HalvesGoUpAndOthersToNearest) {
  // 0.0625 is 1/16, which binary holds exactly, so it is a true tie and shows that halves go up.
  const double cases[][2] = {{0.0625, 0.063}, {0.4901, 0.49}, {1.4993, 1.499}, {0.6210, 0.621},
                             {0.9999, 1.0},   {0.0004, 0.0},  {1.0003, 1.0}};
  for (const auto& c : cases) EXPECT_EQ(round3(c[0]), c[1]) << c[0];
}

// Stop indices are counted from each march's start; 0 where only the rounded figures are known.
struct CriticalCase {
  double q;
  double x_l1, omega_inner;
  int inner_stop;
  double x_l2, omega_outer;
  int outer_stop;
};

// The critical points of a mass ratio inside the domain.
CriticalPoints points_of(double q) {
  const std::optional<CriticalPoints> points = critical_points(q);
  // A fatal assertion cannot be used in a function that returns a value, so a missing result is
  // reported here and zeroed points are handed back for the caller to go on with.
  EXPECT_TRUE(points.has_value()) << q;
  return points.value_or(CriticalPoints{});
}

TEST(CriticalPoints, PublishedFigures) {
  // For 0.3 the inner march stops at step 6210, x = 0.6210, given as 0.621, while its potential is
  // taken at step 6209. The outer march counts from x = 1, so step 4993 is x = 1.4993, given as
  // 1.499.
  const CriticalCase cases[] = {
      {0.3, 0.621, 2.4662291642, 6210, 1.499, 2.2791643664, 4993},
      {0.999, 0.5, 3.7483748199, 5002, 1.698, 3.2056204040, 6983},
      {0.1, 0.718, 1.9591039614, 7176, 1.347, 1.8937998854, 3471},
      {1e-11, 1.0, 0.0, 9999, 1.0, 0.0, 3},
  };
  for (const CriticalCase& c : cases) {
    SCOPED_TRACE(c.q);
    const CriticalPoints p = points_of(c.q);
    EXPECT_EQ(p.x_l1, c.x_l1);
    EXPECT_EQ(p.x_l2, c.x_l2);
    // Zero marks a row without a reference potential. The exact comparison below still covers that
    // row.
    if (c.omega_inner != 0.0) {
      EXPECT_NEAR(p.omega_inner, c.omega_inner, 1e-10);
      EXPECT_NEAR(p.omega_outer, c.omega_outer, 1e-10);
    }
    // The potential comes from the sample before the stop, bit for bit.
    EXPECT_EQ(p.omega_inner, roche_potential(c.q, (c.inner_stop - 1) / 10000.0, 0.0, 0.0));
    EXPECT_EQ(p.omega_outer, roche_potential(c.q, (c.outer_stop - 1) / 10000.0 + 1.0, 0.0, 0.0));
    EXPECT_LT(p.omega_outer, p.omega_inner);
  }
}

TEST(CriticalPoints, TinyMassRatioPotentialsAgreeToFiveDecimals) {
  const CriticalPoints p = points_of(1e-6);
  EXPECT_EQ(p.x_l1, 0.993);
  EXPECT_EQ(p.x_l2, 1.007);
  EXPECT_EQ(format_number(p.omega_inner, 5), "1.50022");
  EXPECT_EQ(format_number(p.omega_outer, 5), "1.50022");
  EXPECT_LT(p.omega_outer, p.omega_inner);
}

TEST(CriticalPoints, InvariantsOverTheDomainAndRepeatable) {
  for (double q : {1e-11, 1e-9, 1e-4, 0.01, 0.05, 0.2, 0.5, 0.75, 0.9, 0.999}) {
    SCOPED_TRACE(q);
    const CriticalPoints p = points_of(q);
    EXPECT_GE(p.x_l1, 0.5);
    EXPECT_LE(p.x_l1, 1.0);
    EXPECT_GE(p.x_l2, 1.0);
    EXPECT_LE(p.x_l2, 1.698);
    EXPECT_LT(p.omega_outer, p.omega_inner);
    const CriticalPoints again = points_of(q);
    EXPECT_EQ(again.omega_inner, p.omega_inner);
    EXPECT_EQ(again.x_l2, p.x_l2);
  }
}

TEST(CriticalPoints, RefusesMassRatiosOutsideTheDomain) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The nextafter value is the closest double below 1e-11, so together with the acceptance of
  // 1e-11 itself it pins the lower bound as inclusive. NaN fails every ordered comparison and
  // needs its own case.
  for (double q : {0.0, -0.5, 5e-12, std::nextafter(1e-11, 0.0), 1.0, 1.5, nan}) {
    SCOPED_TRACE(q);
    EXPECT_FALSE(in_mass_ratio_domain(q));
    EXPECT_FALSE(critical_points(q).has_value());
  }
  EXPECT_TRUE(in_mass_ratio_domain(1e-11));
  EXPECT_TRUE(in_mass_ratio_domain(0.999));
}

TEST(CriticalPoints, MarchesNeverEvaluateStarTwosCentreInTheDomain) {
  // Counts evaluations at star 2's centre through the same marches the program runs.
  for (double q : {1e-11, 1e-6, 0.999}) {
    int at_centre = 0;
    // At the centre the distance to star 2 is zero and the potential has no finite value. For
    // 1e-11 the inner march stops at step 9999, one step short of it.
    critical_points_with([&](double x, double y, double z) {
      if (x == 1.0 && y == 0.0 && z == 0.0) ++at_centre;
      return roche_potential(q, x, y, z);
    });
    EXPECT_EQ(at_centre, 0) << q;
  }
}

std::string extents(const Extents& e) {
  std::string text;
  for (double v :
       {e.star1.back, e.star1.side, e.star1.pole, e.star2.back, e.star2.side, e.star2.pole}) {
    text += format_number(v, 3) + " ";
  }
  return text;
}

TEST(Contact, FillOutZeroMeasuresTheRocheLobes) {
  const CriticalPoints p = points_of(0.3);
  const ContactSurfaces lobes = contact(0.3, p, 0.0);
  EXPECT_EQ(extents(lobes.extents), "0.515 0.490 0.456 0.305 0.272 0.261 ");
  EXPECT_LE(lobes.surface_potential1, p.omega_inner);
  EXPECT_LE(lobes.surface_potential2, p.omega_inner);
  EXPECT_EQ(lobes.surface_potential1, roche_potential(0.3, -lobes.extents.star1.back, 0.0, 0.0));
}

TEST(Contact, FillOutOneReachesTheOuterSurface) {
  const CriticalPoints p = points_of(0.3);
  const ContactSurfaces outer = contact(0.3, p, 1.0);
  // Star 2's back stops on the very sample that gave omega_outer, one step short of L2's stop.
  EXPECT_EQ(outer.surface_potential2, p.omega_outer);
  // Sample 4992 of the outer march is x = 1.4992, which is 0.4992 from star 2's centre.
  EXPECT_NEAR(outer.extents.star2.back, 0.4992, 1e-12);
}

TEST(Contact, FillOutTwoRunsStarTwosBackToTheEnd) {
  const ContactSurfaces beyond = contact(0.3, points_of(0.3), 2.0);
  // The target now lies below the lowest potential behind star 2, so the march finds no crossing
  // and ends one full separation out, at x = 2.
  EXPECT_EQ(beyond.extents.star2.back, 1.0);
  EXPECT_EQ(beyond.surface_potential2, roche_potential(0.3, 2.0, 0.0, 0.0));
  EXPECT_EQ(format_number(beyond.extents.star2.back, 3), "1.000");
}

TEST(Contact, NegativeFillOutShrinksBothStars) {
  const CriticalPoints p = points_of(0.3);
  const Extents lobes = contact(0.3, p, 0.0).extents;
  const Extents smaller = contact(0.3, p, -0.5).extents;
  const Extents smallest = contact(0.3, p, -1.0).extents;
  for (auto star : {&Extents::star1, &Extents::star2}) {
    for (auto axis : {&StarExtents::back, &StarExtents::side, &StarExtents::pole}) {
      EXPECT_LT(smaller.*star.*axis, lobes.*star.*axis);
      EXPECT_LT(smallest.*star.*axis, smaller.*star.*axis);
    }
  }
}

TEST(Detached, SideRadiusOnTheSampleGridComesBackExactly) {
  const double sides[][2] = {{0.3, 0.272}, {0.2, 0.1}, {0.1234, 0.0001}, {0.49, 0.2}};
  for (const auto& s : sides) {
    SCOPED_TRACE(s[0]);
    // The target is the potential at the chosen side point, so the scan has to undo
    // roche_potential and land on the same double as the literal.
    const Extents e =
        detached(0.3, roche_potential(0.3, 0.0, -s[0], 0.0), roche_potential(0.3, 1.0, -s[1], 0.0));
    EXPECT_EQ(e.star1.side, s[0]);
    EXPECT_EQ(e.star2.side, s[1]);
  }
}

TEST(Detached, LobePotentialGivesTheLobeAndTinyRadiusGivesOneSample) {
  const CriticalPoints p = points_of(0.3);
  const Extents lobes = contact(0.3, p, 0.0).extents;
  // Half a step from the centre the potential is about 20000, against about 10000 at the first
  // sample, so each scan of star 1 is already past its target there and stops at 0.0001.
  const Extents e = detached(0.3, roche_potential(0.3, 0.0, -0.00005, 0.0), p.omega_inner);
  EXPECT_EQ(e.star1.back, 0.0001);
  EXPECT_EQ(e.star1.side, 0.0001);
  EXPECT_EQ(e.star1.pole, 0.0001);
  EXPECT_EQ(e.star2.back, lobes.star2.back);
  EXPECT_EQ(e.star2.side, lobes.star2.side);
  EXPECT_EQ(e.star2.pole, lobes.star2.pole);
}

TEST(AxisScan, NeverEvaluatesAStarCentre) {
  const CriticalPoints p = points_of(0.3);
  for (Axis axis : {Axis::Back1, Axis::Side1, Axis::Pole1, Axis::Back2, Axis::Side2, Axis::Pole2}) {
    // The first target is too low to be met, so the scan runs its full length; the second is met
    // at once; the third is an ordinary stop.
    for (double target : {-1e300, 1e300, p.omega_inner}) {
      axis_scan(
          [&](double x, double y, double z) {
            EXPECT_FALSE((x == 0.0 || x == 1.0) && y == 0.0 && z == 0.0);
            return roche_potential(0.3, x, y, z);
          },
          axis, target);
    }
  }
}

}  // namespace
}  // namespace lobeview
