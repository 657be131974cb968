// A small bar chart: one value per labelled slot (a level per frequency band), a value axis
// with a grid, axis titles, and bars drawn from the zero line. Owners set the point count,
// write values, labels, titles and font height directly, call AutoScale and let it paint.
#pragma once
#include <QRect>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <vector>

#include "platform/types.h"

class QPainter;

// A colour as 0x00BBGGRR (red in the low byte), as the chart's colours are given.
using COLORREF = DWORD;

class CTrevikGraph : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kMaxPoints = 1000;

  explicit CTrevikGraph(QWidget* parent = nullptr);

  // n in 1..kMaxPoints: n new values (all 0) and the labels cut or extended to n; otherwise
  // FALSE and nothing changes.
  BOOL SetPointCount(int n);
  int GetPointCount() const { return m_nPointCount; }
  // Ignored for an index outside the point count.
  void SetPointLabel(int index, const QString& label);
  // top = ceil(max(0, largest) / 10) * 10, bottom = floor(min(0, smallest) / 10) * 10; equal
  // ends give top = bottom + 80. Then repaints.
  void AutoScale();

  // Paints the whole chart over the widget's rectangle into any painter (the widget's own
  // paint event, or an image an owner paints at once).
  void DrawGraph(QPainter* dc);
  // The plot rectangle of the last painting.
  QRect GetPlotRect() const { return m_rcPlot; }

  float m_fBottom = 0.0f;
  float m_fTop = 0.0f;
  // Point-count entries each; owners write them by index.
  std::vector<float> m_fValues;
  QStringList m_strLabels;
  QString m_strXAxisTitle;
  QString m_strYAxisTitle;
  // Pixel height of the labels and titles.
  int m_nFontHeight = 10;
  // Every n-th slot label is drawn, starting with the first.
  int m_nLabelStep = 1;
  COLORREF m_crBackground = 0xFFFFFF;
  COLORREF m_crPlotArea = 0xFFFFFF;
  COLORREF m_crBarFill = 0xF08282;
  COLORREF m_crFrame = 0xC0C0C0;

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  int m_nPointCount = 0;
  QRect m_rcPlot;
};
