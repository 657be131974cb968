/*
 * Supplies the parts from which the summary sheet and the summary text are put together: header,
 * time and calibration rows, plus lists of settings, weather and environment values. The row
 * writers work directly on the context's record, and the worksheet ones on its workbook too,
 * without null checks, so both must be set before the call. The time and calibration sheet writers
 * return the next free row, which lets a caller chain them. The list builders write nothing; they
 * return labelled values, with kMissingLevel standing for a value that was not measured.
 */
#include "export/soundlevel/summary_common.h"

#include <cmath>

#include "export/export_data.h"
#include "export/export_time.h"
#include "export/soundlevel/sl_record_values.h"
#include "export/text_columns.h"
#include "platform/registry.h"
#include "records/instrument/instrument_text.h"
#include "records/record/record_helpers.h"

using platform::Format;

namespace slexport {

namespace {

CString Cell(int column, int row) { return CExcelAutomation::CellNameAt(column, row); }

// The calibration before the start (pre) or after the stop; an empty description for none.
RecordCalibrationInfo Calibration(const CNorvRecord& r, bool pre, int64_t& t) {
  RecordCalibrationInfo info;
  pre ? r.GetPreCalibration(t, info) : r.GetPostCalibration(t, info);
  return info;
}

CString Delimiter(const CExportDataContext& c) {
  return CString(1, static_cast<char16_t>(c.GetExportDelimiter(c.m_nExportFormat)));
}

}  // namespace

// Needs the summary sheet to be taken already. The column formats are laid down to row 256 before
// any value, so the rows that follow need a format of their own only where they differ from these.
void BeginSummarySheet(CExportDataContext& c, const CString& greyLastCell) {
  CExcelAutomation& xl = *c.m_pExcel;
  xl.SelectRange(u"A1", u"A256", 0, nullptr, CExcelAutomation::kAlignLeft);
  xl.SelectRange(u"B1", u"B256", 0, c.m_strFmt1.c_str(), CExcelAutomation::kAlignRight);
  xl.SelectRange(u"C1", u"C256", 0, c.m_strFmt1.c_str(), CExcelAutomation::kAlignRight);
  xl.GreyOutMissingValues(u"B2", greyLastCell);
  xl.SetCellText(u"A1", u"Summary");
  xl.BoldRow(1, 1, 1);
}

CString Padded(const CString& label) {
  // Works on a copy because PadRight changes the string it is given.
  CString text = label;
  PadRight(text, 20);
  return text;
}

// Uses fixed cells in rows 2 to 10, below the title that BeginSummarySheet puts in row 1. It
// returns no row, so what follows has to start at row 11 or later.
void WriteExcelHeaderRows(CExportDataContext& c, const CString& firmwareFormat) {
  CExcelAutomation& xl = *c.m_pExcel;
  const CNorvRecord& r = *c.m_pRecord;
  const auto right = CExcelAutomation::kAlignRight;
  xl.SetCellText(u"A2", u"Filename");
  xl.SetCellText(u"B2", r.headerTexts[CNorvRecord::kTextIdentifier], right);
  xl.SetCellText(u"A3", u"Serial Number");
  xl.SetCellFloat(u"B3", r.SerialNumber(), right, c.m_strFmt0.c_str());
  xl.SetCellText(u"A4", u"Model");
  xl.SetCellText(u"B4", ModelDisplayName(r), right, c.m_strFmt0.c_str());
  xl.SetCellText(u"A5", u"Firmware Version");
  // A firmware text that is a number stays one.
  xl.SetCellFormattedValue(u"B5", r.FirmwareText(), firmwareFormat);
  const std::pair<const char16_t*, CString> texts[] = {{u"User", r.User()},
                                                       {u"Location", r.Location()},
                                                       {u"Job Description", r.JobDescription()},
                                                       {u"Note", r.Note()},
                                                       {u"Measurement Description", r.MeasurementDescription()}};
  // The five free texts take rows 6 to 10 in the order of the table; adding one moves the end of
  // the header down.
  int row = 6;
  for (const auto& [label, value] : texts) {
    xl.SetCellText(Cell(1, row), label);
    xl.SetCellText(Cell(2, row++), value);
  }
}

// Writes five rows and returns row + 5. Both lambdas hold row by reference and advance it
// themselves, so the order of the calls below is the order on the sheet.
int WriteExcelTimeRows(CExportDataContext& c, int row) {
  CExcelAutomation& xl = *c.m_pExcel;
  const CNorvRecord& r = *c.m_pRecord;
  auto date = [&](const char16_t* label, int64_t t) {
    xl.SetCellText(Cell(1, row), label);
    xl.SetCellDate(Cell(2, row++), t, c.m_strXlDateTimeFormat);
  };
  auto duration = [&](const char16_t* label, float seconds) {
    xl.SetCellText(Cell(1, row), label);
    xl.SetCellDuration(Cell(2, row++), seconds, c.m_strFmtDuration, FormatDuration(seconds));
  };
  date(u"Start", r.StartTime());
  date(u"Stop", r.StopTime());
  // The duration is run time plus pause, not stop minus start: 3600 s of running and 60 s of pause
  // give 3660 s.
  duration(u"Duration", r.RunTime() + r.PauseTime());
  duration(u"Run Time", r.RunTime());
  duration(u"Pause", r.PauseTime());
  return row;
}

// Writes three rows, before, after and deviation, and returns row + 3. The rows are there even
// without a calibration, reading "None" or "---", so the layout below does not depend on the
// record.
int WriteExcelCalibrationRows(CExportDataContext& c, int row) {
  CExcelAutomation& xl = *c.m_pExcel;
  const CNorvRecord& r = *c.m_pRecord;
  for (bool pre : {true, false}) {
    int64_t t = 0;
    const RecordCalibrationInfo info = Calibration(r, pre, t);
    xl.SetCellText(Cell(1, row), pre ? u"Pre Calibration" : u"Post Calibration");
    if (info.description.empty())
      xl.SetCellText(Cell(2, row), u"None");
    else
      xl.SetCellDate(Cell(2, row), t, c.m_strXlDateTimeFormat);
    ++row;
  }
  bool missing = false;
  xl.SetCellText(Cell(1, row), u"Calibration Deviation");
  xl.SetCellText(Cell(2, row), CalibrationDeviation(r, " dB", missing));
  return row + 1;
}

void WriteTextHeaderLines(CExportDataContext& c, CExportTextFile& f) {
  const CNorvRecord& r = *c.m_pRecord;
  const CString d = Delimiter(c);
  // The texts a user typed may hold the delimiter, a quote or a line break.
  auto line = [&](const char16_t* label, const CString& value) { f.Write(label + d + QuoteExportField(value, d[0]) + u"\n"); };
  line(u"Filename", r.headerTexts[CNorvRecord::kTextIdentifier]);
  // Padded with zeros to five digits, so 123 is written as 00123; the worksheet stores the plain
  // number.
  line(u"Serial Number", Format("%.5d", r.SerialNumber()));
  line(u"Model", ModelDisplayName(r));
  line(u"Firmware version", r.FirmwareText());
  line(u"User", r.User());
  line(u"Location", r.Location());
  line(u"Job Description", r.JobDescription());
  line(u"Note", r.Note());
  line(u"Measurement Description", r.MeasurementDescription());
}

void WriteTextTimeLines(CExportDataContext& c, CExportTextFile& f) {
  const CNorvRecord& r = *c.m_pRecord;
  const CString d = Delimiter(c);
  // Values are not quoted here, because a date and time value holds the delimiter on purpose: it
  // makes two fields, and quoting would join them into one.
  auto line = [&](const char16_t* label, const CString& value) { f.Write(label + d + value + u"\n"); };
  auto dateTime = [&](int64_t t) {
    return FormatRecordTime(t, c.m_strDateFormat) + d + FormatRecordTime(t, u"%H:%M:%S");
  };
  line(u"Start", dateTime(r.StartTime()));
  line(u"Stop", dateTime(r.StopTime()));
  line(u"Duration", FormatDuration(r.RunTime() + r.PauseTime()));
  line(u"Run Time", FormatDuration(r.RunTime()));
  line(u"Pause", FormatDuration(r.PauseTime()));
}

// A calibration line has three fields, label, date and time, or two when the value is "None". The
// deviation is written without a unit here, unlike the " dB" on the worksheet.
void WriteTextCalibrationLines(CExportDataContext& c, CExportTextFile& f) {
  const CNorvRecord& r = *c.m_pRecord;
  const CString d = Delimiter(c);
  f.Write(u"\n");
  for (bool pre : {true, false}) {
    int64_t t = 0;
    const RecordCalibrationInfo info = Calibration(r, pre, t);
    const CString value = info.description.empty()
                              ? CString(u"None")
                              : FormatRecordTime(t, c.m_strDateFormat) + d + FormatRecordTime(t, u"%H:%M:%S");
    f.Write((pre ? u"Pre Calibration" : u"Post Calibration") + d + value + u"\n");
  }
  bool missing = false;
  const CString deviation = CalibrationDeviation(r, "", missing);
  // A missing deviation is followed by an extra blank line.
  f.Write(u"Calibration Deviation" + d + deviation + (missing ? u"\n\n" : u"\n"));
}

// The name follows the instrument family found from the record's model text. A family not listed
// gives an empty text, so the model row keeps its label with no value.
CString ModelDisplayName(const CNorvRecord& r) {
  switch (GetInstrumentFamily(r.ModelText())) {
    case 1: return u"Tidewell Vyx\u00AE";
    case 2: return u"Pellacord\u2122 Vyx";
    case 3: return u"Model Q47";
    default: return {};
  }
}

CString DetectorText(const CNorvRecord& r) {
  const int d = r.DetectorCode();
  // Codes other than 1 and 3 count as "Slow".
  return d == 1 ? u"Fast" : d == 3 ? u"Impulse" : u"Slow";
}

CString MicrophoneCorrectionText(const CNorvRecord& r) {
  static const char16_t* kTexts[] = {u"Off", u"RI:FF", u"FF:RI", u"FF:RI 7704/2", u"FF:FF 7704/2", u"FF:90 7704/2"};
  const int code = r.MicrophoneCorrection();
  // The bounds check protects the table, so it has to grow together with it; codes outside 0..5
  // give "N/A".
  return code >= 0 && code <= 5 ? kTexts[code] : u"N/A";
}

// Builds the code that BandwidthCodeText expects: 0 none, 1 octave, 2 third-octave, 3 both.
CString BandwidthText(const CNorvRecord& r) {
  const int o = r.HasOctaveBands() ? 1 : 0, t = r.HasThirdOctaveBands() ? 1 : 0;
  int code = o ? o + t : t ? 2 : 0;
  // With both switches on the sum is 2, which already means third-octave alone, so it is raised to
  // 3.
  if (o && code == 2) code = 3;
  return BandwidthCodeText(code);
}

CString BandwidthCodeText(int code) {
  return code == 1 ? u"1/1 Octave" : code == 2 ? u"1/3 Octave" : code == 3 ? u"1/1 and 1/3" : u"None";
}

// Both calibrations are needed; without either one the result is "---" and missing is set. A post
// calibration with a source above 0 has its level shown as the deviation itself. If only the pre
// calibration has such a source, the text is "Unknown" and missing stays false. Otherwise the
// difference is shown: 113.95 before and 114.10 after give 0.15.
CString CalibrationDeviation(const CNorvRecord& r, const char* unit, bool& missing) {
  int64_t t = 0;
  RecordCalibrationInfo pre, post;
  // Both calls share t, whose value is not used here.
  r.GetPreCalibration(t, pre);
  r.GetPostCalibration(t, post);
  missing = pre.description.empty() || post.description.empty();
  if (missing) return u"---";
  if (post.source > 0) return FormatFixed(post.level, 2) + platform::FromUtf8(unit);
  if (pre.source > 0) return u"Unknown";
  return FormatFixed(post.level - pre.level, 2) + platform::FromUtf8(unit);
}

// Linear integration has no detector and gives -1; otherwise the detector code is turned into an
// index.
int LeqDetector(const CNorvRecord& r) {
  return r.IntegrationMethod() == 0 ? -1 : CNorvRecord::DetectorCodeToIndex(r.DetectorCode());
}

std::vector<std::pair<CString, CString>> OverallSettings(const CExportDataContext& c) {
  const CNorvRecord& r = *c.m_pRecord;
  std::vector<std::pair<CString, CString>> rows = {
      {u"RMS Weight", c.m_strFreqWeighting + u" Weighting"},
      {u"Peak Weight", c.m_strPeakWeighting + u" Weighting"},
      {u"Detector", DetectorText(r)},
      {u"Preamp", r.PreampName()},
      {u"Microphone Correction", MicrophoneCorrectionText(r)},
      {u"Integration Method", r.IntegrationMethod() == 0 ? u"Linear" : u"Exponential"}};
  // The OBA rows appear if the record holds octave or third-octave data, so the list has six or
  // ten rows.
  if (r.FlagWord() & (kOctaveData | kThirdOctaveData)) {
    rows.push_back({u"OBA Range", r.ObaRange() == 0 ? u"Normal" : u"Low"});
    rows.push_back({u"OBA Bandwidth", BandwidthText(r)});
    rows.push_back({u"OBA Freq. Weighting", c.m_strSpectrumWeighting + u" Weighting"});
    rows.push_back({u"OBA Max Spectrum", r.MaxSpectrumMode() != 0 ? u"Bin Max" : u"At Lmax"});
  }
  return rows;
}

// Gives a level only if the record is flagged for it, holds octave data with the octave bands
// switched on, and has spectrum weighting 2. On false, level is left untouched, so callers must
// test the result before reading it.
bool CorrectedDba(const CExportDataContext& c, float& level) {
  const CNorvRecord& r = *c.m_pRecord;
  if (!(r.FlagWord() & kCorrectedDba) || !(r.FlagWord() & kOctaveData) || !r.HasOctaveBands() || c.m_nSpectrumWeighting != 2)
    return false;
  float bands[12];
  // All 12 octave bands of set 0 are filled before the call, because GetCorrectedDba receives only
  // the bare array.
  for (int b = 0; b < 12; ++b) bands[b] = r.OctaveValue(0, b);
  level = GetCorrectedDba(bands);
  return true;
}

CString CounterCountText(bool kept, int32_t count) { return kept ? Format("%d", count) : CString(u"---"); }

// A counter that was not kept shows "---" whatever the width; a width of 0 or less means no
// padding.
CString CounterSecondsText(bool kept, float seconds, int width) {
  if (!kept) return u"---";
  return width > 0 ? FormatFixed(seconds, 1, width) : FormatFixed(seconds, 1);
}

// The rows are printed unless the setting is stored as 0; without a stored setting they are
// printed.
bool PrintCalibrationRows() { return platform::Profile::GetInt("Settings", "PrintCalHist", 1) != 0; }

// The percentage goes into the name with two decimals, so 5 becomes "5.00". LNF names get -1 for
// weighting and detector, since their pattern has no place for either. The index is not checked
// against statPercentages.
CString StatisticsName(const CExportDataContext& c, int i) {
  const CNorvRecord& r = *c.m_pRecord;
  const CString p = FormatFixed(r.statPercentages[static_cast<size_t>(i)], 2);
  CString name;
  if (r.UsesLnfStatistics())
    FormatMetricName(name, u"LNF ", -1, -1, p);
  else
    FormatMetricName(name, u"L%s%s", c.m_nFreqWeighting, c.m_nDetector, p);
  return name;
}

// Returns an empty list unless the model, firmware, data flag and sensor mode all allow weather
// data. Mode 2 is a weather station, with unit conversion and 20 rows. Other modes above 0 give 11
// rows, where the temperature and humidity places carry the names of the auxiliary inputs and
// their values stay unconverted.
std::vector<WeatherRow> WeatherRows(const CNorvRecord& r) {
  std::vector<WeatherRow> rows;
  const int mode = r.WeatherSensorMode();
  if (!IsQ47AtLeast(r, 1.2f) || !(r.FlagWord() & kWeatherData) || mode <= 0) return rows;
  const bool station = mode == 2;
  const CIntervalInfo::Weather weather = GetRecordWeather(r);
  auto value = [&](WeatherValue v, int quantity, bool convert) {
    // The missing marker is set before the conversion, and only values above it are converted. In
    // the other order a marker would be turned into a plausible reading in another unit.
    float x = OrMissingAbove(Weather(weather, v), 10000.0f);
    if (convert && x > kMissingLevel) x = ConvertWeatherValue(&r, quantity, x);
    return x;
  };
  auto add = [&](const CString& label, WeatherValue v, int quantity, bool convert) {
    WeatherRow row;
    row.label = label;
    row.value = value(v, quantity, convert);
    // Quantity 0 stands for the durations, which are in seconds and have no unit label to look up.
    row.unit = quantity ? GetWeatherUnitLabel(&r, quantity) : CString(u"s");
    rows.push_back(row);
  };
  add(u"Avg Wind Speed", kWindAvg, 1, station);
  add(u"Gust Speed", kGustSpeed, 1, station);
  add(u"Min Wind Speed", kWindMin, 1, station);
  {
    const int dm = r.WindDirectionMode();
    WeatherRow dir;
    dir.label = dm == 0 ? u"Gust Dir (Compass)" : dm == 2 ? u"Gust Dir (% Percent)" : dm == 3 ? u"Gust Dir (V Volts)"
                                                                                       : u"Gust Dir (\u00B0 Degrees)";
    // Fills the text and the unit as well as returning the value. The text is kept only in compass
    // mode (0); the other modes show the number.
    dir.value = FormatWindDirection(dir.text, dir.unit, weather.gustDirection, dm);
    if (dm != 0) dir.text.clear();
    // A direction the station did not measure is missing like the other weather values; turned
    // into a direction, its marker would read as north.
    if (std::fabs(weather.gustDirection) >= 10000.0f) {
      dir.value = kMissingLevel;
      dir.text.clear();
    }
    rows.push_back(dir);
  }
  // Carries only its label and the windy flag; no value is worked out for it here.
  WeatherRow windy;
  windy.label = u"Windy Dir";
  windy.windy = true;
  rows.push_back(windy);
  const CString in1 = r.AuxInputName(1), in2 = r.AuxInputName(2);
  add(station ? CString(u"Avg Temp") : in1 + u" Avg", kAux1Avg, 2, station);
  add(station ? CString(u"Max Temp") : in1 + u" Max", kAux1Max, 2, station);
  add(station ? CString(u"Min Temp") : in1 + u" Min", kAux1Min, 2, station);
  add(station ? CString(u"Avg Humidity") : in2 + u" Avg", kAux2Avg, 3, station);
  add(station ? CString(u"Max Humidity") : in2 + u" Max", kAux2Max, 3, station);
  add(station ? CString(u"Min Humidity") : in2 + u" Min", kAux2Min, 3, station);
  if (station) {
    // Conversion is fixed to true because this block runs for a station only.
    add(u"Barometer Avg", kBaroAvg, 4, true);
    add(u"Barometer High", kBaroHigh, 4, true);
    add(u"Barometer Low", kBaroLow, 4, true);
    add(u"Rain Accumulation", kRainAcc, 5, true);
    add(u"Rain Max Rate", kRainRate, 6, true);
    add(u"Rain Duration", kRainDuration, 0, false);
    add(u"Hail Accumulation", kHailAcc, 7, true);
    add(u"Hail Max Rate", kHailRate, 8, true);
    add(u"Hail Duration", kHailDuration, 0, false);
  }
  return rows;
}

// Gives six rows, or none if the firmware is too old or the preamplifier has no named sensor. The
// order of values must match that of kLabels, since one index serves both.
std::vector<EnvironmentRow> EnvironmentRows(const CNorvRecord& r) {
  std::vector<EnvironmentRow> rows;
  if (!IsQ47AtLeast(r, 1.6f) || !*PreampSensorName(r)) return rows;
  const PreampSensors s = GetPreampSensors(r);
  const float values[6] = {s.temperatureMax, s.temperatureMin, s.humidityMax, s.humidityMin, s.dewPointMax, s.dewPointMin};
  const bool imperial = r.WeatherUnitSystem() == 1;
  const CString degrees = imperial ? u"\u00B0F" : u"\u00B0C";
  static const char16_t* kLabels[6] = {u"Temperature Max",       u"Temperature Min", u"Relative Humidity Max",
                                       u"Relative Humidity Min", u"Dew Point Max",   u"Dew Point Min"};
  for (int i = 0; i < 6; ++i) {
    // Indexes 2 and 3 are humidity; the temperatures and dew points around them share the degree
    // unit and the conversion.
    const bool temperature = i < 2 || i >= 4;
    float v = values[i];
    // Tested on the reading as stored, before any conversion. A missing value skips the Fahrenheit
    // step, which would turn -99.94 into about -147.9 and hide the marker; a real 25 becomes 77.
    if (v >= 1000.0f || v <= -1000.0f)
      v = kMissingLevel;
    else if (temperature && imperial)
      v = v * 9.0f / 5.0f + 32.0f;
    rows.push_back({kLabels[i], v, temperature ? degrees : CString(u"%RH")});
  }
  return rows;
}

}  // namespace slexport
