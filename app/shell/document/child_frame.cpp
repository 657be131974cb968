#include "shell/document/child_frame.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QImage>
#include <QMainWindow>
#include <QPainter>
#include <QGuiApplication>
#include <QHash>
#include <QStyle>
#include <QToolBar>

#include "controls/od_combo.h"
#include "records/levels/level_format.h"
#include "platform/ui/fonts.h"
#include "shell/application/corvane_app.h"
#include "shell/report/report_view.h"
#include "shell/frame/window_placement.h"

namespace shell {

QIcon LetterIcon(const QString& letters, const QColor& ink) {
  // Every record window shows the same ten; they are drawn once, at the screen's scale too: a
  // tool bar on a 150 % or 200 % screen enlarged the one 24 x 16 picture, and the letters came
  // out blurred. (Only that scale: the first record window draws them while its record loads.)
  // Kept to the end of the process (pixmaps outliving the application object must not be freed).
  static auto* const drawn = new QHash<QString, QIcon>;
  const QString key = letters + QLatin1Char('/') + ink.name(QColor::HexArgb);
  if (const auto it = drawn->constFind(key); it != drawn->constEnd()) return *it;
  QIcon icon;
  auto draw = [&](qreal ratio) {
    QPixmap pixmap((QSizeF(24, 16) * ratio).toSize());
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setFont(platform::ReportFont(7, true));
    p.setPen(ink);
    p.drawText(QRect(0, 0, 24, 16), Qt::AlignCenter, letters);
    p.end();
    icon.addPixmap(pixmap);
  };
  draw(1.0);
  if (const qreal screen = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0; screen != 1.0) draw(screen);
  drawn->insert(key, icon);
  return icon;
}

namespace {

// The lettered commands of one toolbar, given their letters again in the toolbar's button text
// colour whenever its palette changes. Commands off the toolbar for the moment (a record
// toolbar shows only the shown record's) are kept too.
class LetterIconKeeper : public QObject {
 public:
  static constexpr char kName[] = "letterIconKeeper";
  explicit LetterIconKeeper(QToolBar* bar) : QObject(bar), bar_(bar) {
    setObjectName(kName);
    bar->installEventFilter(this);
  }
  void Set(QAction* action, const QString& letters) {
    letters_.insert(action, letters);
    connect(action, &QObject::destroyed, this, [this, action] { letters_.remove(action); });
    action->setIcon(LetterIcon(letters, Ink()));
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == bar_ && event->type() == QEvent::PaletteChange)
      for (auto it = letters_.cbegin(); it != letters_.cend(); ++it) it.key()->setIcon(LetterIcon(it.value(), Ink()));
    return false;
  }

 private:
  QColor Ink() const { return bar_->palette().color(QPalette::Active, QPalette::ButtonText); }
  QToolBar* bar_;
  QHash<QAction*, QString> letters_;
};

}  // namespace

void SetLetterIcon(QToolBar* bar, QAction* action, const QString& letters) {
  QObject* found = bar->findChild<QObject*>(LetterIconKeeper::kName, Qt::FindDirectChildrenOnly);
  auto* keeper = found ? static_cast<LetterIconKeeper*>(found) : new LetterIconKeeper(bar);
  keeper->Set(action, letters);
}

namespace {

// "nnn) IDENTIFIER" and the start of the date.
constexpr int kComboMinimumCharacters = 24;

const struct {
  int id;
  const char* letters;
} kButtonImages[] = {{CCorvaneView::ID_SHOW_DOSE1, "D1"}, {CCorvaneView::ID_SHOW_DOSE2, "D2"},
                     {CCorvaneView::ID_TIME_HISTORY, "TH"}, {CCorvaneView::ID_EVENTS, "EV"},
                     {CCorvaneView::ID_INTERVALS, "M"}, {CCorvaneView::ID_ROOM_ACOUSTICS, "RA"},
                     {CCorvaneView::ID_T20, "T20"}, {CCorvaneView::ID_T30, "T30"},
                     {CCorvaneView::ID_FFT, "FFT"}, {CCorvaneView::ID_FFT_GRAPH, "G"}};

}  // namespace

std::unique_ptr<CChildFrame> PrepareRecordWindow() {
  auto frame = std::make_unique<CChildFrame>(nullptr);
  frame->ensurePolished();
  // Drawn once off screen, with the report's faces and the characters a report shows: the
  // styles, font faces and glyphs of the window's first paint are then ready.
  QImage scratch(frame->size().boundedTo(QSize(1024, 768)), QImage::Format_ARGB32_Premultiplied);
  frame->render(&scratch);
  {
    QString sample;
    for (char16_t c = u' '; c <= u'~'; ++c) sample += QChar(c);
    sample += QStringLiteral("\u00b0\u00b5\u00b2\u00b3\u00b1");
    QPainter painter(&scratch);
    const QPaintDevice* screen = frame->View()->viewport();
    for (const QFont& face : {platform::ReportFont(9), platform::ReportFont(9, true), platform::FixedFont(9)}) {
      painter.setFont(QFont(face, screen));
      painter.drawText(QPoint(0, 20), sample);
    }
  }
  QStyle* style = QApplication::style();
  // The ones a record window's title bar asks for.
  for (QStyle::StandardPixmap icon : {QStyle::SP_TitleBarMenuButton, QStyle::SP_TitleBarMinButton,
                                      QStyle::SP_TitleBarMaxButton, QStyle::SP_TitleBarCloseButton,
                                      QStyle::SP_TitleBarNormalButton})
    style->standardIcon(icon);
  return frame;
}

CChildFrame::CChildFrame(const CRecordList* list, QWidget* parent) : QMdiSubWindow(parent), list_(list) {
  inner_ = new QMainWindow;
  toolbar_ = new QToolBar("Record", inner_);
  comboBar_ = new QToolBar("Records", inner_);
  inner_->addToolBar(Qt::TopToolBarArea, toolbar_);
  inner_->addToolBar(Qt::TopToolBarArea, comboBar_);  // on the toolbar's row, right of it
  combo_ = new controls::CODCombo(comboBar_);
  combo_->setObjectName("recordCombo");
  combo_->setFont(platform::FixedFont(9));
  // As wide as its longest entry where the row has room; where it has not, the list gives way
  // to the record's buttons down to a width that still shows the number and the name.
  combo_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  combo_->setMinimumContentsLength(kComboMinimumCharacters);
  comboBar_->addWidget(combo_);
  view_ = new CCorvaneView(inner_);
  inner_->setCentralWidget(view_);
  setWidget(inner_);
  setAttribute(Qt::WA_DeleteOnClose);
  new KeepInsideWorkArea(this);

  view_->AddCommands(commands_);
  for (const auto& b : kButtonImages) SetLetterIcon(toolbar_, commands_.Action(b.id), b.letters);
  for (const auto& b : kButtonImages) commands_.Action(b.id)->setCheckable(true);
  commands_.Action(CCorvaneView::ID_ROOM_ACOUSTICS)->setEnabled(false);
  SetRecordList(list_);
  QObject::connect(combo_, &QComboBox::activated, this, [this](int index) {
    view_->SelectRecord(int(combo_->ItemData(index) & 0xFFFF));
    RebuildToolBar();
  });
  QObject::connect(view_, &CCorvaneView::switchesChanged, this, [this] { commands_.UpdateAll(); });
  QObject::connect(this, &QMdiSubWindow::aboutToActivate, this, [this] {
    // The list may have changed while another window was active.
    if (combo_->count() != (list_ ? list_->GetCount() : 0)) FillRecordCombo();
    RebuildToolBar();
  });
}

void CChildFrame::SetRecordList(const CRecordList* list) {
  list_ = list;
  view_->SetRecordList(list_);
  FillRecordCombo();
  RebuildToolBar();
}

std::vector<int> CChildFrame::ButtonsFor(const CNorvRecord* r, int instrumentFamily) {
  if (!r) return {};
  switch (r->recordType) {
    case CNorvRecord::kSoundLevel: {
      std::vector<int> ids;
      if (instrumentFamily == 1 || (r->FlagWord() & 0x40)) {
        ids.push_back(CCorvaneView::ID_SHOW_DOSE1);
        ids.push_back(CCorvaneView::ID_SHOW_DOSE2);
      }
      const CTimeHistoryManager& th = r->timeHistory;
      if (th.levelCount >= 1 || th.octaveCount >= 1 || th.thirdOctaveCount >= 1)
        ids.push_back(CCorvaneView::ID_TIME_HISTORY);
      if (r->EventCount() > 0) ids.push_back(CCorvaneView::ID_EVENTS);
      if (r->IntervalCount() > 0) ids.push_back(CCorvaneView::ID_INTERVALS);
      if (ids.empty()) ids.push_back(0);
      return ids;
    }
    case CNorvRecord::kRt60: return {CCorvaneView::ID_ROOM_ACOUSTICS, CCorvaneView::ID_T20, CCorvaneView::ID_T30};
    case CNorvRecord::kFft: return {CCorvaneView::ID_FFT, CCorvaneView::ID_FFT_GRAPH};
    default: return {0};
  }
}

void CChildFrame::RebuildToolBar() {
  const CNorvRecord* r = view_->ShownRecordPtr();
  if (!r) return;  // nothing shown: the toolbar stays as it is
  const CCorvaneApp* app = CCorvaneApp::Get();
  // Hidden while its buttons change, the toolbar is laid out once at its new width when shown
  // again: laid out at its old width first, it would keep that layout's overflow arrow.
  const bool shown = !toolbar_->isHidden();
  toolbar_->hide();
  toolbar_->clear();
  for (int id : ButtonsFor(r, app ? app->m_nInstrumentFamily : 0)) {
    if (id == 0)
      toolbar_->addSeparator();
    else
      toolbar_->addAction(commands_.Action(id));
  }
  if (shown) toolbar_->show();
  commands_.UpdateAll();
}

std::vector<int> CChildFrame::ToolBarButtons() const {
  std::vector<int> ids;
  for (QAction* a : toolbar_->actions()) {
    if (a->isSeparator()) {
      ids.push_back(0);
      continue;
    }
    for (const auto& b : kButtonImages)
      if (a == commands_.Action(b.id)) ids.push_back(b.id);
  }
  return ids;
}

QString CChildFrame::ComboText(const CNorvRecord& r) {
  const std::string name = platform::ToUtf8(r.headerTexts[CNorvRecord::kTextIdentifier]);
  QString text = QString::fromStdU16String(platform::Format("%3d) %12.12s", r.recordNumber, name.c_str()));
  text += QString::fromStdString(FormatRecordTime(r.StartTime(), "  Start: %d %b %Y %H:%M:%S"));
  return text;
}

void CChildFrame::FillRecordCombo() {
  combo_->clear();
  if (!list_) return;
  for (int i = 0; i < list_->GetCount(); ++i) {
    const CNorvRecord* r = list_->GetRecordAt(i);
    if (!r) continue;
    const uint16_t bitmap = r->recordType == CNorvRecord::kRt60 ? kBitmapRt60
                            : r->recordType == CNorvRecord::kFft ? kBitmapFft
                                                                 : kBitmapSoundLevel;
    combo_->AddItem(ComboText(*r), controls::CODCombo::MakeItemData(bitmap, uint16_t(r->recordNumber)));
  }
  for (int i = 0; i < combo_->count(); ++i)
    if (int(combo_->ItemData(i) & 0xFFFF) == view_->ShownRecord()) {
      combo_->setCurrentIndex(i);
      return;
    }
  // The shown number is not among the records (an import that skipped the first folder starts
  // at record 2): show the first record the list holds, as the combo does.
  if (combo_->count() > 0) {
    combo_->setCurrentIndex(0);
    view_->SelectRecord(int(combo_->ItemData(0) & 0xFFFF));
    RebuildToolBar();
  }
}

}  // namespace shell
