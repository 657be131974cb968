// The report view: one record of a record list as a scrolling report of equal lines, drawn on
// screen and on paper by the same sections. It scrolls by lines with 32-bit positions, so a
// report of any length reaches its end; printing paginates by sections.
#pragma once
#include <functional>

#include <QAbstractScrollArea>
#include <QFont>

#include "platform/ui/print_driver.h"
#include "platform/ui/report_canvas.h"
#include "records/record/record_list.h"
#include "shell/report/report_line_counts.h"

#include <QPointer>

#include "platform/ui/document.h"

namespace platform { class CommandRegistry; }

namespace shell {

class CCorvaneView : public QAbstractScrollArea, public platform::Printable {
  Q_OBJECT

 public:
  // Commands of the view.
  enum : int {
    ID_SHOW_DOSE1 = 119, ID_SHOW_DOSE2 = 120, ID_TIME_HISTORY = 135, ID_EVENTS = 136, ID_RECORD_COMBO = 1685,
    ID_ROOM_ACOUSTICS = 1700, ID_INTERVALS = 1800, ID_T20 = 2194, ID_T30 = 2195, ID_FFT = 2205,
    ID_FFT_HISTORY = 2206, ID_GENERAL_INFO = 11764, ID_FFT_GRAPH = 32783,
    ID_FILE_PRINT = 57607, ID_FILE_PRINT_DIRECT = 57608, ID_FILE_PRINT_PREVIEW = 57609,
  };

  // Windows that show an FFT graph of a document carry this dynamic property (true), so that
  // the report of the document closes them when it goes.
  static constexpr char kFftGraphProperty[] = "corvaneFftGraph";

  explicit CCorvaneView(QWidget* parent = nullptr);
  // Writes the two dose switches back to the profile and closes the FFT graph windows of its
  // document.
  ~CCorvaneView() override;

  // The document the view shows (not owned); its FFT graph windows close with the view.
  void SetDocument(platform::Document* document) { document_ = document; }
  // Closes every view of the document that is an FFT graph window, and no other window.
  static void CloseFftGraphWindows(platform::Document& document);

  // The records the view reads (the document's list; not owned). Null shows nothing.
  void SetRecordList(const CRecordList* list);
  const CRecordList* RecordList() const { return list_; }
  // The shown record by its number; a selection clears the known line totals.
  void SelectRecord(int number);
  int ShownRecord() const { return state_.shownRecord; }
  const CNorvRecord* ShownRecordPtr() const;
  ReportState& State() { return state_; }

  int ScreenLineHeight() const { return screenLineHeight_; }
  int TotalLines() const { return totalLines_; }
  void RecountLines();

  // Draws the lines of `window` onto a canvas; the screen and every printed page use it.
  void DrawReport(platform::ReportCanvas& canvas, const ReportColumns& columns, const LineWindow& window,
                  bool printing, int printerWidth = 0);

  // Command handlers and their update rules.
  void AddCommands(platform::CommandRegistry& commands);
  void ToggleDose(int set);
  void ToggleTable(int id);
  void ChooseRt60(int choice);
  void ShowFftReport();
  void ShowFftHistory();
  bool PrintToPdf(const QString& path);
  void FilePrint();
  void FilePrintPreview();

  // Hooks of the frame: opening the FFT graph and the general record information; the frame
  // refills its combo from the view's list.
  std::function<void(const CNorvRecord&)> openFftGraph;
  std::function<void()> editGeneralInfo;

  // Printable.
  void BeginPrinting(QPainter& painter, platform::PrintInfo& info) override;
  void PrintPage(QPainter& painter, platform::PrintInfo& info) override;
  void EndPrinting(QPainter& painter, platform::PrintInfo& info) override;

 signals:
  void recordChanged(int number);
  void switchesChanged();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void Repaint();
  void UpdateScrollBars();
  void DrawSections(ReportContext& c, const std::vector<int>* starts);

  const CRecordList* list_ = nullptr;
  QPointer<platform::Document> document_;
  ReportState state_;
  QFont screenFont_;
  int screenLineHeight_ = 1;
  int totalLines_ = 0;
  // Print job.
  QFont printFont_;
  int printLineHeight_ = 1;
  int linesPerPage_ = 60;
  ReportPages pages_;
  ReportTable printTable_ = ReportTable::kNone;  // the table this print job prints, if any
  int printPage_ = 1;
};

}  // namespace shell
