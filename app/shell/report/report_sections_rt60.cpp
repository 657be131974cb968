// The RT-60 record's own sections: the results table with its quality colours and the
// measurement grade block, the band analyser's overloads and under-range levels, and the
// room-acoustics settings.
#include <algorithm>

#include <QPainter>

#include "records/levels/level_format.h"
#include "records/record/record_environment.h"
#include "shell/application/corvane_app.h"
#include "records/record/record_results.h"
#include "shell/report/report_sections.h"
#include "shell/report/report_texts.h"

namespace shell {

namespace rv = recordresults;

namespace {

// Draws the results, band-analyser and settings sections of an RT-60 report. Each section takes
// the report context and a running line number, draws its rows from there and leaves the number
// just past what it used, so sections can be stacked. The results section first settles the mode
// and the extra column in the shared report state; the table then takes its column kinds from
// Rt60Columns, their places from Rt60Geometry and its rows from Rt60BandRows. The grade block
// starts on the line the table left and sets what was measured against what a grade requires.
constexpr int kExtraColumn = 15;
const QColor kHeaderGrey(211, 211, 211);

// Kinds drawn at the narrow width and without a quality colour. Kind 0, the band label, has the
// same width but is not in this set, so callers test for it separately.
bool IsNarrow(int kind) { return (kind >= 1 && kind <= 4) || kind == 9 || kind == kExtraColumn; }

// Goes by the sign alone: above zero is green, exactly zero yellow, below zero pink.
QColor QualityColour(int quality) {
  if (quality > 0) return QColor(144, 238, 144);
  if (quality == 0) return QColor(255, 255, 224);
  return QColor(255, 169, 180);
}

// The record model's RT-60 reads that compute their values on the way are not marked const;
// they change nothing the report relies on.
CNorvRecord& Reading(const CNorvRecord& r) { return const_cast<CNorvRecord&>(r); }

// Splits the table width into 44 % for the narrow columns, band label included, and 56 % for the
// wide ones. Narrow columns are laid from the left and wide ones back from the right edge, so what
// is lost by rounding down gathers between the two groups. For choice 1 without the extra column,
// a width of 700 gives five columns of int(61.6) = 61 and five of int(78.4) = 78, with 5 left over
// in the middle.
struct Rt60Geometry {
  int labelStart, rightEdge, narrowCount, narrowWidth, wideCount, wideWidth;

  Rt60Geometry(const ReportColumns& k, int choice, bool extra) {
    labelStart = k.labelStart;
    rightEdge = k.rightEdge;
    const int w = k.rightEdge - k.labelStart;
    // The extra column makes the other narrow ones narrower, not the wide ones. This count has to
    // agree with the insertion in Rt60Columns, because Cell uses it to find the first wide column.
    narrowCount = (choice == 0 ? 6 : 5) + (extra ? 1 : 0);
    wideCount = choice == 0 ? 9 : 5;
    narrowWidth = int(w * 0.44 / narrowCount);
    wideWidth = int(w * 0.56 / wideCount);
  }
  // Left and right of the column at list position p.
  std::pair<int, int> Cell(int kind, int p) const {
    if (IsNarrow(kind) || kind == 0) return {labelStart + p * narrowWidth, labelStart + (p + 1) * narrowWidth};
    // p counts from the start of the whole list, so the narrow columns are taken off first. For
    // choice 1 without the extra column, p = 5 is the leftmost wide column and p = 9 ends exactly
    // at the right edge.
    const int left = rightEdge - wideCount * wideWidth + (p - narrowCount) * wideWidth;
    return {left, left + wideWidth};
  }
};

// The count replaces the %d inside the report text, so a text without that mark shows no number.
QString Heading(const CNorvRecord& r, int mode) {
  QString text = ReportText(IDS_RT60);
  if (mode == 1) text += " - " + ReportText(IDS_T20);
  if (mode == 2) text += " - " + ReportText(IDS_T30);
  return text + "  " + ReportText(IDS_ENSEMBLE).replace("%d", QString::number(r.GetRt60EnsembleCount()));
}

// Lines outside the window are skipped but still counted, so line ends at the same value whatever
// is visible and the sections below keep their places.
void DrawResultsTable(ReportContext& c, int& line) {
  const CNorvRecord& r = c.record;
  ReportRows& rows = c.rows;
  const ReportState& s = c.state;
  const std::vector<int> columns = Rt60Columns(s.rt60Choice, s.rt60ExtraColumn);
  const Rt60Geometry g(rows.Columns(), s.rt60Choice, s.rt60ExtraColumn);
  rows.DrawHeadingBar(line++, Heading(r, s.rt60Mode));
  QPainter& painter = rows.Canvas().Painter();
  const QPen oldPen = painter.pen();
  painter.setPen(Qt::black);
  if (rows.Visible(line)) {
    painter.fillRect(rows.LineRect(line, g.labelStart, g.rightEdge), kHeaderGrey);
    for (size_t p = 0; p < columns.size(); ++p) {
      const int kind = columns[p];
      CString label;
      if (kind == 0)
        r.GetRt60RowLabel(label, 0, false, true);
      else
        r.GetRt60RowLabel(label, kind, true, false);
      const auto [left, right] = g.Cell(kind, int(p));
      rows.DrawTextInRect(rows.LineRect(line, left, right - 3), kind == 0 ? Qt::AlignHCenter : Qt::AlignRight,
                          Q(label));
    }
  }
  ++line;
  const int method = r.Rt60Method();
  const bool lastIsWide = !columns.empty() && !IsNarrow(columns.back()) && columns.back() != 0;
  for (const int k : Rt60BandRows(r)) {
    if (rows.Visible(line)) {
      for (size_t p = 0; p < columns.size(); ++p) {
        const int kind = columns[p];
        auto [left, right] = g.Cell(kind, int(p));
        QRect cell = rows.LineRect(line, left, right);
        if (kind == 0) {
          painter.fillRect(cell, kHeaderGrey);
        } else if (!IsNarrow(kind)) {
          // Growing the box by one upwards and one to the right lays its border over the
          // neighbour's, so adjoining cells share a single line.
          cell.setTop(cell.top() - 1);
          // The last wide column has no neighbour to overlap and would reach past the table's
          // right edge.
          if (!(lastIsWide && p + 1 == columns.size())) cell.setRight(cell.right() + 1);
          painter.fillRect(cell, QualityColour(Reading(r).GetRt60ValueQuality(kind, k, method)));
          painter.setBrush(Qt::NoBrush);
          // Qt draws a one-pixel outline one pixel beyond the rectangle's width and height, hence
          // the -1. The empty brush set before it keeps the quality colour from being painted
          // over.
          painter.drawRect(cell.adjusted(0, 0, -1, -1));
        }
        CString text;
        Reading(r).FormatRt60Value(text, kind, k, method);
        rows.DrawTextInRect(rows.LineRect(line, left, right - 3), Qt::AlignRight, Q(text));
      }
    }
    ++line;
  }
  // The painter is shared with whatever is drawn next, so the pen found on entry is put back.
  painter.setPen(oldPen);
  ++line;
}

// Each label is right-aligned in a field of eight, so a three-character label gets five spaces in
// front.
QString BandPair(int low, int high) {
  return Q(platform::Format("%8s - %8s", platform::ToUtf8(GetRt60BandLabelText(low)).c_str(),
                            platform::ToUtf8(GetRt60BandLabelText(high)).c_str()));
}

// An entry that FindRt60Grade does not find leaves its values blank while the rows are still
// drawn. The block's height varies by one line, since the overload row appears only when the count
// is above zero.
void DrawGradeBlock(ReportContext& c, int& line) {
  const CNorvRecord& r = c.record;
  ReportRows& rows = c.rows;
  rows.DrawHeadingBar(line++, ReportText(IDS_RT60) + " " + ReportText(IDS_MEASUREMENT) + " " + ReportText(IDS_GRADE));
  int positions = 0, decays = 0, status = 0;
  const int grade = r.EvaluateRt60Grade(positions, decays, status);
  // Status 2 shows entry 7 in place of the evaluated grade; the requirements further down still
  // follow the grade itself.
  const Rt60GradeEntry* shown = CNorvRecord::FindRt60Grade(status == 2 ? 7 : grade);
  rows.DrawLabelValueRow(line++, ReportText(IDS_ESTIMATED) + " " + ReportText(IDS_GRADE),
                         shown ? Q(shown->label) : QString(), nullptr);
  const QString indent = "   ";
  if (rv::OverloadCount(r) > 0)
    rows.DrawLabelValueRow(line++, indent + ReportText(IDS_OVERLOADS), QString::number(rv::OverloadCount(r)), nullptr);
  ++line;
  // The required bands: octave records measure against the entry of min(grade, 4).
  const bool octave = r.GetRt60Bandwidth() == 1;
  // The cap affects the requirements, not the grade shown: an octave record of grade 5 is measured
  // against entry 4, while its label above is not lowered.
  const Rt60GradeEntry* required = CNorvRecord::FindRt60Grade(octave ? std::min(grade, 4) : grade);
  // Entry 6 still shows a required band range, but its minimum positions and decays are left
  // blank.
  const bool counts = required && required->code != 6;
  const QString actual = indent + ReportText(IDS_ACTUAL), need = indent + ReportText(IDS_REQUIRED);
  rows.DrawTextLine(line++, ReportText(IDS_FREQUENCY_RANGE));
  rows.DrawLabelValueRow(line++, actual, BandPair(r.Rt60FirstBand(), r.Rt60LastBand()), nullptr);
  rows.DrawLabelValueRow(line++, need,
                         !required ? QString()
                         : octave  ? BandPair(required->octaveLow, required->octaveHigh)
                                   : BandPair(required->thirdLow, required->thirdHigh),
                         nullptr);
  rows.DrawTextLine(line++, ReportText(IDS_POSITIONS));
  rows.DrawLabelValueRow(line++, actual, QString::number(positions), nullptr);
  rows.DrawLabelValueRow(line++, need, counts ? QString::number(required->minPositions) : QString(), nullptr);
  rows.DrawTextLine(line++, ReportText(IDS_DECAYS_PER_POSITION));
  rows.DrawLabelValueRow(line++, actual, QString::number(decays), nullptr);
  rows.DrawLabelValueRow(line++, need, counts ? QString::number(required->minDecays) : QString(), nullptr);
  ++line;
  const int total = r.GetRt60PositionCount();
  rows.DrawLabelValueRow(line++, ReportText(IDS_TOTAL_POSITIONS), QString::number(total), nullptr);
  QStringList numbers, decayCounts;
  // At most twelve positions are listed, the number of values in a spectrum row. With 15 positions
  // the total above reads 15 and the columns stop at 12.
  for (int p = 0; p < std::min(total, 12); ++p) {
    numbers << QString::number(p + 1);
    decayCounts << QString::number(r.GetRt60PositionDecayCount(p));
  }
  rows.DrawSpectrumTextRow(line++, ReportText(IDS_POSITION), numbers);
  rows.DrawSpectrumTextRow(line++, ReportText(IDS_DECAYS), decayCounts);
  ++line;
}

QString BandwidthText(int bandwidth) {
  switch (bandwidth) {
    case 1: return ReportText(IDS_OCTAVE);
    case 2: return ReportText(IDS_THIRD_OCTAVE);
    case 3: return ReportText(IDS_BOTH_OCTAVES);
    default: return ReportText(IDS_NONE);
  }
}

}  // namespace

// The header and the band rows both walk this list, and a kind's position in it is the p that
// Rt60Geometry::Cell expects. A choice outside 0 to 2 gives an empty list, without the extra
// column.
std::vector<int> Rt60Columns(int choice, bool extraColumn) {
  std::vector<int> columns;
  switch (choice) {
    case 0: columns = {0, 1, 2, 3, 4, 5, 6, 7, 14, 8, 9, 10, 11, 12, 14, 13}; break;
    case 1: columns = {0, 1, 2, 3, 4, 5, 6, 7, 14, 8}; break;
    case 2: columns = {0, 1, 2, 3, 9, 10, 11, 12, 14, 13}; break;
    default: return columns;
  }
  // The extra narrow column follows the other narrow ones.
  if (extraColumn) {
    // The search starts at the second entry because kind 0 does not count as narrow and would end
    // it at once. For choice 1 it stops at kind 5, giving 0, 1, 2, 3, 4, 15, 5 and so on.
    auto it = std::find_if(columns.begin() + 1, columns.end(), [](int kind) { return !IsNarrow(kind); });
    columns.insert(it, kExtraColumn);
  }
  return columns;
}

// An octave row is tested through the third-octave index of its centre, 1 + 3k, and the record's
// band numbers lie two above that index. First band 14 and last band 32 give limits 12 and 30:
// rows 12 to 30 in third octaves, or rows 4 (index 13) to 9 (index 28) in octaves. Bandwidth 3 is
// listed as octaves.
std::vector<int> Rt60BandRows(const CNorvRecord& r) {
  std::vector<int> bands;
  const bool thirds = r.GetRt60Bandwidth() == 2;
  const int low = r.Rt60FirstBand() - 2, high = r.Rt60LastBand() - 2;
  for (int k = 0; k < (thirds ? 36 : 12); ++k) {
    const int index = thirds ? k : 1 + 3 * k;
    if (index >= low && index <= high) bands.push_back(k);
  }
  return bands;
}

// Mode and extra column must be in the state before DrawResultsTable runs, as the heading, the
// column list and the geometry take them from there. A choice outside 0 to 2 uses no lines.
void DrawRt60ResultsSection(ReportContext& c, int& line) {
  ReportState& s = c.state;
  if (s.rt60Choice < 0 || s.rt60Choice > 2) return;
  s.rt60Mode = s.rt60Choice;
  s.rt60ExtraColumn = CCorvaneApp::IsQ47RecordFirmwareAtLeast(&c.record, 9.9f);
  DrawResultsTable(c, line);
  DrawGradeBlock(c, line);
}

// The overload rows are drawn for any bandwidth, but the under-range levels need code 1, 2 or 3.
// Code 3 is shown in third octaves here.
void DrawRt60ObaSection(ReportContext& c, int& line) {
  const CNorvRecord& r = c.record;
  ReportRows& rows = c.rows;
  rows.DrawHeadingBar(line++, ReportText(IDS_OBA));
  // The band analyser is the whole of an RT-60 measurement: its overloads are the record's.
  DrawOverloadRows(rows, line, IDS_OBA_OVERLOADS, IDS_OBA_OVERLOAD_DURATION, rv::OverloadsKept(r), rv::OverloadCount(r),
                   rv::OverloadSeconds(r));
  ++line;
  const int bandwidth = r.GetRt60Bandwidth();
  if (bandwidth != 1 && bandwidth != 2 && bandwidth != 3) return;
  const bool octave = bandwidth == 1;
  const QString weighting = ReportText(IDS_WEIGHTING_FMT).replace("%s", c.state.spectrumName);
  rows.DrawTextLine(line++, ReportText(octave ? IDS_OCT_UNDER_RANGE : IDS_THIRD_UNDER_RANGE));
  // One block is one row of twelve bands, so third octaves need three: block 1, i = 5 is band 17.
  // The record functions deliver powers, which become levels before drawing.
  for (int block = 0; block < (octave ? 1 : 3); ++block) {
    float under[12], floor[12];
    for (int i = 0; i < 12; ++i) {
      const int band = 12 * block + i;
      under[i] = PowerToLevel(octave ? GetOctaveUnderRange(r, band) : GetThirdOctaveUnderRange(r, band));
      floor[i] = PowerToLevel(octave ? GetOctaveNoiseFloor(r, band) : GetThirdOctaveNoiseFloor(r, band));
    }
    rows.DrawSpectrumTextRow(line++, ReportText(IDS_FREQ_HZ), ReportBandLabels(c.state, octave, 12 * block));
    rows.DrawSpectrumLevelRow(line++, weighting, under);
    rows.DrawSpectrumLevelRow(line++, ReportText(IDS_NOISE_FLOOR), floor);
    ++line;
  }
}

// A trigger method other than 0 or 1 leaves its value blank, whereas a noise source other than 1
// or 2 reads as external.
void DrawRt60SettingsSection(ReportContext& c, int& line) {
  const CNorvRecord& r = c.record;
  ReportRows& rows = c.rows;
  rows.DrawHeadingBar(line++, ReportText(IDS_SETTINGS));
  const int method = r.Rt60Method();
  const int noise = r.Rt60NoiseSource();
  const QString db = ReportText(IDS_DB), ms = ReportText(IDS_MS);
  rows.DrawLabelValueRow(line++, ReportText(IDS_TRIGGER_METHOD),
                         method == 0 ? ReportText(IDS_IMPULSE) : method == 1 ? ReportText(IDS_INTERRUPTED) : QString(),
                         nullptr);
  rows.DrawLabelValueRow(line++, ReportText(IDS_TRIGGER_SOURCE), Q(GetRt60BandLabelText(r.Rt60TriggerBand())), nullptr);
  rows.DrawLabelValueRow(line++, ReportText(IDS_TRIGGER_LEVEL), Q(FormatFixed(r.Rt60TriggerLevel(), 1)),
                         &db);
  rows.DrawLabelValueRow(line++, ReportText(IDS_NOISE_SOURCE),
                         ReportText(noise == 1 ? IDS_WHITE : noise == 2 ? IDS_PINK : IDS_EXTERNAL), nullptr);
  CString period;
  r.GetRt60SamplePeriodText(period, false);
  rows.DrawLabelValueRow(line++, ReportText(IDS_SAMPLE_PERIOD), Q(period), &ms);
  rows.DrawLabelValueRow(line++, ReportText(IDS_DECAY_COUNT), QString::number(r.GetRt60DecayCount()), nullptr);
  rows.DrawLabelValueRow(line++, ReportText(IDS_DECAYS_USED), QString::number(r.GetRt60EnsembleCount()), nullptr);
  ++line;
  // With neither band-data flag set, the analyser rows and their closing blank line are left out.
  if (!(r.FlagWord() & (rv::kOctaveData | rv::kThirdOctaveData))) return;
  rows.DrawLabelValueRow(line++, ReportText(IDS_OBA_RANGE), ReportText(r.ObaRange() ? IDS_LOW : IDS_NORMAL), nullptr);
  rows.DrawLabelValueRow(line++, ReportText(IDS_OBA_BANDWIDTH), BandwidthText(r.GetRt60Bandwidth()), nullptr);
  // The row depends on the model text starting with Q47. Its value is +20 for any positive gain
  // and +0 otherwise.
  if (Q(r.ModelText()).startsWith("Q47"))
    rows.DrawLabelValueRow(line++, ReportText(IDS_GAIN), Q(platform::Format("+%d", r.Gain20dB() > 0 ? 20 : 0)), &db);
  ++line;
}

}  // namespace shell
