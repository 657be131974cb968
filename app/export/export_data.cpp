#include "export/export_data.h"

#include <QProcess>
#include <QUrl>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <exception>
#include <filesystem>

#include "export/export_message.h"
#include "export/soundlevel/event_history_export.h"
#include "export/soundlevel/meas_history_export.h"
#include "export/soundlevel/oba_export.h"
#include "export/soundlevel/session_log_export.h"
#include "export/soundlevel/sl_record_values.h"
#include "export/soundlevel/statistics_export.h"
#include "export/soundlevel/summary_export.h"
#include "export/soundlevel/time_history_export.h"
#include "export/spectral/fft_history_export.h"
#include "export/spectral/fft_overall_export.h"
#include "export/spectral/rt60_detail_export.h"
#include "platform/file.h"
#include "platform/folders.h"
#include "platform/locale.h"
#include "platform/registry.h"
#include "platform/ui/dialog_services.h"
#include "platform/uihook.h"
#include "records/record/norv_record.h"
#include "records/record/record_list.h"

using platform::FromUtf8;
using platform::ToUtf8;

const int kDefaultMetricColumns[16][3] = {{0, 1, 2},  {1, 2, 2},  {2, 2, 2},  {3, 2, 2},
                                          {4, 2, 2},  {5, 2, 2},  {6, 2, 2},  {7, 2, 2},
                                          {14, 2, 2}, {8, 2, 2},  {9, 2, 2},  {10, 2, 2},
                                          {11, 2, 2}, {12, 2, 2}, {14, 2, 2}, {13, 2, 2}};

namespace {
using platform::Profile;
constexpr const char* S = CExportOptions::kSection;

// Characters a file name may not hold; control characters are refused too.
bool IsNameChar(char16_t c) { return c >= 0x20 && CString(u"<>:\"/\\|?*").find(c) == CString::npos; }

int ShowBox(const CString& text, unsigned type) { return corvane_export::ExportMessage(text, type); }
}  // namespace

// ---------------------------------------------------------------- options

// The int keys of the section, with their members and defaults.
struct IntKey {
  const char* key;
  int CExportOptions::*member;
  int defaultValue;
};
constexpr IntKey kIntKeys[] = {
    {"Summary", &CExportOptions::summary, 1},         {"StatisticalData", &CExportOptions::statistics, 0},
    {"TimeHistory", &CExportOptions::timeHistory, 1}, {"Meas History", &CExportOptions::measHistory, 0},
    {"Exceed Data", &CExportOptions::events, 0},      {"Exp Ln Table", &CExportOptions::lnTable, 0},
    {"Ln Interval", &CExportOptions::lnInterval, 300}, {"LaunchViewer", &CExportOptions::launchViewer, 1},
    {"ExportCSV", &CExportOptions::exportFormat, 0},  {"Delimiter Index", &CExportOptions::delimiterIndex, 0},
};

void CExportOptions::Load() {
  for (const IntKey& k : kIntKeys) this->*k.member = Profile::GetInt(S, k.key, k.defaultValue);
  exportFormat = std::clamp(exportFormat, 0, 3);
  viewerApp = Profile::GetString(S, "ViewerApp", u"");
  defaultDirectory = Profile::GetString(S, "DefaultDirectory", u"");
}

void CExportOptions::Save() const {
  // One write of the profile for all the options.
  platform::RegValueList values;
  for (const IntKey& k : kIntKeys) values.emplace_back(k.key, platform::RegValue::Dword(static_cast<uint32_t>(this->*k.member)));
  values.emplace_back("ViewerApp", platform::RegValue::String(viewerApp));
  values.emplace_back("DefaultDirectory", platform::RegValue::String(defaultDirectory));
  Profile::WriteValues(S, values);
}

// ---------------------------------------------------------------- text file

void CExportTextFile::WriteUtf8(std::string_view text) {
  for (char c : text) {
    if (c == '\n') {
      bytes_ += "\r\n";
      ++lines_;
    } else {
      bytes_ += c;
    }
  }
  FlushIfFull();
}

void CExportTextFile::Write(const CString& text) { WriteUtf8(ToUtf8(text)); }

void CExportTextFile::WriteRaw(std::string_view text, size_t lines) {
  bytes_.append(text);
  lines_ += lines;
  FlushIfFull();
}

void CExportTextFile::Flush() {
  if (!sink_ || bytes_.empty()) return;
  sink_(bytes_);
  bytes_.clear();
}

// ---------------------------------------------------------------- context

CExportDataContext::CExportDataContext() {
  m_options.Load();
  m_bSummary = m_options.summary;
  m_bStatistics = m_options.statistics;
  m_bTimeHistory = m_options.timeHistory;
  m_bMeasHistory = m_options.measHistory;
  m_bEvents = m_options.events;
  m_bLnTable = m_options.lnTable;
  m_bLaunchViewer = m_options.launchViewer;
  m_nExportFormat = m_options.exportFormat;
  m_nDelimiterIndex = m_options.delimiterIndex;
  m_strViewerApp = m_options.viewerApp;
  m_strDefaultDirectory = m_options.defaultDirectory;
  m_pMetricColumns = kDefaultMetricColumns;
  m_strDecimal = CString(1, static_cast<char16_t>(platform::DecimalSeparator()));
  InstallSessionLogWriters(m_writers);
  InstallSoundLevelSummaryWriters(m_writers);
  InstallTimeHistoryWriters(m_writers);
  InstallEventHistoryWriters(m_writers);
  InstallMeasHistoryWriters(m_writers);
  InstallRt60DetailWriters(m_writers);
  InstallFftWriters(m_writers);
}

CExportDataContext::~CExportDataContext() {
  ClearCondFormats();
  m_pExcel.reset();
  m_options.launchViewer = m_bLaunchViewer;
  m_options.exportFormat = m_nExportFormat;
  m_options.delimiterIndex = m_nDelimiterIndex;
  m_options.viewerApp = m_strViewerApp;
  m_options.defaultDirectory = m_strDefaultDirectory;
  m_options.Save();
}

void CExportDataContext::ClearCondFormats() {
  for (auto& q : m_arrCondFormats) {
    for (int i = 0; i < q.GetSize(); ++i) delete q.GetAt(i);
    q.RemoveAll();
  }
}

void CExportDataContext::ApplyThresholdQueue(int queue, int firstRow, int lastRow, bool keepRules) {
  if (queue < 1 || queue > 3 || !m_pExcel) return;
  auto& q = m_arrCondFormats[static_cast<size_t>(queue - 1)];
  for (int i = 0; i < q.GetSize(); ++i) {
    CMyCondFormat* rule = q.GetAt(i);
    rule->m_strFirstCell = CExcelAutomation::CellNameAt(rule->m_nFirstColumn, firstRow);
    rule->m_strLastCell = CExcelAutomation::CellNameAt(rule->m_nLastColumn, lastRow);
    m_pExcel->ApplyThresholdColours(rule->m_strFirstCell, rule->m_strLastCell,
                                    FromUtf8(platform::FormatA("%.2f", rule->m_fThreshold1)), 0);
  }
  if (keepRules) return;
  for (int i = 0; i < q.GetSize(); ++i) delete q.GetAt(i);
  q.RemoveAll();
}

void CExportDataContext::SetDateFormats(int dateOrder) {
  const bool dayFirst = dateOrder == 1;
  m_strDateFormat = dayFirst ? u"%d/%m/%Y" : u"%Y/%m/%d";
  m_strXlDateFormat = dayFirst ? u"dd/mm/yyyy" : u"yyyy/mm/dd";
  m_strDateTimeFormat = dayFirst ? u"%d/%m/%Y %H:%M:%S" : u"%Y/%m/%d %H:%M:%S";
  m_strXlDateTimeFormat = m_strXlTimeStampFormat = dayFirst ? u"dd/mm/yyyy  h:mm:ss" : u"yyyy/mm/dd  h:mm:ss";
}

void CExportDataContext::SetRecordList(CRecordList* list) {
  m_pRecordList = list;
  m_nInstrumentFamily = list ? list->familyWord : 0;
}

int CExportDataContext::SetExportRecord(CNorvRecord* r) {
  if (!r) return 0;
  m_pRecord = r;
  SetDateFormats(m_bYearFirstDates ? 0 : r->DateOrder());
  switch (r->recordType) {
    case CNorvRecord::kSoundLevel: {
      m_bHasTimeHistory = r->timeHistory.samples.GetSize() > 0;
      m_bHasStatistics = HasStatisticsData(*r);
      // The record's own instrument decides, not whichever is connected now.
      const CString& model = r->ModelText();
      const bool q47 = model.rfind(u"Q47", 0) == 0;
      const bool vyx13 = model.rfind(u"Vyx", 0) == 0 && r->FirmwareVersion() >= 1.3f - 1e-6f;
      m_bHasMeasHistory = (q47 || vyx13) && r->IntervalCount() >= 1;
      m_bHasEvents = r->EventCount() > 0;
      break;
    }
    case CNorvRecord::kRt60:
      m_bHasStatistics = m_bHasEnsemble = r->GetRt60EnsembleCount() > 0;
      m_bHasMeasHistory = m_bHasTimeHistory = 0;
      m_bHasEvents = r->EventCount() > 0;
      m_bHasDecayHistories = CountEventSamples(*r) > 0;
      break;
    case CNorvRecord::kFft:
      m_bHasStatistics = 1;
      m_bHasTimeHistory = m_bHasFftHistory = r->FftHistoryFlag() != 0;
      m_bHasEvents = 0;
      m_bHasTonality = m_bTonality = r->FftTonality() != 0;
      break;
    default:
      break;
  }
  ApplyRecordMask();
  return 1;
}

void CExportDataContext::ApplyRecordMask() {
  m_bSummary = m_options.summary;
  m_bStatistics = m_options.statistics && m_bHasStatistics;
  m_bTimeHistory = m_options.timeHistory && m_bHasTimeHistory;
  m_bMeasHistory = m_options.measHistory && m_bHasMeasHistory;
  m_bEvents = m_options.events && m_bHasEvents;
  if (m_pRecord && m_pRecord->recordType != CNorvRecord::kFft) m_bTonality = m_bTonality && m_bHasTonality;
}

void CExportDataContext::SetOutputDirectory(const CString& path) {
  size_t p = path.find_last_of(u"/\\");
  m_strOutputDirectory = p != CString::npos && p >= 1 ? path.substr(0, p) : CString();
}

CString CExportDataContext::OutputFolder() const {
  CString folder = m_strDefaultDirectory;
  if (folder.empty()) folder = Profile::GetString(S, "DefaultDirectory", u"");
  if (folder.empty()) folder = FromUtf8(platform::DocumentsFolder().string());
  if (folder.empty()) folder = FromUtf8(platform::CommonDataFolder().string());
  if (!folder.empty() && folder.back() != u'/') folder += u'/';
  return folder;
}

CString CExportDataContext::MakeOutputName() {
  static int s_nameCounter = 0;  // the process-wide counter of unnamed records
  CString name = m_pRecord ? m_pRecord->headerTexts[CNorvRecord::kTextIdentifier] : CString();
  size_t dot = name.rfind(u'.');
  if (dot != CString::npos && dot >= 1) name[dot] = u'_';
  // A name from an instrument must not reach outside the chosen folder.
  for (auto& c : name)
    if (!IsNameChar(c)) c = u'_';
  name = platform::Trim(name);
  if (name == u"." || name == u"..") name.clear();
  if (name.empty()) {
    CString model = m_pRecord ? m_pRecord->ModelText() : CString();
    for (auto& c : model)
      if (!IsNameChar(c)) c = u'_';
    name = model + platform::Format("File.%03d", s_nameCounter++);
  }
  if (m_bExportAll && m_bUsePrefix && !m_strPrefix.empty()) name = m_strPrefix + name;
  return OutputFolder() + name;
}

CString CExportDataContext::WithExtension(const CString& typed) const {
  // Blanks typed after the name are not kept: a file "x.csv " would hide its extension.
  const CString path = platform::Trim(typed);
  std::filesystem::path p(ToUtf8(path));
  CString ext = platform::ToLower(FromUtf8(p.extension().string()));
  if (m_nExportFormat == kExportExcel) {
    if (ext == u".xls" || ext == u".xlsx") return path;
    return path + u".xlsx";
  }
  const CString want = m_nExportFormat == kExportCsv ? u".csv" : u".txt";
  return ext == want ? path : path + want;
}

int CExportDataContext::GetExportDelimiter(int format) const {
  if (format < 0) return u',';
  if (format == 0 || format == 1) return m_strDecimal == u"," ? u';' : u',';
  if (format == 2 || format == 3) return m_strDelimiter.empty() ? u'\t' : m_strDelimiter[0];
  return u',';
}

CString CExportDataContext::LocalizeDecimal(const CString& number) const {
  if (m_strDecimal == u".") return number;
  CString s = number;
  for (auto& c : s)
    if (c == u'.') c = m_strDecimal.empty() ? u'.' : m_strDecimal[0];
  return s;
}

CMyCondFormat* CExportDataContext::MakeCondFormat(int metric, int column) const {
  if (metric > 80 || metric < 0) return nullptr;
  int row = 1, weighting = 0;
  if ((metric >= 0 && metric <= 4) || (metric >= 71 && metric <= 73) || (metric >= 75 && metric <= 80)) {
    row = metric == 2 ? 0 : 1;
    weighting = metric == 2 ? m_nPeakWeighting : m_nFreqWeighting;
  } else if (metric >= 6 && metric <= 16) {
    row = metric == 7 ? 0 : 1, weighting = 0;
  } else if (metric >= 17 && metric <= 27) {
    row = metric == 18 ? 0 : 1, weighting = 1;
  } else if (metric >= 28 && metric <= 38) {
    row = metric == 29 ? 0 : 1, weighting = 2;
  } else {
    return nullptr;
  }
  auto* rule = new CMyCondFormat;
  rule->m_nFirstColumn = rule->m_nLastColumn = column;
  rule->m_fThreshold1 = m_fCondThresholds[row][std::clamp(weighting, 0, 2)];
  return rule;
}

bool CExportDataContext::TakeSheet(const CString& name) {
  ThrowIfCancelled();
  if (!m_pExcel) return false;
  bool ok = m_pExcel->SelectSheet(static_cast<short>(m_nSheet), name);
  ++m_nSheet;
  return ok;
}

// ---------------------------------------------------------------- drivers

bool CExportDataContext::ConfirmOverwrite(const CString& path) {
  return ShowBox(platform::Format("A file named '%s' already exists in this location. Do you want to replace it?",
                                  ToUtf8(path).c_str()),
                 platform::MB_YESNO | platform::MB_ICONQUESTION) == platform::IDYES;
}

bool CExportDataContext::ShowResult(const CString& path, bool workbook) {
  if (!workbook && !m_strViewerApp.empty())
    return QProcess::startDetached(QString::fromStdU16String(m_strViewerApp), {QString::fromStdU16String(path)});
  return corvane_export::OnUiThread(
      [&] { return platform::Dialogs().OpenUrl(QUrl::fromLocalFile(QString::fromStdU16String(path))) ? 1 : 0; });
}

void CExportDataContext::ResetPerExport() {
  const CNorvRecord* r = m_pRecord;
  m_chDelimiter = u',';
  m_nFreqWeighting = std::clamp(CNorvRecord::FreqWeightingCodeToIndex(r->FreqWeightingCode()), 0, 2);
  m_nPeakWeighting = std::clamp(CNorvRecord::PeakWeightingCodeToIndex(r->PeakWeightingCode()), 0, 2);
  m_nSpectrumWeighting = std::clamp(CNorvRecord::SpectrumWeightingCodeToIndex(r->SpectrumWeightingCode()), 0, 2);
  static const char16_t* kWeightings[] = {u"A", u"C", u"Z"};
  m_strFreqWeighting = kWeightings[m_nFreqWeighting];
  m_strPeakWeighting = kWeightings[m_nPeakWeighting];
  m_strSpectrumWeighting = kWeightings[m_nSpectrumWeighting];
  const int detector = r->DetectorCode();
  m_strDetector = detector == 3 ? u"I" : detector == 2 ? u"S" : u"F";
  m_nDetector = CNorvRecord::DetectorCodeToIndex(detector);
  m_nMetricColumns = 16;
  m_pMetricColumns = kDefaultMetricColumns;
  m_nOctaveBandSets = std::popcount(static_cast<uint32_t>(r->FlagWord()) >> 6 & 0xFu);
  // Thresholds and band limits come from this record, never from an earlier record's.
  LoadRecordLimits(*this);
}

int CExportDataContext::ExportRecord(int closeExcel) {
  if (!m_pRecord) return 1;
  // One record's failure ends its file only; the old file stays and a batch goes on. Nothing
  // may leave the worker, whatever was thrown.
  auto failed = [this](const char* reason) {
    m_pExcel.reset();
    ShowBox(platform::Format("The file \"%s\" could not be written:\n%s", ToUtf8(m_strOutputPath).c_str(), reason),
            platform::MB_OK | platform::MB_ICONWARNING);
    return 0;
  };
  try {
    return ExportRecordGuarded(closeExcel);
  } catch (const ExportCancelled&) {
    m_pExcel.reset();
    return 0;
  } catch (const std::exception& e) {
    return failed(e.what());
  } catch (...) {
    return failed("unknown error");
  }
}

int CExportDataContext::ExportRecordGuarded(int closeExcel) {
  ThrowIfCancelled();
  if (m_strFileName.empty() && m_strOutputPath.empty()) {
    ShowBox(u"Please specify an output filename", platform::MB_OK | platform::MB_ICONWARNING);
    return 0;
  }
  if (m_strOutputPath.empty()) m_strOutputPath = OutputFolder() + m_strFileName;
  m_strOutputPath = WithExtension(m_strOutputPath);
  // A record without run time is skipped before its target is touched.
  if (m_pRecord->recordType == CNorvRecord::kSoundLevel && m_pRecord->GetDuration() <= 0.0f) {
    ShowBox(platform::Format("Record %s has 0 runtime.  Data not exported.",
                             ToUtf8(m_pRecord->headerTexts[CNorvRecord::kTextIdentifier]).c_str()),
            platform::MB_OK);
    return 1;
  }
  // Without the workbook writer no workbook can be made: said before any question about the
  // old file, which stays as it was.
  if (m_nExportFormat == kExportExcel) {
    const xlsx::Writer writer = xlsx::LoadWriter(m_workbookWriter);
    if (!writer.entry) {
      m_bWorkbookWriterMissing = true;
      ShowBox(platform::Format("The file \"%s\" could not be written:\n%s", ToUtf8(m_strOutputPath).c_str(),
                               writer.error.c_str()),
              platform::MB_OK | platform::MB_ICONWARNING);
      return 0;
    }
  }
  std::error_code ec;
  if (std::filesystem::exists(ToUtf8(m_strOutputPath), ec) && m_bAskOverwrite && !ConfirmOverwrite(m_strOutputPath))
    return 0;
  ResetPerExport();
  if (m_nExportFormat == kExportExcel) return ExportToExcel(closeExcel);
  return WriteTextFile();
}

int CExportDataContext::WriteTextFile() {
  // The file is streamed to a temporary name beside the target: a long time history needs no
  // memory of its size, and a failure or cancel leaves the old file.
  // A target that is a link stays one: the file it names is replaced.
  platform::AtomicFileWriter out(platform::FileNamedBy(ToUtf8(m_strOutputPath)));
  CExportTextFile file;
  file.SetSink([&out](std::string_view bytes) { out.file().Write(bytes.data(), bytes.size()); });
  CNorvRecord* r = m_pRecord;
  auto run = [&](const TextWriter& w, bool on) {
    ThrowIfCancelled();
    if (on && w) w(*this, file);
  };
  auto& W = m_writers;
  if (r->recordType == CNorvRecord::kSoundLevel) {
    run(W.textSummary, m_bSummary);
    run(W.textSessionLog, true);
    run(W.textTimeHistory, m_bTimeHistory);
    run(W.textStatistics, m_bStatistics);
    run(W.textMeasHistory, m_bMeasHistory);
    run(W.textEventHistory, m_bEvents);
  } else if (r->recordType == CNorvRecord::kRt60) {
    run(W.textRt60Summary, m_bSummary);
    int decays = 0;
    ThrowIfCancelled();
    if (m_bEvents && W.textRt60Detail) decays = W.textRt60Detail(*this, file);
    run(W.textRt60Ensemble, m_bStatistics);
    ThrowIfCancelled();
    if (m_bEvents && decays >= 1 && m_bHasDecayHistories && W.textEventDetails) W.textEventDetails(*this, file, decays);
  } else if (r->recordType == CNorvRecord::kFft) {
    run(W.textFftSummary, m_bSummary);
    run(W.textSessionLog, m_bSummary);
    run(W.textFftOverall, m_bStatistics);
    run(W.textFftHistory, m_bTimeHistory);
    run(W.textFftTonality, m_bTonality);
  }
  ThrowIfCancelled();
  file.Flush();
  out.Commit();
  m_strLastWritten = m_strOutputPath;
  if (m_bLaunchViewer && !ShowResult(m_strOutputPath, false)) {
    ShowBox(u"The viewer application could not be started.", platform::MB_OK | platform::MB_ICONWARNING);
    return 0;
  }
  return 1;
}

void CExportDataContext::RunExcelWriters(CExcelAutomation& xl) {
  CNorvRecord* r = m_pRecord;
  auto& W = m_writers;
  auto run = [&](const ExcelWriter& w, bool on) {
    ThrowIfCancelled();
    if (on && w) w(*this);
  };
  if (r->recordType == CNorvRecord::kSoundLevel) {
    const int64_t samples = r->timeHistory.samples.GetSize();
    // Only the time-history sheet count is budgeted; sheets appear as writers take them.
    int n = 1 + m_bSummary + (m_bStatistics ? 1 : 0) + (m_bMeasHistory ? 1 : 0) + (m_bEvents ? 1 : 0);
    // Every row gets a sheet: a full sheet holds whole blocks, and the format has no sheet cap.
    m_nTimeHistorySheets = m_bTimeHistory ? TimeHistorySheetCount(samples, m_nRowsPerSheet) : 0;
    xl.EnsureSheetCount(n + m_nTimeHistorySheets);
    // A long time history needs the package's 64-bit records; the hint must come first.
    if (m_bTimeHistory) xl.SetExpectedCells(samples * (CTimeHistoryRows(*r).ValueCount() + 7));
    m_nSheet = 1;
    const bool spectra = slexport::HasOctaveSpectra(*r) || slexport::HasThirdSpectra(*r);
    run(W.excelSummary, m_bSummary);
    run(W.excelObaSpectra, m_bSummary && spectra);
    run(W.excelSpectralDist, m_bSummary && slexport::BandHistogramCount(*r) > 0);
    run(W.excelSessionLog, true);
    run(W.excelStatistics, m_bStatistics && m_bHasStatistics);
    run(W.excelTimeHistory, m_bTimeHistory && m_bHasTimeHistory);
    run(W.excelMeasHistory, m_bMeasHistory && m_bHasMeasHistory);
    run(W.excelEventHistory, m_bEvents && m_bHasEvents);
  } else if (r->recordType == CNorvRecord::kRt60) {
    m_nSheet = 1;
    run(W.excelRt60Summary, m_bSummary);
    run(W.excelRt60Detail, m_bEvents && m_bHasEvents);
    run(W.excelRt60Ensemble, m_bStatistics && m_bHasStatistics);
    ThrowIfCancelled();
    if (m_bEvents && m_bHasEvents && m_bHasDecayHistories && W.excelEventSheets)
      W.excelEventSheets(*this, static_cast<int>(CountEventSamples(*r)));
  } else if (r->recordType == CNorvRecord::kFft) {
    // Wide FFT histories need the package's 64-bit records; the hint must come first.
    if (m_bTimeHistory) xl.SetExpectedCells(FftHistoryCells(*r));
    m_nSheet = 1;
    run(W.excelFftSummary, m_bSummary);
    run(W.excelSessionLog, m_bSummary);
    run(W.excelFftOverall, m_bStatistics);
    for (int spectrum = 0; spectrum < 2 && m_bTimeHistory && W.excelFftHistory; ++spectrum) {
      ThrowIfCancelled();
      W.excelFftHistory(*this, spectrum);
    }
    run(W.excelFftTonality, m_bTonality);
  }
}

int CExportDataContext::ExportToExcel(int closeExcel) {
  m_pExcel = std::make_unique<CExcelAutomation>(m_strOutputPath, m_workbookWriter);
  if (!m_pExcel->IsReady()) {
    ShowBox(platform::Format("The file \"%s\" could not be written:\n%s", ToUtf8(m_strOutputPath).c_str(),
                             ToUtf8(m_pExcel->GetLastError()).c_str()),
            platform::MB_OK | platform::MB_ICONWARNING);
    m_pExcel.reset();
    return 0;
  }
  m_pExcel->m_strDecimal = m_strDecimal;
  m_pExcel->m_cancelled = [this] { return IsCancelled(); };
  RunExcelWriters(*m_pExcel);
  ThrowIfCancelled();
  const int ok = m_pExcel->FinishWorkbook(1, 1);
  m_pExcel.reset();
  if (!ok) return 0;
  m_strLastWritten = m_strOutputPath;
  if (!closeExcel) ShowResult(m_strOutputPath, true);
  return 1;
}

int CExportDataContext::ExportAllRecords() {
  if (!m_pRecordList || m_pRecordList->GetCount() < 1) return 0;
  CNorvRecord* before = m_pRecord;
  int result = 0;
  const int count = m_pRecordList->GetCount();
  for (int i = 0; i < count && !m_bCancel && !m_bWorkbookWriterMissing; ++i) {
    CNorvRecord* r = m_pRecordList->GetRecordAt(i);
    if (!r) continue;
    SetExportRecord(r);
    m_strOutputPath = WithExtension(MakeOutputName());
    result = ExportRecord(i + 1 < count ? 1 : !m_bLaunchViewer);
  }
  if (before) SetExportRecord(before);
  return result;
}

int CExportDataContext::RunExport() {
  m_bCancel = false;
  m_bWorkbookWriterMissing = false;
  return m_bExportAll ? ExportAllRecords() : ExportRecord(!m_bLaunchViewer);
}
