// The bar chart: point counts, scaling, and what it paints (probed pixels, a saved picture).
#include <gtest/gtest.h>

#include <QDir>
#include <QPainter>
#include <vector>

#include "controls/chart_window.h"
#include "platform/ui/ui_test_support.h"

namespace {

// A widget can be built only once the application object exists, so SetUp calls TestApp before a
// test body makes its chart.
struct ChartWindowTest : ::testing::Test {
  void SetUp() override { platform::uitest::TestApp(); }
  platform::uitest::TempXdg xdg;
};

// qRgb sets alpha to 255, and so does QImage::pixel on an RGB32 image, so whole pixels can be
// compared for equality.
const QRgb kWhite = qRgb(255, 255, 255);
const QRgb kBarFill = qRgb(0x82, 0x82, 0xF0);
const QRgb kFrame = qRgb(0xC0, 0xC0, 0xC0);

// What an owner gets when it paints the chart at once into an image of the window's size.
QImage Paint(CTrevikGraph& g) {
  // The image starts with undefined contents, so the white probes hold only if DrawGraph paints
  // the background itself.
  QImage img(g.size(), QImage::Format_RGB32);
  QPainter p(&img);
  g.DrawGraph(&p);
  return img;
}

void SetValues(CTrevikGraph& g, const std::vector<float>& values) {
  // The count goes first because setting it sizes and clears m_fValues. A failed ASSERT here
  // leaves this helper, not the calling test.
  ASSERT_TRUE(g.SetPointCount(static_cast<int>(values.size())));
  for (size_t i = 0; i < values.size(); ++i) g.m_fValues[i] = values[i];
}

TEST_F(ChartWindowTest, PointCountAndLabels) {
  CTrevikGraph g;
  SetValues(g, {1, 2, 3});
  g.SetPointLabel(1, "1k");
  g.SetPointLabel(3, "ignored");
  g.SetPointLabel(-1, "ignored");
  // Accepted counts end at 1000. A refused one must leave the values and labels as they were; the
  // labels also outlive the accepted change to 1000 below, unlike the values.
  for (int refused : {0, -1, 1001}) {
    EXPECT_FALSE(g.SetPointCount(refused)) << refused;
    EXPECT_EQ(g.GetPointCount(), 3);
    EXPECT_EQ(g.m_fValues, (std::vector<float>{1, 2, 3}));
    EXPECT_EQ(g.m_strLabels, (QStringList{"", "1k", ""}));
  }
  EXPECT_TRUE(g.SetPointCount(1000));
  EXPECT_EQ(g.m_fValues.size(), 1000u);
  EXPECT_EQ(g.m_fValues[0], 0.0f);  // a new count starts from zeros, not the old values
  EXPECT_EQ(g.m_strLabels.size(), 1000);
  EXPECT_EQ(g.m_strLabels[1], "1k");
  EXPECT_EQ(g.m_strLabels[999], "");
}

TEST_F(ChartWindowTest, AutoScaleRoundsOutwardToTens) {
  // The scale takes in zero even when the values do not: {10} gives 0 to 10 and {-25} gives -30 to
  // 0. Ends already on a ten stay, as in {-20, 30}. With nothing but zeros both ends would be 0,
  // so the top moves up by 80.
  const struct {
    std::vector<float> values;
    float bottom, top;
  } cases[] = {
      {{0, 3.5f, 7}, 0, 10},
      {{0, 0, 0}, 0, 80},
      {{-3, 45}, -10, 50},
      {{10}, 0, 10},
      {{-5, -15}, -20, 0},
      {{-25}, -30, 0},
      {{-20, 30}, -20, 30},
      {{94.2f, 12}, 0, 100},
      {{-10}, -10, 0},
  };
  for (const auto& c : cases) {
    CTrevikGraph g;
    SetValues(g, c.values);
    g.AutoScale();
    EXPECT_EQ(g.m_fBottom, c.bottom) << c.values[0];
    EXPECT_EQ(g.m_fTop, c.top) << c.values[0];
  }
  // Without values only equal ends are widened.
  CTrevikGraph none;
  // The equal ends get the same widening as the zeros above: -40 + 80 = 40.
  none.m_fBottom = none.m_fTop = -40;
  none.AutoScale();
  EXPECT_EQ(none.m_fBottom, -40);
  EXPECT_EQ(none.m_fTop, 40);
}

TEST_F(ChartWindowTest, BarsGrowFromTheZeroLine) {
  CTrevikGraph g;
  g.resize(300, 200);
  SetValues(g, {-20, 30, 0});
  g.AutoScale();
  // The margins are 50 left, 10 right, 20 above and 45 below: 300 - 60 = 240 and 200 - 65 = 135.
  // The scale runs from -20 to 30, so 10 units take 135 / 5 = 27 pixels and zero lies 54 above the
  // bottom row, 154 - 54 = 100.
  const QImage img = Paint(g);
  // Plot 50..289 x 20..154, slots of 80 pixels, zero at y 100, grid lines at y 127, 100, 74 and 47.
  EXPECT_EQ(g.GetPlotRect(), QRect(50, 20, 240, 135));
  const struct {
    int x, y;
    QRgb colour;
    const char* what;
  } probes[] = {
      {90, 127, kBarFill, "negative bar below zero"},
      {90, 60, kWhite, "nothing above zero for a negative bar"},
      {170, 60, kBarFill, "positive bar above zero"},
      {170, 115, kWhite, "nothing below zero for a positive bar"},
      {250, 90, kWhite, "a value of 0 draws no bar"},
      {60, 100, kFrame, "negative bar outline on the zero line"},
      {55, 74, kFrame, "grid line at 10"},
      {130, 60, kFrame, "separator between the first two slots"},
      {10, 10, kWhite, "background"},
  };
  for (const auto& p : probes) EXPECT_EQ(img.pixel(p.x, p.y), p.colour) << p.what;
  // The window paints the same as an owner painting at once.
  EXPECT_TRUE(g.grab().toImage().convertToFormat(QImage::Format_RGB32) == img);
}

// Dark pixels (text) inside a rectangle.
int DarkPixels(const QImage& img, const QRect& r) {
  // The limit of 128 lies below the greys of the frame (192) and the bar fill (147), so lines and
  // bars do not count as text. QRect's right and bottom are inclusive, hence <= in both loops.
  int n = 0;
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x) n += qGray(img.pixel(x, y)) < 128;
  return n;
}

TEST_F(ChartWindowTest, LabelStepDrawsEveryNthLabel) {
  CTrevikGraph g;
  // Side margins of 50 and 10 plus twelve slots of 30 pixels, so slot i starts at 50 + 30 * i.
  g.resize(50 + 12 * 30 + 10, 200);
  SetValues(g, std::vector<float>(12, 40.0f));
  for (int i = 0; i < 12; ++i) g.SetPointLabel(i, "88");
  g.AutoScale();
  const int labelTop = 200 - 45 + 1;
  auto labelArea = [&](int slot) { return QRect(50 + slot * 30 + 2, labelTop, 26, 16); };
  QImage img = Paint(g);
  for (int i = 0; i < 12; ++i) EXPECT_GT(DarkPixels(img, labelArea(i)), 0) << i;
  g.m_nLabelStep = 3;
  img = Paint(g);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(DarkPixels(img, labelArea(i)) > 0, i % 3 == 0) << i;
}

TEST_F(ChartWindowTest, UnscaledOrAbsurdScalesPaintOnlyTheFrame) {
  CTrevikGraph g;
  g.resize(200, 150);
  SetValues(g, {5, -5});
  // Equal ends, reversed ends, and a span of 6e38, which overflows a float (largest about 3.4e38).
  for (auto [bottom, top] : {std::pair{0.0f, 0.0f}, {10.0f, -10.0f}, {-3e38f, 3e38f}}) {
    g.m_fBottom = bottom;
    g.m_fTop = top;
    const QImage img = Paint(g);
    EXPECT_EQ(img.pixel(50, 20), kFrame);
    EXPECT_EQ(DarkPixels(img, QRect(0, 0, 45, 150)), 0) << "no value labels";
  }
  // Too small a window for a plot: background only.
  g.resize(40, 40);
  EXPECT_EQ(Paint(g).pixel(20, 20), kWhite);
}

// The reference-spectrum page's chart, saved for readers of the test output.
TEST_F(ChartWindowTest, GrabOfAReferenceSpectrum) {
  CTrevikGraph g;
  g.resize(480, 280);
  const char* bands[] = {"8.0", "16.0", "31.5", "63.0", "125", "250", "500", "1k", "2k", "4k", "8k", "16k"};
  const float levels[] = {-12.5f, 3, 18, 42.5f, 55, 61, 66.5f, 70, 64, 52, 37, 21};
  ASSERT_TRUE(g.SetPointCount(12));
  for (int i = 0; i < 12; ++i) {
    g.m_fValues[i] = levels[i];
    g.SetPointLabel(i, bands[i]);
  }
  g.m_strXAxisTitle = "Frequency (Hz)";
  g.m_strYAxisTitle = "Level (dB)";
  g.m_nLabelStep = 2;
  g.m_nFontHeight = 14;
  g.AutoScale();
  // -12.5 goes out to -20, while 70 is already a multiple of ten and stays.
  EXPECT_EQ(g.m_fBottom, -20);
  EXPECT_EQ(g.m_fTop, 70);
  const QImage img = g.grab().toImage();
  // The picture is left in the temp folder after the test, and the next run overwrites it.
  ASSERT_TRUE(img.save(QDir::temp().filePath("corvane_chart.png")));
  EXPECT_GT(DarkPixels(img, QRect(0, 280 - 20, 480, 20)), 0) << "x-axis title";
  EXPECT_GT(DarkPixels(img, QRect(0, 60, 20, 160)), 0) << "y-axis title";
}

}  // namespace
