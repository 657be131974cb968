/*
 * Shows a record's measurement log as a grid and plays or saves the audio recordings in it. Row 0
 * holds the headings, so grid row r stands for log entry r - 1, and EntryOfRow does that
 * conversion with its range checks. Clicks arrive in OnGridNotify, which remembers the entry that
 * the play and save-one commands then act on. Playing and saving one recording run on the calling
 * thread; saving all runs on a worker while a wait window is up, and the worker reads the same
 * record the dialog borrows.
 */
#include "shell/measlog/meas_log_dlg.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFileInfo>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include <memory>

#include "comm/translate/translate_core.h"
#include "controls/wait_dlg.h"
#include "export/soundlevel/meas_log_texts.h"
#include "platform/folders.h"
#include "platform/registry.h"
#include "platform/resources.h"
#include "platform/ui/dialog_services.h"
#include "platform/ui/wait_poll.h"
#include "platform/ui/window_roles.h"
#include "records/levels/level_format.h"
#include "records/record/norv_record.h"
#include "shell/measlog/recording_files.h"
#include "shell/measlog/wave_file.h"

namespace shell {
namespace {

const platform::StringResource kMeasLogDlgStrings[] = {
    {CNorvMeasLogDlg::IDS_RECORDINGS_INCOMPLETE,
     "One or more of the audio recordings in this record may be missing or incomplete."},
    {429, "Saving Files"},
    {1498, "Failed to allocate memory necessary to complete operation."},
    {537, "Failed to create the GridControl"},
};
// Registers the texts during static initialisation, so the code below can ask for them by number.
const platform::StringTableRegistrar kMeasLogDlgRegistrar(kMeasLogDlgStrings, std::size(kMeasLogDlgStrings));

constexpr uint32_t kCellFormat = gridfmt::DT_CENTER | gridfmt::DT_VCENTER | gridfmt::DT_SINGLELINE |
                                 gridfmt::DT_END_ELLIPSIS | gridfmt::DT_NOPREFIX;
const QString kWaveFilter = "Windows Audio Files (*.wav)";

// The 16-pixel images of the first column: 0 speaker, 1 file average, 2 missing recording,
// 6 playing (3 to 5 are not used by the log).
QList<QPixmap> MakeImages() {
  QList<QPixmap> images;
  for (int i = 0; i <= 6; ++i) {
    QPixmap p(16, 16);
    p.fill(Qt::transparent);
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    const QPolygon speaker({QPoint(2, 6), QPoint(5, 6), QPoint(9, 2), QPoint(9, 14), QPoint(5, 10), QPoint(2, 10)});
    switch (i) {
      case 0:
        g.setBrush(Qt::black);
        g.drawPolygon(speaker);
        // Qt counts arc angles in sixteenths of a degree: this one starts at -60 degrees and spans
        // 120, to the right of the speaker.
        g.drawArc(QRect(8, 4, 6, 8), -60 * 16, 120 * 16);
        break;
      case 1:
        g.setPen(QPen(Qt::darkBlue, 2));
        g.drawRect(3, 2, 10, 12);
        g.drawLine(5, 8, 11, 8);
        break;
      case 2:
        g.setBrush(Qt::gray);
        g.setPen(Qt::gray);
        g.drawPolygon(speaker);
        g.setPen(QPen(Qt::red, 2));
        g.drawLine(10, 4, 15, 12);
        g.drawLine(15, 4, 10, 12);
        break;
      case 6:
        g.setBrush(Qt::darkGreen);
        g.setPen(Qt::darkGreen);
        g.drawPolygon(QPolygon({QPoint(4, 2), QPoint(14, 8), QPoint(4, 14)}));
        break;
      default:
        break;
    }
    // An image's number is its place in the list, so 3 to 5 go in as transparent pictures to keep
    // the playing image at 6.
    images << p;
  }
  return images;
}

// Pumps the wait window while the batch runs; Cancel asks the batch to stop after the file
// it is writing, and the wait goes on until it has, so the record is never read after the
// dialog returns.
class StopOnCancel : public platform::WaitWindow {
 public:
  StopOnCancel(CWaitDlg& dlg, std::stop_source stop) : dlg_(dlg), stop_(std::move(stop)) {}
  bool QueryCancel() override {
    // A zero answer is taken as Cancel. The result is true either way, so cancelling reaches the
    // batch only through the stop source.
    if (SendMessage(dlg_.Handle(), platform::WM_QUERY_CANCEL, 0, 0) == 0) stop_.request_stop();
    return true;
  }

 private:
  CWaitDlg& dlg_;
  // Copies of a stop source share one state, so a request made on this copy is seen by the token
  // the batch was given.
  std::stop_source stop_;
};

}  // namespace

// The one table of entry texts, which the report's time-history table and the exports show too.
QString CNorvMeasLogDlg::GetEventTypeText(int kind) {
  return QString::fromStdU16String(CNorvMeasLogTexts::GetEventTypeText(kind));
}

QString CNorvMeasLogDlg::GetEventDetailText(const CNorvRecord& record, int kind, int cause, int value) {
  return QString::fromStdU16String(CNorvMeasLogTexts::GetEventDetailText(&record, kind, cause, value));
}

CNorvMeasLogDlg::CNorvMeasLogDlg(CNorvRecord* record, QWidget* parent) : QDialog(parent), m_pRecord(record) {
  m_bAmplify = platform::Profile::GetInt("RecordDefaults", "Amplify SR", 0) != 0;
  setWindowTitle("Measurement Log");
  m_images = MakeImages();
  // Each action carries its command id as data, so the choice is read back without comparing
  // texts; exec gives null when the menu is dismissed.
  m_trackMenu = [this](const std::vector<std::pair<int, QString>>& items, QPoint at) {
    QMenu menu(this);
    for (const auto& [id, text] : items) menu.addAction(text)->setData(id);
    QAction* chosen = menu.exec(at);
    return chosen ? chosen->data().toInt() : 0;
  };

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(7, 7, 7, 7);
  layout->setSpacing(5);
  // FillGrid derives the row height from this box's size hint, so the box must exist before
  // CreateGrid runs.
  m_amplifyBox = new QCheckBox("Amplify sound record.", this);
  m_amplifyBox->setObjectName("amplify");
  m_amplifyBox->setChecked(m_bAmplify);
  // clicked is not emitted by setChecked, so code that sets the box leaves m_bAmplify as it was.
  connect(m_amplifyBox, &QCheckBox::clicked, this, [this](bool on) { m_bAmplify = on; });
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

  // This comes up while the dialog is still being constructed, so the user answers it before
  // seeing the log.
  if (m_pRecord && translate::HasRecordingErrors(*m_pRecord))
    platform::MessageBoxId(IDS_RECORDINGS_INCOMPLETE, platform::MB_OK | platform::MB_ICONWARNING);

  CreateGrid();
  // The grid reaches down no further than its rows need; the space left stays above the
  // check box.
  if (m_pGrid) layout->addWidget(m_pGrid);
  layout->addStretch(1);
  layout->addWidget(m_amplifyBox);
  layout->addWidget(buttons);
  resize(640, 420);
}

// Nothing here discards a change: however the dialog is closed, the current switch is stored.
CNorvMeasLogDlg::~CNorvMeasLogDlg() { platform::Profile::WriteInt("RecordDefaults", "Amplify SR", m_bAmplify ? 1 : 0); }

void CNorvMeasLogDlg::CreateGrid() {
  m_pGrid = new CGridCtrl(this);
  if (!m_pGrid->Create(QRect(7, 7, 600, 300), this, IDC_GRID)) {
    // A null m_pGrid stands for a dialog without a grid, and the layout, the column sizing and
    // PlayRow test for it. FillGrid does not, so it is called only after Create has succeeded.
    delete m_pGrid;
    m_pGrid = nullptr;
    platform::MessageBoxId(537);
    return;
  }
  m_pGrid->SetListener(this);
  // The grid gets the address of the member, not a list made for it, so the constructor fills
  // m_images before calling CreateGrid.
  m_pGrid->SetImageList(&m_images);
  m_pGrid->SetEditable(false);
  FillGrid();
  // The virtual height depends on the rows, so this must follow FillGrid. The frame is counted
  // twice, for the top and the bottom edge.
  m_pGrid->setMaximumHeight(m_pGrid->GetVirtualHeight() + 2 * m_pGrid->frameWidth());
  // The column widths are shares of the grid's client width, which is known only once the
  // grid itself has been laid out (after the dialog's own resize): follow the viewport.
  m_pGrid->viewport()->installEventFilter(this);
}

bool CNorvMeasLogDlg::eventFilter(QObject* watched, QEvent* event) {
  // A filter runs before the viewport handles the event, but Qt has already stored the new size,
  // so SizeColumns reads the right width.
  if (m_pGrid && watched == m_pGrid->viewport() && event->type() == QEvent::Resize) SizeColumns();
  return QDialog::eventFilter(watched, event);
}

// With three entries, rows 1 to 3 give entries 0 to 2. The answer is also null without a record,
// so a caller that gets an entry may dereference m_pRecord with no further test.
const CRunRecord* CNorvMeasLogDlg::EntryOfRow(int row) const {
  if (!m_pRecord || row < 1 || row > m_pRecord->measLog.entries.GetSize()) return nullptr;
  return m_pRecord->measLog.GetEntry(row - 1);
}

void CNorvMeasLogDlg::FillGrid() {
  const int entries = m_pRecord ? int(m_pRecord->measLog.entries.GetSize()) : 0;
  // The extra row is for the headings; without a record it is the only one.
  m_pGrid->SetRowCount(entries + 1);
  m_pGrid->SetColumnCount(4);
  m_pGrid->SetFixedRowCount(1);
  m_pGrid->SetFixedColumnCount(1);
  const int rowHeight = m_amplifyBox->sizeHint().height() + 8;
  // Each height set with drawing on sums every row's height again for the scroll bars; they
  // are set once, when drawing comes back.
  const bool drawing = m_pGrid->IsDrawingAllowed();
  m_pGrid->SetRedraw(false);
  for (int r = 0; r <= entries; ++r) m_pGrid->SetRowHeight(r, rowHeight);
  m_pGrid->SetRedraw(drawing);
  m_pGrid->SetItemText(0, 1, "Record Type");
  m_pGrid->SetItemText(0, 2, "Cause");
  m_pGrid->SetItemText(0, 3, "Date");
  for (int c = 0; c < 4; ++c) m_pGrid->SetItemFormat(0, c, kCellFormat);

  if (!m_pRecord) return;
  const CMeasLog& log = m_pRecord->measLog;
  const int recordings = int(log.voiceAnnotations.GetSize() + log.soundRecordings.GetSize());
  int running = 0;
  for (int i = 0; i < entries; ++i) {
    const int row = i + 1;
    for (int c = 0; c < 4; ++c) m_pGrid->SetItemFormat(row, c, kCellFormat);
    const CRunRecord* e = log.GetEntry(i);
    // The row of an entry that cannot be fetched stays blank, which keeps the later rows in step
    // with their entries.
    if (!e) continue;
    QString type = GetEventTypeText(e->kind);
    if (e->kind == kLogVoiceAnnotation || e->kind == kLogSound) {
      // Voice annotations and sounds share one numbering in log order, compared with the total of
      // both lists. With two recordings stored and three such entries, the third reads number 3
      // and gets the missing image, because 2 < 2 fails.
      ++running;
      type += QString::asprintf(" %d", running);
      // The running number counts from 1: the recording exists while its 0-based place does.
      m_pGrid->SetItemImage(row, 0, running - 1 < recordings ? kImageSpeaker : kImageMissing);
    } else if (e->kind == kLogFileAvg) {
      m_pGrid->SetItemImage(row, 0, kImageFileAvg);
    }
    m_pGrid->SetItemText(row, 1, type);
    m_pGrid->SetItemText(row, 2, GetEventDetailText(*m_pRecord, e->kind, e->flags, e->Value()));
    m_pGrid->SetItemText(row, 3, QString::fromStdString(FormatRecordTime(e->time, "%Y-%b-%d %H:%M:%S")));
  }
}

void CNorvMeasLogDlg::SizeColumns() {
  if (!m_pGrid) return;
  // One share is a whole hundredth, rounded down. At 650 pixels w is 6 and the first three columns
  // get 48, 168 and 150. The date column gets the rest less two shares, 650 - 366 - 12 = 272, so
  // it also takes up the pixels lost in rounding.
  const int w = m_pGrid->viewport()->width() / 100;
  m_pGrid->SetColumnWidth(0, 8 * w);
  m_pGrid->SetColumnWidth(1, 28 * w);
  m_pGrid->SetColumnWidth(2, 25 * w);
  m_pGrid->SetColumnWidth(3, m_pGrid->viewport()->width() - 61 * w - 2 * w);
}

bool CNorvMeasLogDlg::RowHasRecording(int row) const {
  const CRunRecord* e = EntryOfRow(row);
  return e && RecordingOfEntry(*m_pRecord, *e);
}

int CNorvMeasLogDlg::OnGridNotify(const GridNotifyInfo& info) {
  if (info.hdr.idFrom != IDC_GRID) return 0;
  if (info.hdr.code == GN_CLICK) {
    const CRunRecord* e = EntryOfRow(info.row);
    // A click in any column of an entry's row makes that entry current; a click on the headings
    // keeps the earlier choice. Playing needs the first column as well.
    if (e) m_nLastEntry = info.row - 1;
    if (info.col == 0 && e && (e->kind == kLogVoiceAnnotation || e->kind == kLogSound)) PlayRow(info.row, true);
  } else if (info.hdr.code == GN_RCLICK) {
    const CRunRecord* e = EntryOfRow(info.row);
    if (info.col != 0 || !e || (e->kind != kLogVoiceAnnotation && e->kind != kLogSound)) return 0;
    // Set before the menu opens, because OnPlay and OnSaveOne take their entry from here and not
    // from the click.
    m_nLastEntry = info.row - 1;
    const int chosen = m_trackMenu({{ID_PLAY, "&Play"},
                                    {ID_SAVE_ONE, "&Save audio record as .wav file"},
                                    {ID_SAVE_ALL, "&Save all audio recordings as .wav files"}},
                                   QCursor::pos());
    if (chosen == ID_PLAY) OnPlay();
    else if (chosen == ID_SAVE_ONE) OnSaveOne();
    else if (chosen == ID_SAVE_ALL) OnSaveAll();
  }
  return 0;
}

void CNorvMeasLogDlg::OnPlay() {
  // The index goes back to a grid row by adding one for the headings. With fromClick false the
  // cell keeps its image throughout.
  if (m_nLastEntry >= 0) PlayRow(m_nLastEntry + 1, false);
}

void CNorvMeasLogDlg::PlayRow(int row, bool fromClick) {
  // Passing this test also means that the record and the entry exist, which the dereferences below
  // rely on.
  if (!RowHasRecording(row)) return;
  const CRunRecord& entry = *EntryOfRow(row);
  int image = 0;
  COLORREF back = CLR_DEFAULT_MARKER;
  CGridCellBase* cell = m_pGrid ? m_pGrid->GetCell(row, 0) : nullptr;
  if (fromClick && cell) {
    // Kept so that the cell can be put back exactly as it was, whichever image it showed.
    image = cell->GetImage();
    back = cell->GetBackClr();
    cell->SetImage(kImagePlaying);
    cell->SetBackClr(kPlayingBackground);
    m_pGrid->RedrawCell(row, 0);
    // repaint draws at once. A mere update would wait for the event loop, and by then the cell
    // could already have its old image back.
    m_pGrid->viewport()->repaint();
  }
  if (const std::optional<RecordingAudio> audio = LoadRecordingAudio(*m_pRecord, entry, m_bAmplify)) {
    const std::filesystem::path file = WritePlaybackFile(*audio);
    // An empty path skips the launch and gives the same message as a launch that failed.
    if (file.empty() || !platform::Dialogs().OpenUrl(QUrl::fromLocalFile(QString::fromStdString(file.string()))))
      platform::MessageBoxText(QString::asprintf("Unable to launch media player.  Code %x", 0));
  }
  // Reached whether or not the player started, so the playing image does not stay behind after a
  // failure.
  if (fromClick && cell) {
    cell->SetImage(image);
    cell->SetBackClr(back);
    m_pGrid->RedrawCell(row, 0);
  }
}

// The first folder name that is not empty wins: the profile's, then the common data folder, then
// the documents folder. Whether the folder exists is not tested here.
QString CNorvMeasLogDlg::StartFolder() const {
  QString folder = QString::fromStdU16String(platform::Profile::GetString("Settings", "DefaultOpenDirectory", u""));
  if (folder.isEmpty()) folder = QString::fromStdString(platform::CommonDataFolder().string());
  if (folder.isEmpty()) folder = QString::fromStdString(platform::DocumentsFolder().string());
  return folder;
}

void CNorvMeasLogDlg::SaveEntry(int entryIndex, const QString& path) {
  // Going through the row lookup reuses its range check; entry 0 is row 1.
  const CRunRecord* e = EntryOfRow(entryIndex + 1);
  if (!e) return;
  const std::optional<RecordingAudio> audio = LoadRecordingAudio(*m_pRecord, *e, m_bAmplify);
  // A recording that cannot be read leaves no file either: the user who chose the name is told.
  if (!audio || !WriteWaveFile(path.toStdString(), audio->sampleRate, audio->channels, audio->FrameCount(),
                               audio->samples.data()))
    platform::MessageBoxText(QString("The file %1 could not be written.").arg(path), QString(),
                             platform::MB_OK | platform::MB_ICONWARNING);
}

void CNorvMeasLogDlg::OnSaveOne() {
  if (!m_pRecord || m_nLastEntry < 0) return;
  platform::FileRequest request;
  request.open = false;
  request.title = "Save audio record as .wav file";
  request.folder = StartFolder();
  request.fileName = "Corvane audio Record.wav";
  request.filters = {kWaveFilter};
  request.defaultSuffix = "wav";
  request.parent = this;
  const platform::FileAnswer answer = platform::Dialogs().GetFileName(request);
  // An empty path is taken as a dismissed file dialog, and nothing is written.
  if (!answer.path.isEmpty()) SaveEntry(m_nLastEntry, answer.path);
}

void CNorvMeasLogDlg::OnSaveAll() {
  if (!m_pRecord || m_pRecord->measLog.entries.GetSize() == 0) return;
  platform::FileRequest request;
  request.open = false;
  request.title = "Save audio record as .wav file";
  request.folder = StartFolder();
  request.fileName = QString::fromStdU16String(m_pRecord->headerTexts[CNorvRecord::kTextIdentifier]);
  request.filters = {kWaveFilter};
  request.defaultSuffix = "wav";
  request.parent = this;
  const platform::FileAnswer answer = platform::Dialogs().GetFileName(request);
  if (answer.path.isEmpty()) return;
  // The batch gets a base name derived from the chosen path, not the path itself.
  const std::string base = SaveAllBaseName(answer.path.toStdString());

  CWaitDlg wait;
  wait.SetText(429);
  wait.m_bShowCancel = TRUE;
  wait.Create(this);
  std::stop_source stop;
  // The pump refers to the wait window and does not own it, so wait is declared first and outlives
  // it.
  StopOnCancel pump(wait, stop);
  platform::WaitOptions options;
  options.window = &pump;
  // A day is long enough that in practice the batch or Cancel ends the wait. The check of the
  // result below still covers a wait that ends otherwise.
  options.deadline = std::chrono::hours(24);
  // The worker gets copies of the pointer and the switch instead of the dialog, so it touches no
  // member of it. The record behind the pointer is still shared.
  CNorvRecord* record = m_pRecord;
  const bool amplify = m_bAmplify;
  // Shared ownership keeps the list valid for the worker even if the wait ends before the worker
  // does.
  auto unwritten = std::make_shared<std::vector<std::string>>();
  const platform::WaitResult result = platform::RunAndWait(
      [record, base, amplify, unwritten, token = stop.get_token()](std::stop_token) {
        platform::BelowNormalPriority();
        SaveAllRecordings(*record, base, amplify, token, unwritten.get());
      },
      options);
  wait.DestroyWindow();
  // Only an ended worker's list is read; files that could not be made are said as Save One
  // says them, not passed over as if saved.
  if (result != platform::WaitResult::Done || unwritten->empty()) return;
  QStringList names;
  for (const std::string& name : *unwritten) names << QString::fromStdString(name);
  const QString text = names.size() == 1 ? QString("The file %1 could not be written.").arg(names[0])
                                         : QString("The files\n%1\ncould not be written.").arg(names.join('\n'));
  platform::MessageBoxText(text, QString(), platform::MB_OK | platform::MB_ICONWARNING);
}

}  // namespace shell

namespace shell {
int RunMeasLogDialog(CNorvRecord* record, QWidget* parent) {
  CNorvMeasLogDlg dlg(record, parent);
  dlg.DoModal();
  // The switch is read while the dialog still exists; its destructor then writes the same value to
  // the profile.
  return dlg.Amplify() ? 1 : 0;
}
}  // namespace shell
