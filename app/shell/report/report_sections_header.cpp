// The header (general information, the record's texts, position, times and calibrations), the
// note, the "no data" report, and the record gates and date format the sections share.
#include <cmath>

#include "platform/locale.h"
#include "records/levels/level_format.h"
#include "records/instrument/instrument_text.h"
#include "records/levels/level_labels.h"
#include "records/record/record_helpers.h"
#include "records/support/record_strings.h"
#include "shell/application/corvane_app.h"
#include "records/record/record_results.h"
#include "shell/report/report_sections.h"
#include "shell/report/report_texts.h"

namespace shell {

namespace rv = recordresults;

// Supplies what the other report sections build on: the weighting and detector names, the firmware
// gates, the shared level, time and date texts, and the opening parts of a report. RefreshNames
// has to run before sections that read the state's names or indexes, since it derives them from
// the record's codes. The gates look only at the record and decide which rows a section may draw.
// The drawing functions take the line by reference and leave it at the next free row.
void ReportState::RefreshNames(const CNorvRecord& r) {
  // Set before the early return because it depends on the locale and not on the record, so a
  // changed locale takes effect even for the same record.
  decimalSeparator = QChar(platform::DecimalSeparator());
  // The names are worked out once per record number; a repeated call for the same number stops
  // here.
  if (namesFor == r.recordNumber) return;
  namesFor = r.recordNumber;
  static const char* const kWeightings[] = {"A", "C", "Z"};
  static const char* const kDetectors[] = {"I", "F", "S"};
  // An index outside 0 to 2 gives an empty name and never reads past the table.
  auto weighting = [](int index) { return index >= 0 && index < 3 ? QString(kWeightings[index]) : QString(); };
  freqIndex = CNorvRecord::FreqWeightingCodeToIndex(r.FreqWeightingCode());
  peakIndex = CNorvRecord::PeakWeightingCodeToIndex(r.PeakWeightingCode());
  spectrumIndex = CNorvRecord::SpectrumWeightingCodeToIndex(r.SpectrumWeightingCode());
  detectorIndex = CNorvRecord::DetectorCodeToIndex(r.DetectorCode());
  freqName = weighting(freqIndex);
  peakName = weighting(peakIndex);
  spectrumName = weighting(spectrumIndex);
  if (detectorIndex >= 0 && detectorIndex < 3) detectorName = kDetectors[detectorIndex];
}

std::pair<int, int> ReportContext::WrapSpan() const {
  // On paper, text runs from 2 % to 91 % of the width: a width of 5000 gives 100 to 4550. On
  // screen it spans from the label column to the right edge.
  if (printing) return {printerWidth * 2 / 100, printerWidth * 91 / 100};
  return {rows.Columns().labelStart, rows.Columns().rightEdge};
}

bool ReportSupportsIeq(const CNorvRecord& r) {
  return CCorvaneApp::IsQ47RecordFirmwareAtLeast(&r, 1.2f) || CCorvaneApp::IsVyxRecordFirmwareAtLeast(&r, 1.3f);
}
bool ReportIsQ47OrVyxV15(const CNorvRecord& r) {
  return CCorvaneApp::IsQ47RecordFirmwareAtLeast(&r, 1.2f) || CCorvaneApp::IsVyxRecordFirmwareAtLeast(&r, 1.5f);
}
bool ReportHasOverloadRows(const CNorvRecord& r) {
  return CCorvaneApp::IsQ47RecordFirmwareAtLeast(&r, 1.0f) || CCorvaneApp::IsVyxRecordFirmwareAtLeast(&r, 1.111f);
}
// Band rows need the general overload rows plus at least one kind of band, octave or third-octave,
// for which the flag bit is set and the record also reports having bands.
bool ReportHasBandOverloadRows(const CNorvRecord& r) {
  const int32_t flags = r.FlagWord();
  return ReportHasOverloadRows(r) && (((flags & rv::kOctaveData) && r.HasOctaveBands()) ||
                                      ((flags & rv::kThirdOctaveData) && r.HasThirdOctaveBands()));
}
// A Q47 record qualifies at any firmware; a Vyx record needs 1.115 or later.
bool ReportHasLateCounters(const CNorvRecord& r) {
  return CCorvaneApp::IsQ47Record(&r) || CCorvaneApp::IsVyxRecordFirmwareAtLeast(&r, 1.115f);
}
bool ReportHasCorrectedDba(const CNorvRecord& r) {
  const int32_t need = rv::kCorrectedDba | rv::kOctaveData;
  // Comparing with the whole mask demands both bits; testing the AND for non-zero would accept a
  // record with only one of them.
  return (r.FlagWord() & need) == need && r.HasOctaveBands() && r.SpectrumWeightingCode() == 2;
}

QString ReportMetricName(int weighting, int detector, const QString& suffix) {
  CString out;
  GetMetricName(out, weighting, detector, suffix.toStdU16String());
  return Q(out);
}

// A level's time of day and date, empty for a time no measurement gives (the first day of 1970).
QString ReportLevelTime(const CNorvRecord& r, int64_t time) {
  if (!IsLevelTimeKept(time)) return {};
  // Date order 1 puts the day first, as in "05 Mar 2024 14:00:00"; any other order puts the year
  // first, as in "2024 Mar 05 14:00:00".
  const char* format = r.DateOrder() == 1 ? "%d %b %Y %H:%M:%S" : "%Y %b %d %H:%M:%S";
  return QString::fromStdString(FormatRecordTime(time, format));
}

QString ReportLevelText(float level) {
  // Written as a negated comparison so that NaN, for which every comparison is false, is caught as
  // well. The rows' fill value and magnitudes from a million on are also treated as no level.
  if (!(level > kMissingLevel) || !std::isfinite(level) || level == ReportRows::kFillValue || std::fabs(level) >= 1e6f)
    return "---";
  return Q(FormatFixed(level, 1));
}

// Kept tells a stored zero from no data: a kept count of 0 prints "0", one that was not kept
// prints "---". Takes exactly two lines.
void DrawOverloadRows(ReportRows& rows, int& line, int countText, int durationText, bool kept, int32_t count, float seconds) {
  const QString unit = ReportText(IDS_UNIT_SECONDS);
  rows.DrawLabelValueRow(line++, ReportText(countText), kept ? QString::number(count) : "---", nullptr);
  rows.DrawLabelValueRow(line++, ReportText(durationText), kept ? Q(FormatFixed(seconds, 1)) : "---", &unit);
}

QString FormatReportDate(const CNorvRecord& r, int64_t time) {
  const char* format = r.DateOrder() == 1 ? "%A, %d %B %Y %H:%M:%S" : "%A, %Y %B %d %H:%M:%S";
  return QString::fromStdString(FormatRecordTime(time, format));
}

namespace {

QString ProductName(const CNorvRecord& r) {
  switch (GetInstrumentFamily(r.ModelText())) {
    case 1: return QString::fromUtf8("Tidewell Vyx®");
    case 2: return "Pellacord";
    case 3: return "Model Q47";
    default: return {};
  }
}

// The index fixes the row order, heading first and filename last. Both callers rely on there being
// five rows, 0 to 4, so a new row means changing their limits too.
void GeneralInformationRow(ReportContext& c, int index, int line) {
  const CNorvRecord& r = c.record;
  switch (index) {
    case 0: c.rows.DrawHeadingBar(line, ReportText(IDS_GENERAL_INFO)); break;
    case 1: c.rows.DrawLabelValueRow(line, ReportText(IDS_SERIAL), Q(platform::Format("%05d", r.SerialNumber())), nullptr); break;
    case 2: c.rows.DrawLabelValueRow(line, ReportText(IDS_MODEL), ProductName(r), nullptr); break;
    case 3: c.rows.DrawLabelValueRow(line, ReportText(IDS_FIRMWARE_VERSION), Q(r.FirmwareText()), nullptr); break;
    case 4: c.rows.DrawLabelValueRow(line, ReportText(IDS_FILENAME), Q(r.headerTexts[CNorvRecord::kTextIdentifier]), nullptr); break;
    default: break;
  }
}

QString CalibrationDeviation(const CNorvRecord& r) {
  int64_t preTime = 0, postTime = 0;
  RecordCalibrationInfo pre, post;
  r.GetPreCalibration(preTime, pre);
  r.GetPostCalibration(postTime, post);
  // A time of 0 means that calibration was not made, and a deviation needs both.
  if (preTime == 0 || postTime == 0) return "---";
  // With a post-calibration source of 1 its level is printed as the deviation itself, with nothing
  // subtracted. This test comes first, so it also decides when both sources are 1.
  if (post.source == 1.0f) return Q(FormatFixed(post.level, 2)) + " dB";
  if (pre.source == 1.0f) {
    EnsureRecordStrings();
    return Q(platform::LoadResString(IDS_PREAMP_OTHER));
  }
  // An ordinary pair gives post minus pre: 113.95 after 114.00 reads "-0.05 dB".
  return Q(FormatFixed(post.level - pre.level, 2)) + " dB";
}

}  // namespace

void DrawGeneralInformation(ReportContext& c, int& line) {
  for (int i = 0; i < 5; ++i) GeneralInformationRow(c, i, line++);
}

void DrawGeneralInformationLine(ReportContext& c, int& line) {
  if (line >= 0 && line < 5) GeneralInformationRow(c, line, line);
  if (line >= 0 && line <= 5) ++line;
}

void DrawHeaderSection(ReportContext& c, bool withPosition, int& line) {
  const CNorvRecord& r = c.record;
  ReportRows& rows = c.rows;
  const QString blank = " ";
  DrawGeneralInformation(c, line);
  rows.DrawLabelValueRow(line++, ReportText(IDS_USER), Q(r.User()), &blank);
  rows.DrawLabelValueRow(line++, ReportText(IDS_JOB), Q(r.JobDescription()), &blank);
  rows.DrawLabelValueRow(line++, ReportText(IDS_LOCATION), Q(r.Location()), &blank);
  ++line;
  rows.DrawLabelValueRow(line++, ReportText(IDS_MEAS_DESCRIPTION), Q(r.MeasurementDescription()), &blank);
  if (withPosition && rv::HasPositionRows(r)) {
    const rv::Position p = rv::PositionOf(r);
    // Degrees are whole and minutes carry three decimals: 45 and 12.5 read 45° 12.500'.
    rows.DrawLabelValueRow(line++, ReportText(IDS_LATITUDE), Q(platform::Format("%d° %s'", p.latDeg, FormatFixedA(p.latMin, 3).c_str())), &blank);
    rows.DrawLabelValueRow(line++, ReportText(IDS_LONGITUDE), Q(platform::Format("%d° %s'", p.lonDeg, FormatFixedA(p.lonMin, 3).c_str())), &blank);
    // Quantity 9 is used for both the unit label and the conversion of the altitude; the two must
    // stay the same number.
    const QString unit = Q(GetWeatherUnitLabel(&r, 9));
    rows.DrawLabelValueRow(line++, ReportText(IDS_ALTITUDE), Q(FormatFixed(ConvertWeatherValue(&r, 9, p.altitude), 1)), &unit);
  }
  rows.DrawLabelValueRow(line++, ReportText(IDS_START_TIME), FormatReportDate(r, r.StartTime()), &blank);
  rows.DrawLabelValueRow(line++, ReportText(IDS_STOP_TIME), FormatReportDate(r, r.StopTime()), &blank);
  // Total elapsed time includes the pauses: a run of 90 with a pause of 30 gives 120. The run time
  // row below leaves the pauses to their own row.
  rows.DrawLabelValueRow(line++, ReportText(IDS_DURATION), Q(FormatDuration(r.RunTime() + r.PauseTime())), &blank);
  rows.DrawLabelValueRow(line++, ReportText(IDS_RUN_TIME), Q(FormatDuration(r.GetDuration())), &blank);
  rows.DrawLabelValueRow(line++, ReportText(IDS_PAUSE), Q(FormatDuration(r.PauseTime())), &blank);
  if (c.state.printCalHist) {
    int64_t time = 0;
    RecordCalibrationInfo info;
    r.GetPreCalibration(time, info);
    rows.DrawLabelValueRow(line++, ReportText(IDS_PRE_CAL), time ? FormatReportDate(r, time) : ReportText(IDS_NONE), &blank);
    // Cleared so that the pre-calibration time cannot carry over into the post-calibration row.
    time = 0;
    r.GetPostCalibration(time, info);
    rows.DrawLabelValueRow(line++, ReportText(IDS_POST_CAL), time ? FormatReportDate(r, time) : ReportText(IDS_NONE), &blank);
    rows.DrawLabelValueRow(line++, ReportText(IDS_CAL_DEVIATION), CalibrationDeviation(r), &blank);
  }
  ++line;
}

void DrawNoteSection(ReportContext& c, int& line) {
  c.rows.DrawHeadingBar(line++, ReportText(IDS_NOTE));
  const auto [left, right] = c.WrapSpan();
  const int height = c.rows.DrawWrappedText(line, Q(c.record.Note()), left, right);
  // The height is turned back into rows, plus two for spacing: a height of 45 at a line height of
  // 15 moves the line on by 5.
  line += height / c.rows.LineHeight() + 2;
}

void DrawNoDataReport(ReportContext& c, int& line) {
  DrawGeneralInformation(c, line);
  c.rows.DrawHeadingBar(line++, ReportText(IDS_NO_DATA));
}

}  // namespace shell
