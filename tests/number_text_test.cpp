/*
 * Pins down how text is read into a double and how a double is written with a fixed number of
 * decimals. One table of inputs and results feeds the reader and another feeds the formatter, and
 * both tables run again with comma-decimal C and C++ locales in force. Further tests cover
 * megabyte-long inputs and values at the limits of the double range.
 */
#include "text/number_text.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <locale>
#include <string>

namespace lobeview {
namespace {

// Numbers too large for a double are expected to stop at this value, with their sign kept, rather
// than become infinite.
constexpr double largest = std::numeric_limits<double>::max();

struct ReadCase {
  const char* text;
  double expected;
};

// Spaces, tabs and newlines are skipped even between digits, so "\t1\n2.5" reads as 12.5, but
// "\r1" gives 0. Reading ends where the number cannot go on: "1.2.3" gives 1.2, and an exponent
// without digits is dropped, so "1E+" gives 1.
const ReadCase read_cases[] = {
    {"0.3", 0.3},
    {" 0 . 3 ", 0.3},
    {"\t1\n2.5", 12.5},
    {"-0.5", -0.5},
    {"+0.25", 0.25},
    {"- 2", -2.0},
    {".5", 0.5},
    {"5.", 5.0},
    {"1.2.3", 1.2},
    {"0,3", 0.0},
    {"3,7", 3.0},
    {"1E3", 1000.0},
    {"1e-2", 0.01},
    {"2.5E+2x", 250.0},
    {"1 E - 3", 0.001},
    {"1E", 1.0},
    {"1E+", 1.0},
    {"1E-x", 1.0},
    {"7abc", 7.0},
    {"abc", 0.0},
    {"", 0.0},
    {"   ", 0.0},
    {".", 0.0},
    {"-", 0.0},
    {"+-1", 0.0},
    {"E5", 0.0},
    {"\r1", 0.0},
    {"1E999", largest},
    {"-1E999", -largest},
    {"1E-400", 0.0},
    {"-1E-400", 0.0},
    {"1E99999999999999999999999", largest},
    {"0.0000000000000000000000000000000001E400", largest},
    {"4.9E-324", 4.9e-324},
    {"\xd9\xa3", 0.0},  // an Arabic-Indic digit is not a decimal digit here
};

TEST(ReadNumber, LeadingDecimalNumber) {
  for (const ReadCase& c : read_cases) {
    EXPECT_EQ(read_number(c.text), c.expected) << '"' << c.text << '"';
  }
}

TEST(ReadNumber, UnderflowIsPositiveZeroAndLongTextsRead) {
  // EXPECT_EQ treats -0.0 and 0.0 as equal, so the table cannot show the sign of an underflowed
  // result.
  EXPECT_FALSE(std::signbit(read_number("-1E-400")));
  const std::string megabyte(1 << 20, '7');
  EXPECT_EQ(read_number(megabyte), largest);
  EXPECT_EQ(read_number("0." + megabyte), 0.7777777777777778);
  EXPECT_EQ(read_number(std::string(1 << 20, 'x')), 0.0);
}

struct FormatCase {
  double value;
  int decimals;
  const char* expected;
};

// Halves are judged on the decimal digits: 0.285 is stored slightly below that value, yet two
// decimals must give 0.29. A result that rounds to zero loses its minus sign, so -0.0004 becomes
// "0.000" while -0.0005 becomes "-0.001".
const FormatCase format_cases[] = {
    {0.4905, 3, "0.491"},
    {0.285, 2, "0.29"},
    {5.3201747, 3, "5.320"},
    {12.3456, 3, "12.346"},
    {0.621, 3, "0.621"},
    {2.4662291642, 5, "2.46623"},
    {0.999, 2, "1.00"},
    {0.49, 3, "0.490"},
    {1.0, 2, "1.00"},
    {0.0, 3, "0.000"},
    {-0.0, 3, "0.000"},
    {-0.4905, 3, "-0.491"},
    {-0.499, 3, "-0.499"},
    {-1.5, 2, "-1.50"},
    {0.0004, 3, "0.000"},
    {0.0005, 3, "0.001"},
    {-0.0004, 3, "0.000"},
    {-0.0005, 3, "-0.001"},
    {0.00001, 2, "0.00"},
    {1e-300, 5, "0.00000"},
    {0.9995, 3, "1.000"},
    {9.9999999, 5, "10.00000"},
    {123456789.0125, 2, "123456789.01"},
    {1e20, 3, "100000000000000000000.000"},
    {0.1 + 0.2, 2, "0.30"},
    {1.0000000000000007, 3, "1.000"},
};

TEST(FormatNumber, PatternsRoundHalvesAwayFromZero) {
  for (const FormatCase& c : format_cases) {
    EXPECT_EQ(format_number(c.value, c.decimals), c.expected) << c.value << " " << c.decimals;
  }
}

TEST(FormatNumber, ExtremeValuesStayFinite) {
  const std::string big = format_number(largest, 3);
  // The largest double is about 1.7976931348623157E308; the text keeps fifteen significant digits,
  // 179769313486232, and continues with zeros.
  EXPECT_EQ(big.substr(0, 17), "17976931348623200");
  EXPECT_EQ(big.size(), 309u + 4u);
  EXPECT_EQ(format_number(-largest, 2).substr(0, 3), "-17");
  EXPECT_EQ(format_number(std::numeric_limits<double>::infinity(), 2), format_number(largest, 2));
  EXPECT_EQ(format_number(std::numeric_limits<double>::quiet_NaN(), 3), "0.000");
}

// A comma-decimal C++ facet, so the test does not depend on which locales are generated.
struct CommaPoint : std::numpunct<char> {
  char do_decimal_point() const override { return ','; }
  char do_thousands_sep() const override { return '.'; }
  // Groups of three digits: text written through this facet would turn 123456789.01 into
  // 123.456.789,01 and fail the table.
  std::string do_grouping() const override { return "\3"; }
};

TEST(NumberRules, IndependentOfTheLocale) {
  // The locale owns the facet and deletes it. Being built from a facet it has no name, so making
  // it global need not change the C locale, which is set separately.
  const std::locale previous = std::locale::global(std::locale(std::locale(), new CommaPoint));
  const char* c_locale = std::setlocale(LC_ALL, "de_DE.UTF-8");
  ASSERT_NE(c_locale, nullptr) << "the de_DE.UTF-8 locale is not generated (run the set-up)";
  // Without a comma really in force, the loops below would pass without testing anything.
  ASSERT_EQ(*std::localeconv()->decimal_point, ',');
  for (const ReadCase& c : read_cases) EXPECT_EQ(read_number(c.text), c.expected) << c.text;
  for (const FormatCase& c : format_cases) {
    EXPECT_EQ(format_number(c.value, c.decimals), c.expected) << c.value;
  }
  std::setlocale(LC_ALL, "C");
  std::locale::global(previous);
}

}  // namespace
}  // namespace lobeview
