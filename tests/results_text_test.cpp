/*
 * Checks the text that presents calculated results: named lines, their tab-separated and CSV
 * forms, the details for each control, and the reading of the mass ratio argument. Most tests fill
 * a ShownResults through lobes_at, turn it into a second stage where needed, format it with
 * result_lines and as_tab_lines, and read it back with parse_tab_lines. Grid figures are mostly
 * compared as strings, exact ones mostly as numbers against the exact geometry functions.
 * Second-stage surface potentials are set by hand, so the tests cover how they are shown, not how
 * they are calculated.
 */
#include "ui/results_text.h"

#include <gtest/gtest.h>

#include <charconv>
#include <clocale>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "geometry/exact.h"
#include "geometry/roche.h"
#include "text/number_text.h"

namespace lobeview {
namespace {

using Stage = ShownResults::Stage;

// The copied text read back as a spreadsheet or a script would: name -> value.
std::map<std::string, std::string> parse_tab_lines(const std::string& text) {
  std::map<std::string, std::string> values;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    // For a last line without a newline, end is npos and the count is larger than what remains;
    // substr then stops at the end of the text.
    const std::string line = text.substr(start, end - start);
    const std::size_t tab = line.find('\t');
    EXPECT_NE(tab, std::string::npos) << line;
    EXPECT_EQ(line.find('\t', tab + 1), std::string::npos) << line;
    // emplace refuses a name already in the map, so a repeated name fails here instead of hiding
    // one of its values.
    EXPECT_TRUE(values.emplace(line.substr(0, tab), line.substr(tab + 1)).second) << line;
    // npos + 1 would wrap to 0 and start reading the text from the beginning again.
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return values;
}

// from_chars ignores the locale, and the pointer check demands that it uses up the whole text, so
// "0,3" or a number followed by a unit fails.
double number(const std::string& text) {
  double v = 0.0;
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  EXPECT_TRUE(ec == std::errc() && ptr == text.data() + text.size()) << "not a number: " << text;
  return v;
}

// Twelve significant digits hold the exact value to half a unit of the twelfth.
void expect_exact(const std::map<std::string, std::string>& values, const std::string& name,
                  double expected) {
  SCOPED_TRACE(name);
  // Stops before at() would throw for a missing name. The assertion leaves only this helper, so
  // the caller goes on to its other checks.
  ASSERT_TRUE(values.count(name)) << "missing";
  // The bound is tightest when the leading digit is 1: half a unit of the twelfth digit of
  // 1.00000000000 is 5e-12, the whole allowance. For 0.62 the rounding is at most 5e-13 against an
  // allowance of about 3.1e-12.
  EXPECT_NEAR(number(values.at(name)), expected, 5e-12 * std::fabs(expected));
}

// A first stage at q as the window runs it.
ShownResults lobes_at(double q) {
  ShownResults shown;
  shown.stage = Stage::lobes;
  shown.mass_ratio = q;
  // Dereferenced without a check, so q must be a ratio for which critical_points gives a value.
  shown.points = *critical_points(q);
  // A fill-out of 0 gives the extents of the lobes themselves.
  shown.extents = contact(q, shown.points, 0.0).extents;
  return shown;
}

TEST(ResultsText, NothingToCopyBeforeTheFirstCalculation) {
  EXPECT_TRUE(result_lines(ShownResults{}).empty());
  // Controls may still be listed before a calculation, but their text must be empty.
  for (const ControlDetail& d : result_details(ShownResults{})) EXPECT_EQ(d.text, "");
}

TEST(ResultsText, FirstStageGivesTheBoxesDigitsThenTheExactLobes) {
  // An ordinary ratio, then the smallest one accepted and the largest one used.
  for (const double q : {0.3, 1e-11, 0.999}) {
    SCOPED_TRACE(q);
    const ShownResults shown = lobes_at(q);
    const std::vector<ResultLine> lines = result_lines(shown);
    // The window's digits come first, in the window's order and under its labels.
    const char* window_order[] = {"mass ratio",  "L1",         "omega inner", "L2",
                                  "omega outer", "star1 back", "star1 side",  "star1 pole",
                                  "star2 back",  "star2 side", "star2 pole"};
    // Strictly more lines than the window shows, because exact ones must follow. Stopping here
    // also keeps the index below in range.
    ASSERT_GT(lines.size(), std::size(window_order));
    for (std::size_t i = 0; i < std::size(window_order); ++i) {
      EXPECT_EQ(lines[i].name, window_order[i]);
    }
    const auto values = parse_tab_lines(as_tab_lines(lines));
    // The ratio has to survive the copy without loss; with three decimals 1e-11 would read as
    // 0.000.
    EXPECT_EQ(number(values.at("mass ratio")), q);
    EXPECT_EQ(values.at("L1"), format_number(shown.points.x_l1, 3));
    EXPECT_EQ(values.at("omega outer"), format_number(shown.points.omega_outer, 5));
    EXPECT_EQ(values.at("star2 pole"), format_number(shown.extents.star2.pole, 3));

    const exact::LobeReport exact = *exact::lobe_report(q);
    expect_exact(values, "L1 (exact)", exact.points.x_l1);
    expect_exact(values, "omega inner (exact)", exact.points.omega_l1);
    expect_exact(values, "L2 (exact)", exact.points.x_l2);
    expect_exact(values, "omega outer (exact)", exact.points.omega_l2);
    expect_exact(values, "L3 (exact)", exact.points.x_l3);
    expect_exact(values, "star1 back (exact)", exact.star1.back);
    expect_exact(values, "star1 volume (exact)", exact.star1.volume);
    expect_exact(values, "star2 side (exact)", exact.star2.side);
    expect_exact(values, "star2 point (exact)", exact.star2.point);
    expect_exact(values, "star2 area (exact)", exact.star2.area);
    expect_exact(values, "star2 volume-equivalent radius (exact)", exact.star2.r_equiv);
    // Only a second stage has a configuration.
    EXPECT_FALSE(values.count("configuration"));
    EXPECT_FALSE(values.count("star1 surface potential"));
  }
}

TEST(ResultsText, DigitsIgnoreTheLocale) {
  const ShownResults shown = lobes_at(0.3);
  // Taken before the locale changes, as the reference for the second copy.
  const std::string plain = as_tab_lines(result_lines(shown));
  if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) GTEST_SKIP() << "no comma locale";
  const std::string in_comma_locale = as_tab_lines(result_lines(shown));
  // The C locale belongs to the whole process, so it is put back before later tests run.
  std::setlocale(LC_ALL, "C");
  EXPECT_EQ(in_comma_locale, plain);
  // Equality alone would also hold if both copies contained commas.
  EXPECT_EQ(plain.find(','), std::string::npos);
}

// The sides count in the detached and semi-detached stages and fill_out in the contact stage; the
// fields a stage does not use are 0. For a star that fills its lobe, the exact figures come from
// the lobe and not from its side here.
struct SecondStageCase {
  const char* what;
  Stage stage;
  double side1, side2, fill_out;
  const char* configuration;
  const char* input_name;  // the input line the copy must hold
  const char* input_value;
};

// The second stage at q = 0.3 as the window measures it, and its exact counterpart.
TEST(ResultsText, SecondStageHasTheConfigurationInputsAndBothSurfacePotentials) {
  const double q = 0.3;
  const SecondStageCase cases[] = {
      {"detached", Stage::detached, 0.3, 0.2, 0.0, "detached", "detached star1 side", "0.3"},
      {"negative side", Stage::detached, 0.3, -0.2, 0.0, "detached", "detached star2 side", "-0.2"},
      {"star 2 fills", Stage::semi_star2_fills, 0.3, 0.272, 0.0, "semi detach",
       "semi detach star1 side", "0.3"},
      {"star 1 fills", Stage::semi_star1_fills, 0.49, 0.2, 0.0, "semi detach",
       "semi detach star2 side", "0.2"},
      {"contact", Stage::contact, 0.0, 0.0, 0.5, "contact", "fill out", "0.5"},
      {"contact, full", Stage::contact, 0.0, 0.0, 1.0, "contact", "fill out", "1"},
      {"contact below 0", Stage::contact, 0.0, 0.0, -0.2, "contact", "fill out", "-0.2"},
  };
  const exact::LobeReport lobes = *exact::lobe_report(q);
  for (const SecondStageCase& c : cases) {
    SCOPED_TRACE(c.what);
    ShownResults shown = lobes_at(q);
    shown.stage = c.stage;
    shown.side1 = c.side1;
    shown.side2 = c.side2;
    shown.fill_out = c.fill_out;
    // Fixed figures unrelated to the sides, to show that the grid lines print what ShownResults
    // holds, rounded to three decimals: 2.4666 becomes 2.467.
    shown.surface_potential1 = 2.8;
    shown.surface_potential2 = 2.4666;
    const auto values = parse_tab_lines(as_tab_lines(result_lines(shown)));
    EXPECT_EQ(values.at("configuration"), c.configuration);
    // Inputs are written without padding zeros, so a fill-out of 1.0 appears as "1".
    EXPECT_EQ(values.at(c.input_name), c.input_value);
    EXPECT_EQ(values.at("star1 surface potential"), "2.800");
    EXPECT_EQ(values.at("star2 surface potential"), "2.467");

    // The exact stars are the ones drawn.
    double exact_side[2] = {0.0, 0.0};
    double exact_potential[2] = {0.0, 0.0};
    // Works out the expected side and potential of each star directly from the exact geometry, by
    // a route that depends on the stage.
    switch (c.stage) {
      case Stage::detached:
      case Stage::semi_star1_fills:
      case Stage::semi_star2_fills: {
        const double sides[2] = {c.side1, c.side2};
        for (int star = 1; star <= 2; ++star) {
          const bool fills = (star == 1 && c.stage == Stage::semi_star1_fills) ||
                             (star == 2 && c.stage == Stage::semi_star2_fills);
          const exact::Surface& lobe = star == 1 ? lobes.star1 : lobes.star2;
          // A side at or beyond the exact lobe counts as the lobe, since no detached star is that
          // large. The sign is dropped, so -0.2 describes the same star as 0.2; for star 2 at q =
          // 0.3 that is below 0.27193, and the star gets a surface of its own.
          if (fills || std::fabs(sides[star - 1]) >= lobe.side) {
            exact_side[star - 1] = lobe.side;
            exact_potential[star - 1] = lobes.points.omega_l1;
          } else {
            const exact::StarSurface s =
                *exact::star_from_side(q, star, std::fabs(sides[star - 1]));
            exact_side[star - 1] = s.surface.side;
            exact_potential[star - 1] = s.potential;
          }
        }
        break;
      }
      case Stage::contact:
        // From 0 upwards both stars share one envelope, hence one potential and a common volume
        // line.
        if (c.fill_out >= 0.0) {
          const exact::ContactEnvelope e = *exact::contact_envelope(q, c.fill_out);
          exact_side[0] = e.star1.side;
          exact_side[1] = e.star2.side;
          exact_potential[0] = exact_potential[1] = e.potential;
          expect_exact(values, "envelope volume (exact)", e.volume);
        } else {
          // Fill-out runs linearly from 0 at the potential of L1 to 1 at that of L2. At -0.2 the
          // potential lies above omega_l1 by a fifth of their difference, which gives two separate
          // stars inside their lobes.
          const double potential =
              lobes.points.omega_l1 - c.fill_out * (lobes.points.omega_l1 - lobes.points.omega_l2);
          for (int star = 1; star <= 2; ++star) {
            const exact::StarSurface s = *exact::star_at_potential(q, star, potential);
            exact_side[star - 1] = s.surface.side;
            exact_potential[star - 1] = potential;
          }
          // Separate stars have no common envelope, so no volume may be given for one.
          EXPECT_FALSE(values.count("envelope volume (exact)"));
        }
        break;
      default:
        FAIL();
    }
    expect_exact(values, "star1 side (exact)", exact_side[0]);
    expect_exact(values, "star2 side (exact)", exact_side[1]);
    expect_exact(values, "star1 surface potential (exact)", exact_potential[0]);
    expect_exact(values, "star2 surface potential (exact)", exact_potential[1]);
  }
}

// The side cap is the lobe's side to the grid's three decimals, which can lie just outside the
// exact lobe (0.272 against 0.27193... at q = 0.3): such a star is its lobe, and says so.
TEST(ResultsText, ASideAtTheRoundedLimitIsTheExactLobe) {
  ShownResults shown = lobes_at(0.3);
  shown.stage = Stage::detached;
  shown.side1 = 0.2;
  shown.side2 = 0.272;
  const auto values = parse_tab_lines(as_tab_lines(result_lines(shown)));
  // Only star 2 reaches its limit; star 1, with a side of 0.2 in a lobe of about 0.49, must carry
  // no such note.
  EXPECT_NE(values.at("star2 (exact)").find("its Roche lobe"), std::string::npos);
  EXPECT_FALSE(values.count("star1 (exact)"));
  const exact::LobeReport lobes = *exact::lobe_report(0.3);
  expect_exact(values, "star2 volume (exact)", lobes.star2.volume);
  expect_exact(values, "star2 surface potential (exact)", lobes.points.omega_l1);
}

TEST(ResultsText, CsvQuotesWhatWouldSplitACell) {
  // A comma, a quote or a newline puts the cell in quotes, and quotes inside it are doubled.
  // Records end in \r\n, while a newline within a cell stays a bare \n.
  const std::vector<ResultLine> lines = {
      {"L1", "0.621"}, {"note", "a, b"}, {"quote", "say \"x\""}, {"line", "a\nb"}};
  EXPECT_EQ(as_csv(lines),
            "L1,0.621\r\nnote,\"a, b\"\r\nquote,\"say \"\"x\"\"\"\r\nline,\"a\nb\"\r\n");
  // Every line of a real copy is one name and one value.
  const std::string csv = as_csv(result_lines(lobes_at(0.3)));
  // With no quotes anywhere, a real copy can be split at its commas alone.
  EXPECT_EQ(csv.find('"'), std::string::npos);
  EXPECT_NE(csv.find("L1 (exact),0.620866716728\r\n"), std::string::npos);
}

TEST(ResultsText, DetailsNameTheExactValueBesideTheGrids) {
  const ShownResults shown = lobes_at(0.3);
  // Indexing a control that is not in the map gives an empty string, so the plot check below
  // accepts both a missing detail and an empty one.
  std::map<Control, std::string> details;
  for (const ControlDetail& d : result_details(shown)) details[d.control] = d.text;
  EXPECT_EQ(details[Control::l1_box], "L1 = 0.620866716728 (exact); 0.621 on the 1e-4 grid");
  EXPECT_EQ(details[Control::omega_inner_box],
            "omega inner = 2.46622915278 (exact); 2.46623 on the 1e-4 grid");
  const std::string side = details[Control::star1_side_box];
  EXPECT_NE(side.find("star1 side = 0.490013555523 (exact); 0.490 on the 1e-4 grid"),
            std::string::npos)
      << side;
  EXPECT_NE(side.find("volume-equivalent radius of star1 0.48784733104"), std::string::npos)
      << side;
  // No second stage, so no surface potentials at the plot.
  EXPECT_EQ(details[Control::plot], "");

  ShownResults second = shown;
  second.stage = Stage::semi_star2_fills;
  second.side1 = 0.3;
  second.surface_potential1 = 3.0;
  // Star 2 fills its lobe, so its exact potential must be the same 2.46622915278 as omega inner
  // above.
  second.surface_potential2 = shown.points.omega_inner;
  // Replaces texts in the same map; a control without a new detail would keep its first-stage
  // text.
  for (const ControlDetail& d : result_details(second)) details[d.control] = d.text;
  // The box now describes the star with the side entered, no longer the lobe with its 0.490.
  EXPECT_NE(details[Control::star1_side_box].find("star1 side = 0.3 (exact)"), std::string::npos)
      << details[Control::star1_side_box];
  EXPECT_NE(details[Control::plot].find("star2 surface potential = 2.46622915278 (exact)"),
            std::string::npos)
      << details[Control::plot];
}

TEST(ResultsText, MassRatioArgument) {
  struct Case {
    const char* text;
    bool accepted;
  };
  // The whole text must be a finite number of at least 1e-11, so 9e-12 just misses. Unlike
  // read_number, this refuses leading spaces, trailing letters and a comma instead of reading what
  // it can. 5 is accepted because large ratios are lowered, not rejected.
  const Case cases[] = {{"0.3", true},    {"1e-11", true}, {"1E-11", true}, {"5", true},
                        {"9e-12", false}, {"0", false},    {"-0.3", false}, {"0,3", false},
                        {"abc", false},   {"", false},     {"0.3x", false}, {" 0.3", false},
                        {"nan", false},   {"inf", false},  {"1e999", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(mass_ratio_argument(c.text).has_value(), c.accepted);
  }
  EXPECT_EQ(*mass_ratio_argument("0.3"), 0.3);
  // The message quotes the argument as it was typed, so a decimal comma can be seen in it.
  EXPECT_EQ(mass_ratio_argument_error("0,3"),
            "--q must be a number from 1E-11 to 0.999 (larger values are taken as 0.999); got "
            "'0,3'");
}

}  // namespace
}  // namespace lobeview
