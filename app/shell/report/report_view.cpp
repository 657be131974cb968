/*
 * Shows one record of a list as a scrolling report and prints it page by page. A change of record,
 * list or switch goes through Repaint, which recounts the lines, resets the scroll range and
 * schedules a paint. Painting turns the scroll position into a window of lines, printing turns the
 * page number into one, and both hand it to DrawReport, which picks the no-data report, a table or
 * the sections. RecountLines and BeginPrinting make the same choice when they measure, so the
 * three must change together. BeginPrinting must run before PrintPage, which relies on the font,
 * page length and page plan it stores.
 */
#include "shell/report/report_view.h"

#include <QAction>
#include <QMdiSubWindow>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPrinter>
#include <QScrollBar>

#include "platform/registry.h"
#include "platform/ui/command_registry.h"
#include "platform/ui/dialog_services.h"
#include "platform/ui/fonts.h"
#include "shell/report/report_texts.h"

namespace shell {

CCorvaneView::CCorvaneView(QWidget* parent) : QAbstractScrollArea(parent) {
  state_.showDose[0] = platform::Profile::GetInt("RecordDefaults", "Screen Dose1", 0);
  state_.showDose[1] = platform::Profile::GetInt("RecordDefaults", "Screen Dose2", 0);
  // With neither dose stored, the first is switched on. This also covers a view that closed while
  // showing a table, since ToggleTable leaves both switches at 0 and the destructor saves them so.
  if (state_.showDose[0] == 0 && state_.showDose[1] == 0) state_.showDose[0] = 1;
  state_.printCalHist = platform::Profile::GetInt("Settings", "PrintCalHist", 1) != 0;
  screenFont_ = platform::ReportFont(9);
  QFontMetrics fm(screenFont_, viewport());
  // The extra pixel also keeps the height above zero; UpdateScrollBars and paintEvent divide by
  // it.
  screenLineHeight_ = fm.height() + fm.leading() + 1;
  viewport()->setBackgroundRole(QPalette::Base);
  // The scroll bar counts report lines, not pixels, so one step is one line.
  verticalScrollBar()->setSingleStep(1);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

CCorvaneView::~CCorvaneView() {
  platform::Profile::WriteInt("RecordDefaults", "Screen Dose1", state_.showDose[0]);
  platform::Profile::WriteInt("RecordDefaults", "Screen Dose2", state_.showDose[1]);
  // document_ is a guarded pointer: it reads as null if the document was destroyed before the
  // view.
  if (document_) CloseFftGraphWindows(*document_);
}

void CCorvaneView::CloseFftGraphWindows(platform::Document& document) {
  // Closing a window changes the document's views: walk guarded pointers taken first.
  std::vector<QPointer<QWidget>> views;
  for (QWidget* view : document.Views()) views.emplace_back(view);
  for (const QPointer<QWidget>& view : views) {
    // A view may have gone when an earlier window closed. A widget without the property yields an
    // invalid value, which reads as false, so other views are left open.
    if (!view || !view->property(kFftGraphProperty).toBool()) continue;
    QWidget* frame = view->window();
    // The walk goes on to the top, so the outermost MDI subwindow wins. Without one, the view's
    // top-level window is closed.
    for (QWidget* w = view; w; w = w->parentWidget())
      if (qobject_cast<QMdiSubWindow*>(w)) frame = w;
    frame->close();
    // Closing may only hide a widget; the deferred delete frees it once control is back in the
    // event loop, so the loop never touches a frame deleted under it.
    frame->deleteLater();
  }
}

void CCorvaneView::SetRecordList(const CRecordList* list) {
  list_ = list;
  Repaint();
}

void CCorvaneView::SelectRecord(int number) {
  state_.shownRecord = number;
  // Back to the top before the recount, so the new record does not open at the old one's scroll
  // position.
  verticalScrollBar()->setValue(0);
  Repaint();
  // Sent after Repaint, so a listener already sees the new record's line total and scroll range.
  emit recordChanged(number);
}

// The record is looked up afresh on each call, not cached. Callers must test for null.
const CNorvRecord* CCorvaneView::ShownRecordPtr() const {
  return list_ ? list_->FindRecordByNumber(state_.shownRecord) : nullptr;
}

void CCorvaneView::RecountLines() {
  totalLines_ = 0;
  if (const CNorvRecord* r = ShownRecordPtr()) {
    // A painter needs a device, and counting may happen outside a paint event. This one-pixel
    // image serves for measuring only and is thrown away.
    QImage scratch(1, 1, QImage::Format_RGB32);
    QPainter painter(&scratch);
    platform::ReportCanvas canvas(painter);
    canvas.SetFont(screenFont_);
    ReportRows rows(canvas, ReportColumns::ForScreen(viewport()->width()), {});
    ReportContext c{rows, *r, state_};
    state_.RefreshNames(*r);
    if (r->recordType == CNorvRecord::kSoundLevel && r->GetDuration() <= 0)
      totalLines_ = 6;
    else if (const ReportTable table = ChosenTable(*r, state_, false); table != ReportTable::kNone)
      totalLines_ = TableScreenLines(c, table);
    else
      totalLines_ = CountReportLines(c).total;
  }
  // Also reached without a record: the total is then 0 and the scroll range collapses to 0..0.
  UpdateScrollBars();
}

void CCorvaneView::UpdateScrollBars() {
  // A 400-pixel viewport with 16-pixel lines shows 25 lines, so a 100-line report scrolls from 0
  // to 75 and its last line stops at the bottom edge. The minimum of 1 covers a viewport lower
  // than one line.
  const int visible = std::max(1, viewport()->height() / screenLineHeight_);
  verticalScrollBar()->setPageStep(visible);
  verticalScrollBar()->setRange(0, std::max(0, totalLines_ - visible));
}

// With `starts`, section i begins at the line the paginator gave it. `starts` must then hold an
// entry for each section, as the index is not checked. Without it, the line is carried from one
// draw call to the next. Sections with no draw function are skipped.
void CCorvaneView::DrawSections(ReportContext& c, const std::vector<int>* starts) {
  const auto& sections = ReportSectionsOf(c.record.recordType);
  int line = 0;
  for (size_t i = 0; i < sections.size(); ++i) {
    if (starts) line = (*starts)[i];
    if (sections[i].draw) sections[i].draw(c, line);
  }
}

void CCorvaneView::DrawReport(platform::ReportCanvas& canvas, const ReportColumns& columns,
                              const LineWindow& window, bool printing, int printerWidth) {
  const CNorvRecord* r = ShownRecordPtr();
  if (!r) return;
  ReportRows rows(canvas, columns, window);
  ReportContext c{rows, *r, state_, printing, printerWidth};
  state_.RefreshNames(*r);
  // A first switch of -1 stands for no dose at all, so both become 0 before anything is drawn.
  if (state_.showDose[0] == -1) state_.showDose[0] = state_.showDose[1] = 0;
  if (r->recordType == CNorvRecord::kSoundLevel && r->GetDuration() <= 0) {
    int line = 0;
    DrawNoDataReport(c, line);
    return;
  }
  if (!printing) {
    // The screen chooses its table at each paint. Paper uses the one fixed in BeginPrinting, so
    // the pages match the page count worked out for them.
    if (const ReportTable table = ChosenTable(*r, state_, false); table != ReportTable::kNone) {
      DrawTableScreen(c, table);
      return;
    }
  } else if (printTable_ != ReportTable::kNone) {
    DrawTablePage(c, printTable_, printPage_, linesPerPage_);
    return;
  }
  // On screen an FFT record always shows its report, whichever FFT display is chosen; on
  // paper the FFT switches decide (the history table is chosen above, the graph prints
  // nothing here).
  if (printing && r->recordType == CNorvRecord::kFft && !state_.fftReport) return;
  DrawSections(c, printing ? &pages_.sectionStart : nullptr);
}

void CCorvaneView::paintEvent(QPaintEvent*) {
  QPainter painter(viewport());
  // White paper and black text, as on the printed page, whatever the desktop's colours: a
  // painter takes its first pen from the window's palette, and a dark desktop's light text
  // vanished on the paper.
  painter.fillRect(viewport()->rect(), Qt::white);
  painter.setPen(Qt::black);
  platform::ReportCanvas canvas(painter);
  canvas.SetFont(screenFont_);
  // The window's lines: from the scrolled-to line to the last one that shows.
  LineWindow window;
  window.first = verticalScrollBar()->value();
  window.end = window.first + viewport()->height() / screenLineHeight_ + 2;
  DrawReport(canvas, ReportColumns::ForScreen(viewport()->width()), window, false);
}

void CCorvaneView::keyPressEvent(QKeyEvent* event) {
  // Home and End (with or without Ctrl) go to the report's first and last lines; the scroll
  // area handles the arrows and pages.
  if (event->key() == Qt::Key_Home || event->key() == Qt::Key_End) {
    QScrollBar* bar = verticalScrollBar();
    bar->triggerAction(event->key() == Qt::Key_Home ? QAbstractSlider::SliderToMinimum : QAbstractSlider::SliderToMaximum);
    event->accept();
    return;
  }
  QAbstractScrollArea::keyPressEvent(event);
}

void CCorvaneView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  RecountLines();  // wrapped notes follow the width
}

void CCorvaneView::Repaint() {
  // The recount comes first because update() only schedules the paint, which then reads the scroll
  // position already fitted to the new range.
  RecountLines();
  viewport()->update();
  emit switchesChanged();
}

void CCorvaneView::ToggleDose(int set) {
  // `set` is 0 or 1 and is not checked. The two doses are independent and may both be on, but
  // either toggle leaves the table display.
  state_.showDose[set] = state_.showDose[set] ? 0 : 1;
  state_.eventTable = state_.historyTable = state_.intervalTable = false;
  Repaint();
}

void CCorvaneView::ToggleTable(int id) {
  ReportState& s = state_;
  bool* target = id == ID_TIME_HISTORY ? &s.historyTable : id == ID_EVENTS ? &s.eventTable : &s.intervalTable;
  // Read before the switches are cleared, since `target` points at one of them. With the event
  // table on, toggling it again ends with all tables and doses off; with a dose on, toggling the
  // history leaves just the history.
  const bool was = *target;
  if (s.eventTable || s.historyTable || s.intervalTable || s.showDose[0] || s.showDose[1]) {
    s.eventTable = s.historyTable = s.intervalTable = false;
    s.showDose[0] = s.showDose[1] = 0;
  }
  *target = !was;
  Repaint();
}

// 1 selects T20 and 2 selects T30; another value clears both and is still stored as the choice.
void CCorvaneView::ChooseRt60(int choice) {
  state_.t20 = choice == 1;
  state_.t30 = choice == 2;
  state_.roomAcoustics = false;
  state_.rt60Choice = choice;
  Repaint();
}

void CCorvaneView::ShowFftReport() {
  state_.fftReport = true;
  state_.fftGraph = state_.fftHistory = false;
  Repaint();
}

void CCorvaneView::ShowFftHistory() {
  state_.fftHistory = true;
  state_.fftReport = state_.fftGraph = false;
  Repaint();
}

void CCorvaneView::AddCommands(platform::CommandRegistry& commands) {
  // Wraps a getter as an update rule that reads the state when it is called, so check marks follow
  // later changes. These lambdas hold the view's pointer and must not be called after it is
  // destroyed.
  auto checked = [](auto getter) { return [getter](platform::CmdUI& ui) { ui.checked = getter(); }; };
  commands.Add(ID_SHOW_DOSE1, ReportText(IDS_SHOW_DOSE1), [this] { ToggleDose(0); },
               checked([this] { return state_.showDose[0] != 0; }));
  commands.Add(ID_SHOW_DOSE2, ReportText(IDS_SHOW_DOSE2), [this] { ToggleDose(1); },
               checked([this] { return state_.showDose[1] != 0; }));
  commands.Add(ID_TIME_HISTORY, "TH", [this] { ToggleTable(ID_TIME_HISTORY); }, checked([this] { return state_.historyTable; }));
  commands.Add(ID_EVENTS, "EV", [this] { ToggleTable(ID_EVENTS); }, checked([this] { return state_.eventTable; }));
  commands.Add(ID_INTERVALS, "M", [this] { ToggleTable(ID_INTERVALS); }, checked([this] { return state_.intervalTable; }));
  commands.Add(ID_ROOM_ACOUSTICS, "RA", [this] { Repaint(); }, [this](platform::CmdUI& ui) {
    ui.enabled = false;
    ui.checked = state_.roomAcoustics;
  });
  commands.Add(ID_T20, "T20", [this] { ChooseRt60(1); }, checked([this] { return state_.t20; }));
  commands.Add(ID_T30, "T30", [this] { ChooseRt60(2); }, checked([this] { return state_.t30; }));
  commands.Add(ID_FFT, "FFT", [this] { ShowFftReport(); }, checked([this] { return state_.fftReport; }));
  commands.Add(ID_FFT_HISTORY, "FFT History", [this] { ShowFftHistory(); }, checked([this] { return state_.fftHistory; }));
  commands.Add(ID_FFT_GRAPH, "Graph", [this] {
    if (const CNorvRecord* r = ShownRecordPtr(); r && openFftGraph) openFftGraph(*r);
  }, checked([this] { return state_.fftGraph; }));
  commands.Add(ID_GENERAL_INFO, "General Info", [this] {
    if (editGeneralInfo) editGeneralInfo();
    // The edited information may change the number of lines, so they are recounted as well as
    // redrawn.
    Repaint();
  });
  commands.Add(ID_FILE_PRINT, "Print", [this] { FilePrint(); });
  commands.Add(ID_FILE_PRINT_DIRECT, "Print Direct", [this] {
    QPrinter& printer = platform::PrintDriver::SharedPrinter();
    platform::PrintDriver::TellFailure(printer, platform::PrintDriver::Run(*this, printer));
  });
  commands.Add(ID_FILE_PRINT_PREVIEW, "Print Preview", [this] { FilePrintPreview(); });
}

bool CCorvaneView::PrintToPdf(const QString& path) { return platform::PrintDriver::PrintToPdf(*this, path); }

void CCorvaneView::FilePrint() { platform::PrintDriver::Print(*this, this); }

void CCorvaneView::FilePrintPreview() { platform::PrintDriver::Preview(*this, this); }

void CCorvaneView::BeginPrinting(QPainter& painter, platform::PrintInfo& info) {
  printFont_ = platform::FixedFont(8);
  // Measured against the print device, whose resolution differs from the screen's.
  QFontMetrics fm(printFont_, painter.device());
  printLineHeight_ = fm.height() + fm.leading() + 1;
  // Five line heights are kept back, three of which PrintPage leaves blank at the top. A page 1000
  // units high with lines of 10 holds (1000 - 50) / 10 = 95 lines.
  linesPerPage_ = std::max(1, (info.pageRect.height() - 5 * printLineHeight_) / printLineHeight_);
  ReportHeights heights;
  int sections = 0;
  if (const CNorvRecord* r = ShownRecordPtr()) {
    platform::ReportCanvas canvas(painter);
    canvas.SetFont(printFont_);
    ReportRows rows(canvas, ReportColumns::ForPrinter(info.pageRect.width()), {});
    ReportContext c{rows, *r, state_, true, info.pageRect.width()};
    state_.RefreshNames(*r);
    printTable_ = ReportTable::kNone;
    if (r->recordType == CNorvRecord::kSoundLevel && r->GetDuration() <= 0) {
      // The no-data report counts as one section of six lines, the same total as in RecountLines.
      heights.section[0] = heights.total = 6;
    } else if (const ReportTable table = ChosenTable(*r, state_, true); table != ReportTable::kNone) {
      // Tables paginate by rows: the first page under its header, the others under their
      // titles; the count and every page's first row come from the record alone.
      printTable_ = table;
      // Table pages do not use the section plan, so the one from an earlier job is dropped.
      pages_ = {};
      info.maxPage = TablePageCount(c, table, linesPerPage_);
      return;
    } else {
      heights = CountReportLines(c);
    }
    // Taken from the same list that DrawSections walks, so that the section starts and the
    // sections agree.
    sections = int(ReportSectionsOf(r->recordType).size());
  }
  pages_ = PaginateReport(heights, sections, linesPerPage_);
  info.maxPage = pages_.pageCount;
}

void CCorvaneView::PrintPage(QPainter& painter, platform::PrintInfo& info) {
  platform::ReportCanvas canvas(painter);
  canvas.SetFont(printFont_);
  // Must be set before DrawReport, which reads the page number of a table from here and not from
  // the window.
  printPage_ = info.currentPage;
  if (printTable_ != ReportTable::kNone) {
    // A table page draws its own lines 3 .. lines per page.
    DrawReport(canvas, ReportColumns::ForPrinter(info.pageRect.width()), {0, linesPerPage_, 0}, true,
               info.pageRect.width());
    return;
  }
  // Three blank lines at the top of every page.
  LineWindow window;
  window.first = (info.currentPage - 1) * linesPerPage_;
  window.end = window.first + linesPerPage_;
  window.topLines = 3;
  DrawReport(canvas, ReportColumns::ForPrinter(info.pageRect.width()), window, true, info.pageRect.width());
}

void CCorvaneView::EndPrinting(QPainter&, platform::PrintInfo&) {
  printFont_ = QFont();
  // BeginPrinting resets this only when a record is shown, so clearing it here keeps a later job
  // without a record from taking the table path in PrintPage.
  printTable_ = ReportTable::kNone;
}

}  // namespace shell
