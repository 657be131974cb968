#include "records/levels/level_format.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

namespace {

// The numeric locale for one scope.
class FixedDecimalsLocale {
 public:
  explicit FixedDecimalsLocale(const char* name) : saved_(std::setlocale(LC_ALL, nullptr)) {
    ok_ = std::setlocale(LC_ALL, name) != nullptr;
  }
  ~FixedDecimalsLocale() { std::setlocale(LC_ALL, saved_.c_str()); }
  bool ok() const { return ok_; }

 private:
  std::string saved_;
  bool ok_ = false;
};

std::string WrittenFixed(double value, int decimals, char point = '.') {
  char buf[kFixedTextCapacity];
  return std::string(buf, WriteFixed(buf, value, decimals, point));
}

}  // namespace

// Values at and near a decimal tie: a tie of the value's shortest decimal rounds away from zero
// (as a spreadsheet shows the cell), everything else to the nearest.
TEST(FixedDecimals, TiesRoundAwayFromZeroOnTheShortestDecimal) {
  struct Case {
    double value;
    int decimals;
    const char* text;
  } cases[] = {
      {61.25, 1, "61.3"},           // exact in binary: printf's "%.1f" gives 61.2
      {-61.25, 1, "-61.3"},
      {double(61.35f), 1, "61.3"},  // the float is 61.3499985
      {61.35, 1, "61.4"},
      {61.75, 1, "61.8"},
      {-0.05, 1, "-0.1"},
      {0.15, 1, "0.2"},             // the double is 0.1499999999999999944
      {99.95, 1, "100.0"},
      {double(99.95f), 1, "99.9"},  // 99.9499969
      {59.999, 1, "60.0"},
      {9.95, 1, "10.0"},            // 9.9499999999999992895
      {1.005, 2, "1.01"},
      {0.125, 2, "0.13"},
      {2.5, 0, "3"},
      {-2.5, 0, "-3"},
      {0.5, 0, "1"},
      {0.49999999999999994, 0, "0"},
      {999.96, 1, "1000.0"},
      {-999.95, 1, "-1000.0"},
      {61.24, 1, "61.2"},
      {0.5, 3, "0.500"},            // fewer digits than shown: padded
      {123.0, 0, "123"},
      {1e-7, 1, "0.0"},
      {-1e-7, 1, "-0.0"},           // a value below zero that rounds to zero keeps its sign
      {-0.0, 1, "0.0"},             // zero has none
      {0.0, 2, "0.00"},
      {5e-324, 1, "0.0"},
      {1e22, 1, "10000000000000000000000.0"},
      {-99.94, 2, "-99.94"},
      {61.25, -1, "61"},            // decimals below 0 count as 0
  };
  for (const Case& c : cases) EXPECT_EQ(WrittenFixed(c.value, c.decimals), c.text) << c.value << " " << c.decimals;
  EXPECT_EQ(WrittenFixed(std::numeric_limits<double>::quiet_NaN(), 1), "nan");
  EXPECT_EQ(WrittenFixed(std::numeric_limits<double>::infinity(), 1), "inf");
  EXPECT_EQ(WrittenFixed(-std::numeric_limits<double>::infinity(), 1), "-inf");
  // The longest texts fit: the largest double with the most decimals, the smallest below zero.
  const std::string big = WrittenFixed(-DBL_MAX, 100);
  EXPECT_EQ(big.size(), 1 + 309 + 1 + size_t(kMaxFixedDecimals));
  EXPECT_EQ(big.substr(0, 18), "-17976931348623157");
  EXPECT_EQ(WrittenFixed(-DBL_TRUE_MIN, kMaxFixedDecimals), "-0." + std::string(size_t(kMaxFixedDecimals), '0'));
}

// Every thousandth from -20 to 20 with two decimals, against integer arithmetic: the double
// nearest k/1000 has k/1000 as its shortest decimal, so its last digit alone decides.
TEST(FixedDecimals, EveryThousandthAgainstIntegerRounding) {
  for (int k = -20000; k <= 20000; ++k) {
    const int magnitude = (std::abs(k) + 5) / 10;  // hundredths, a half away from zero
    char want[32];  // a value below zero keeps its sign, "-0.00" too
    std::snprintf(want, sizeof want, "%s%d.%02d", k < 0 ? "-" : "", magnitude / 100, magnitude % 100);
    ASSERT_EQ(WrittenFixed(k / 1000.0, 2), want) << k;
  }
}

// The decimal symbol: the one given for the tables, the numeric locale's for FormatFixed (as
// printf wrote it), and AppendFixed adds to what is there.
TEST(FixedDecimals, DecimalSymbol) {
  EXPECT_EQ(WrittenFixed(61.25, 1, ','), "61,3");
  std::string line = "L,";
  AppendFixed(line, 0.15, 1, ',');
  AppendFixed(line, 7.0, 0);
  EXPECT_EQ(line, "L,0,27");
  for (const char* locale : {"C", "de_DE.UTF-8"}) {
    FixedDecimalsLocale loc(locale);
    if (!loc.ok()) continue;
    char printed[16];
    std::snprintf(printed, sizeof printed, "%.1f", 61.3);
    const std::string point(1, printed[2]);
    EXPECT_EQ(FormatFixedA(61.25, 1), "61" + point + "3") << locale;
    EXPECT_EQ(platform::ToUtf8(FormatFixed(-0.05, 2)), "-0" + point + "05") << locale;
    EXPECT_EQ(FormatFixedA(2.5, 0), "3") << locale;
  }
}

// A field width pads as printf pads it: blanks before the sign, or zeros after it; a text that
// fills the field is left whole. A printf number format of one fixed-decimal number reads with
// these digits; any other format is printf's own.
TEST(FixedDecimals, FieldWidthsAndNumberFormats) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double value;
    int decimals, width;
    bool zeros;
    const char* text;
  } cases[] = {
      {61.25, 1, 5, false, " 61.3"},        {0.25, 1, 5, false, "  0.3"},     {-2.25, 1, 6, true, "-002.3"},
      {2.25, 1, 6, true, "0002.3"},         {-0.04, 1, 5, true, "-00.0"},     {123456.25, 1, 3, false, "123456.3"},
      {7.0, 0, 0, false, "7"},              {nan, 1, 5, true, "  nan"},       {-inf, 1, 6, true, "  -inf"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FormatFixedA(c.value, c.decimals, c.width, c.zeros), c.text) << c.value << " " << c.width;

  struct Like {
    const char* format;
    double value;
    const char* text;
  } likes[] = {
      {"%5.1f", 61.25, " 61.3"},  {"%6.4f", 2.03125, "2.0313"}, {"%.2f", 0.125, "0.13"},
      {"%05.1f", -2.25, "-02.3"}, {"%6.0f", 12344.5, " 12345"}, {"%.1f dB", 0.5, "0.5 dB"},
      {"%5.1e", 1500.0, "1.5e+03"},
  };
  for (const Like& l : likes) EXPECT_EQ(platform::ToUtf8(FormatFixedLike(l.format, l.value)), l.text) << l.format;
  EXPECT_TRUE(FormatFixedLike(nullptr, 1.0).empty());

  for (const char* locale : {"C", "de_DE.UTF-8"}) {
    FixedDecimalsLocale loc(locale);
    if (!loc.ok()) continue;
    const std::string point = std::string(locale) == "C" ? "." : ",";
    EXPECT_EQ(FormatFixedA(-0.25, 1, 6, true), "-000" + point + "3") << locale;
    EXPECT_EQ(platform::ToUtf8(FormatFixedLike("%5.1f", 0.25)), "  0" + point + "3") << locale;
  }
}
