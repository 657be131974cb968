// The export's context and engine: the options of the "Export Options" profile section, the
// sections a record offers, the rule queues and level thresholds the sheet writers share, the
// default output name, and the drivers that write one record or every record of a document to
// a workbook, CSV or text file. The dialog (CExportDataDlg) is a window over this object; the
// export worker runs its drivers. No widget code.
//
// Writers of the record types plug in through `m_writers`: each workbook writer takes the
// next sheet with TakeSheet and writes through m_pExcel; each text writer appends sections to
// the file it is given. The driver calls them in the program's fixed order.
#pragma once
#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "controls/cond_format.h"
#include "export/excel/excel_automation.h"
#include "platform/obarray.h"
#include "platform/text.h"

class CNorvRecord;
class CRecordList;

// ExportFormat: 0 workbook, 1 comma-separated, 2 text with TAB, 3 text with another delimiter.
enum ExportFormat { kExportExcel = 0, kExportCsv = 1, kExportTab = 2, kExportDelimited = 3 };

// The persistent options, as the user set them (a record without a section does not clear
// the user's choice for the records after it).
struct CExportOptions {
  int summary = 1;
  int statistics = 0;
  int timeHistory = 1;
  int measHistory = 0;
  int events = 0;
  int lnTable = 0;
  int lnInterval = 300;
  int launchViewer = 1;
  int exportFormat = 0;
  int delimiterIndex = 0;
  CString viewerApp;
  CString defaultDirectory;

  static constexpr const char* kSection = "Export Options";
  void Load();
  void Save() const;
};

// A text or CSV file being written: UTF-8, every "\n" written as CR LF. The driver streams it
// to a temporary name that replaces the target only when complete.
class CExportTextFile {
 public:
  void Write(const CString& text);
  void WriteUtf8(std::string_view text);
  // Bulk writers: UTF-8 whose lines already end in CR LF, `lines` of them.
  void WriteRaw(std::string_view text, size_t lines);
  // The bytes not yet passed on (all of them without a sink).
  const std::string& Bytes() const { return bytes_; }
  size_t Lines() const { return lines_; }
  // Streaming: from now on the bytes go to the sink whenever 1 MB has gathered, and at Flush,
  // so a long section needs no memory of its size.
  void SetSink(std::function<void(std::string_view)> sink) { sink_ = std::move(sink); }
  void Flush();

 private:
  void FlushIfFull() {
    if (sink_ && bytes_.size() >= kFlushBytes) Flush();
  }
  static constexpr size_t kFlushBytes = size_t{1} << 20;
  std::string bytes_;
  size_t lines_ = 0;
  std::function<void(std::string_view)> sink_;
};

class CExportDataContext;
using ExcelWriter = std::function<void(CExportDataContext&)>;
using TextWriter = std::function<void(CExportDataContext&, CExportTextFile&)>;

// The writers of the record types, by their place in the export's order; empty ones are
// skipped (each comes with the issue that builds its section).
struct CExportWriters {
  // Sound-level records.
  ExcelWriter excelSummary, excelObaSpectra, excelSpectralDist, excelSessionLog, excelStatistics,
      excelTimeHistory, excelMeasHistory, excelEventHistory;
  TextWriter textSummary, textSessionLog, textTimeHistory, textStatistics, textMeasHistory,
      textEventHistory;
  // RT-60 records (the detail writer returns the number of decays with time histories).
  ExcelWriter excelRt60Summary, excelRt60Detail, excelRt60Ensemble;
  std::function<void(CExportDataContext&, int)> excelEventSheets;
  TextWriter textRt60Summary, textRt60Ensemble;
  std::function<int(CExportDataContext&, CExportTextFile&)> textRt60Detail;
  std::function<void(CExportDataContext&, CExportTextFile&, int)> textEventDetails;
  // FFT records (the history writers get the spectrum: 0 average, 1 maximum).
  ExcelWriter excelFftSummary, excelFftOverall, excelFftTonality;
  std::function<void(CExportDataContext&, int)> excelFftHistory;
  TextWriter textFftSummary, textFftOverall, textFftHistory, textFftTonality;
};

// Rows a sheet writer writes between two looks at the cancel button (and the block a large
// sheet is written in).
constexpr int kBlockRows = 5000;

// Raised by a writer (or the driver) when the user cancelled; the record's output is dropped.
struct ExportCancelled {};

class CExportDataContext {
 public:
  CExportDataContext();
  virtual ~CExportDataContext();
  CExportDataContext(const CExportDataContext&) = delete;
  CExportDataContext& operator=(const CExportDataContext&) = delete;

  // The active document's record list (null without one) and, from it, the instrument family.
  void SetRecordList(CRecordList* list);
  // Sets the record and the flags of the sections it holds; 0 for no record.
  int SetExportRecord(CNorvRecord* record);
  // The options the writers read: the user's choices masked by the record's sections.
  void ApplyRecordMask();
  int ExportRecord(int closeExcel);
  int ExportAllRecords();
  int ExportToExcel(int closeExcel);
  // Runs what the worker runs: one record or the batch.
  int RunExport();
  CString MakeOutputName();
  void SetOutputDirectory(const CString& path);
  int GetExportDelimiter(int format) const;
  CString LocalizeDecimal(const CString& number) const;
  CMyCondFormat* MakeCondFormat(int metric, int column) const;
  // The output folder: the chosen one, the profile's, documents, the common data folder.
  CString OutputFolder() const;
  // The path without blanks after it, with the format's extension (a final ".xls" or ".xlsx"
  // counts for a workbook).
  CString WithExtension(const CString& path) const;
  // A workbook writer's sheet: selects sheet m_nSheet under name and counts it up.
  bool TakeSheet(const CString& name);
  // Cancel: checked between writers and by long writers between blocks.
  void Cancel() { m_bCancel = true; }
  bool IsCancelled() const { return m_bCancel; }
  void ThrowIfCancelled() const {
    if (m_bCancel) throw ExportCancelled();
  }
  // The date formats for the record's date order.
  void SetDateFormats(int dateOrder);
  // Rule queues: deletes every queued rule.
  void ClearCondFormats();
  // A table writer's colouring: every rule of queue (1-based, 1 to 3) over its columns and the
  // rows written, against "%.2f" of its threshold. The queue is emptied and its rules deleted
  // unless the writer applies them again to a later sheet or block.
  void ApplyThresholdQueue(int queue, int firstRow, int lastRow, bool keepRules = false);

  // Options and sections.
  CExportOptions m_options;
  int m_bExportAll = 0;
  int m_bLaunchViewer = 1;
  int m_bSummary = 1, m_bStatistics = 0, m_bMeasHistory = 0, m_bEvents = 0, m_bTimeHistory = 1,
      m_bTonality = 0;
  int m_bHasTimeHistory = 0, m_bHasTonality = 0, m_bHasStatistics = 0, m_bHasMeasHistory = 0,
      m_bHasEvents = 0, m_bHasEnsemble = 0, m_bHasDecayHistories = 0, m_bHasFftHistory = 0;
  int m_bLnTable = 0;
  // The user asked for year-first dates in text output: every text date follows.
  int m_bYearFirstDates = 0;
  int m_bExtendedMetrics = 0;
  int m_bUsePrefix = 0;
  uint8_t m_bXlsx = 1;
  int m_bAskOverwrite = 1;
  int m_nRowsPerSheet = CExcelAutomation::kMaxRows;
  int m_nInstrumentFamily = 0;  // the document's (SetRecordList)
  int m_nExportFormat = 0;
  int m_nDelimiterIndex = 0;
  float m_fExcelVersion = CExcelAutomation::kVersion;
  int m_nOctaveBandSets = 0, m_nTimeHistorySheets = 0, m_nSheet = 1, m_nFreqWeighting = 0,
      m_nPeakWeighting = 0, m_nSpectrumWeighting = 0, m_nDetector = 0;

  CNorvRecord* m_pRecord = nullptr;
  CRecordList* m_pRecordList = nullptr;
  std::unique_ptr<CExcelAutomation> m_pExcel;

  CString m_strViewerApp, m_strFileName, m_strDefaultDirectory, m_strOutputDirectory;
  CString m_strDateFormat = u"%Y/%m/%d", m_strDateTimeFormat = u"%Y/%m/%d %H:%M:%S";
  CString m_strXlDateFormat = u"yyyy/mm/dd", m_strXlDateTimeFormat = u"yyyy/mm/dd  h:mm:ss",
          m_strXlTimeStampFormat = u"yyyy-m-d hh:mm:ss";
  CString m_strFmt1 = u"0.0", m_strFmt0 = u"0", m_strFmt2 = u"0.00", m_strFmtPercent = u"0.00%",
          m_strFmt3 = u"0.000", m_strFmt4 = u"0.0000", m_strFmt1Plain = u"0.0",
          m_strFmtDuration = u"h:mm:ss.0", m_strFmtPadded = u"000.0";
  CString m_strPrefix, m_strOutputPath, m_strBatchName;
  CString m_strDecimal = u".";
  CString m_strFreqWeighting = u"A", m_strPeakWeighting = u"Z", m_strSpectrumWeighting = u"A",
          m_strDetector = u"F";
  CString m_strDelimiter;
  char16_t m_chDelimiter = u',';
  std::array<CString, 256> m_strHeadings;
  float m_fCondThresholds[3][3] = {};
  // This record's band under-range limits and noise floors (dB): the thresholds of the band
  // column rules of every sheet (filled when the record's export begins).
  float m_fOctaveUnderRangeLimit[12] = {}, m_fThirdOctaveUnderRangeLimit[36] = {}, m_fOctaveNoiseFloor[12] = {},
        m_fThirdOctaveNoiseFloor[36] = {};
  std::array<CTypedPtrArray<CObArray, CMyCondFormat*>, 6> m_arrCondFormats;
  int m_nMetricColumns = 16;
  const int (*m_pMetricColumns)[3] = nullptr;

  CExportWriters m_writers;
  // The workbook writer module a workbook export loads (on its first workbook): the one beside
  // the program.
  std::filesystem::path m_workbookWriter = xlsx::ModuleBesideProgram();
  // The path of the last file written, and whether it should be shown to the user.
  CString m_strLastWritten;

 protected:
  // The target exists and is about to be replaced: true to go on.
  virtual bool ConfirmOverwrite(const CString& path);
  // Shows a finished file: the viewer program, else the desktop's program for it.
  virtual bool ShowResult(const CString& path, bool workbook);

 private:
  int ExportRecordGuarded(int closeExcel);
  int WriteTextFile();
  void RunExcelWriters(CExcelAutomation& xl);
  void ResetPerExport();
  std::atomic<bool> m_bCancel{false};
  // The workbook writer could not be loaded: a batch of workbooks stops after saying so once.
  bool m_bWorkbookWriterMissing = false;
};

// The export's ordered table of metric columns (kind, second and third value).
extern const int kDefaultMetricColumns[16][3];
