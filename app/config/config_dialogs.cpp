/*
 * Builds the Setup Manager window and the dialog that asks for a setup's name. In the manager a
 * button passes the selected rows of one list to SetupManager, which works on the records, and the
 * list that shows the destination or the deletion is then refilled from it. Row numbers are the
 * only link between window and manager, so rows must be added in the manager's own order. The save
 * dialog saves nothing itself: it lets a name through once CheckSaveName accepts it or the user
 * confirms, and leaves it in Name().
 */
#include "config/config_dialogs.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include "config/config_context.h"
#include "config/instrument_exchange.h"
#include "platform/ui/qt_text.h"
#include "platform/uihook.h"

namespace {
// The item's image stands for its setup's mode, so that setups of one name in two modes can
// be told apart.
const char* ModeTip(int32_t mode) { return mode == 1 ? "RT-60" : mode == 2 ? "FFT" : "Sound level"; }

}  // namespace

QIcon CConfigManagerDlg::ModeImage(int32_t mode) {
  static const struct {
    QColor colour;
    const char* letter;
  } kModes[3] = {{QColor(30, 90, 170), "S"}, {QColor(200, 110, 0), "R"}, {QColor(0, 130, 70), "F"}};
  // A mode other than 1 or 2 falls back to the first entry: 2 gives the green F, while 0, 7 and -1
  // give the blue S.
  const auto& m = kModes[mode == 1 || mode == 2 ? mode : 0];
  QPixmap pm(16, 16);
  // A new pixmap holds undefined pixels, so it is cleared first; the corners outside the rounded
  // square stay transparent.
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(m.colour);
  p.drawRoundedRect(QRectF(0.5, 0.5, 15, 15), 3, 3);
  QFont font = p.font();
  font.setPixelSize(11);
  font.setBold(true);
  p.setFont(font);
  p.setPen(Qt::white);
  p.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, m.letter);
  // Painting ends before the icon takes the pixmap; p would otherwise still be active on it until
  // the return.
  p.end();
  return QIcon(pm);
}

CConfigManagerDlg::CConfigManagerDlg(CConfigArray* setups, int32_t* currentId, QWidget* parent)
    : QDialog(parent), m_manager(setups, currentId, GetConfigContext().CommMngr(), this) {
  setWindowTitle("Setup Manager");
  auto* box = new QGroupBox("Setups", this);
  auto* grid = new QGridLayout(box);
  auto* explain = new QLabel(
      "Pressing the arrow buttons below will copy the selected setup files to the instrument or PC depending upon "
      "which arrow is pressed.",
      box);
  explain->setWordWrap(true);
  auto makeList = [&](const char* heading) {
    auto* list = new QListWidget(box);
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->setMinimumWidth(150);
    list->setToolTip(heading);
    list->setAccessibleName(heading);
    return list;
  };
  m_instrument = makeList("Norv Setups");
  m_pc = makeList("Setups on PC");
  auto* toPc = new QPushButton(">>", box);
  auto* toInstrument = new QPushButton("<<", box);
  auto* deleteLeft = new QPushButton("Delete", box);
  auto* deleteRight = new QPushButton("Delete", box);
  deleteLeft->setObjectName("deleteInstrument");
  deleteRight->setObjectName("deletePc");
  auto* arrows = new QVBoxLayout;
  arrows->addStretch();
  arrows->addWidget(toPc);
  arrows->addWidget(toInstrument);
  arrows->addStretch();
  grid->addWidget(explain, 0, 0, 1, 3);
  grid->addWidget(new QLabel("Norv Setups", box), 1, 0);
  grid->addWidget(new QLabel("Setups on PC", box), 1, 2);
  grid->addWidget(m_instrument, 2, 0);
  grid->addLayout(arrows, 2, 1);
  grid->addWidget(m_pc, 2, 2);
  grid->addWidget(deleteLeft, 3, 0);
  grid->addWidget(deleteRight, 3, 2);
  auto* close = new QPushButton("Close", this);
  // Enter closes the manager; without a default the first button (">>") would take it and copy
  // the selected setups.
  close->setDefault(true);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(box);
  layout->addWidget(close, 0, Qt::AlignRight);
  connect(toPc, &QPushButton::clicked, this, [this] { OnCopyToPc(); });
  connect(toInstrument, &QPushButton::clicked, this, [this] { OnCopyToInstrument(); });
  connect(deleteLeft, &QPushButton::clicked, this, [this] { OnDeleteInstrumentSetups(); });
  connect(deleteRight, &QPushButton::clicked, this, [this] { OnDeletePcSetups(); });
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
  // The manager's list must be loaded first, as FillInstrumentList only shows what the manager
  // holds; FillPcList refreshes its side itself.
  m_manager.LoadInstrumentList();
  FillInstrumentList();
  FillPcList();
}

// Walks the list from the top, so the rows come out ascending whatever order they were clicked in;
// with no selection the result is empty.
std::vector<int> CConfigManagerDlg::SelectedRows(QListWidget* list) {
  std::vector<int> rows;
  for (int r = 0; r < list->count(); ++r)
    if (list->item(r)->isSelected()) rows.push_back(r);
  return rows;
}

void CConfigManagerDlg::FillInstrumentList() {
  m_instrument->clear();
  for (const InstrumentSetup& e : m_manager.InstrumentList()) {
    // The list given as parent appends the item and owns it; clear() above deletes the old ones.
    auto* item = new QListWidgetItem(Q(e.name), m_instrument);
    item->setIcon(ModeImage(e.kind));
    item->setToolTip(ModeTip(e.kind));
    item->setData(Qt::UserRole, e.kind);
  }
}

void CConfigManagerDlg::FillPcList() {
  // The manager rebuilds its positions into the setups array before they are used; positions from
  // before a copy or a deletion could point at other records or past the end.
  m_manager.FillPcList();
  m_pc->clear();
  for (int pos : m_manager.PcList()) {
    const CConfig* rec = m_manager.Setups()->GetAt(pos);
    auto* item = new QListWidgetItem(Q(rec->Name), m_pc);
    item->setIcon(ModeImage(rec->Mode));
    item->setToolTip(ModeTip(rec->Mode));
    item->setData(Qt::UserRole, pos);
  }
}

void CConfigManagerDlg::OnCopyToPc() {
  m_manager.CopyToPc(SelectedRows(m_instrument));
  FillPcList();
}

void CConfigManagerDlg::OnCopyToInstrument() {
  m_manager.CopyToInstrument(SelectedRows(m_pc));
  FillInstrumentList();
}

void CConfigManagerDlg::OnDeleteInstrumentSetups() {
  m_manager.DeleteInstrumentSetups(SelectedRows(m_instrument));
  FillInstrumentList();
}

void CConfigManagerDlg::OnDeletePcSetups() {
  m_manager.DeletePcSetups(SelectedRows(m_pc));
  FillPcList();
}

CConfigSaveDlg::CConfigSaveDlg(CConfigArray* setups, const CString& name, int32_t currentId, int32_t kind,
                               int32_t mode, QWidget* parent)
    : QDialog(parent), m_setups(setups), m_name(name), m_currentId(currentId), m_mode(mode) {
  setWindowTitle(kind == CConfig::kPreferences ? "Save Preference" : "Save Setup");
  auto* explain = new QLabel(
      "Enter the name of the setup you wish to save.  If the name already exists, the existing setup will be "
      "overwritten with the new information.  If the setup doesn't exist, it will be created.",
      this);
  explain->setWordWrap(true);
  m_edit = new QLineEdit(this);
  const bool standard = name == u"<default>" || name == u"<Instrument Settings>";
  // The names of the two standard records are not offered as a starting text: "<default>" opens an
  // empty field, a name such as "Office" opens filled in and selected.
  m_edit->setText(standard ? QString() : Q(name));
  auto* buttons = new QDialogButtonBox(this);
  buttons->addButton("OK", QDialogButtonBox::AcceptRole);
  buttons->addButton("Cancel", QDialogButtonBox::RejectRole);
  connect(buttons, &QDialogButtonBox::accepted, this, &CConfigSaveDlg::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(explain);
  layout->addWidget(m_edit);
  layout->addWidget(buttons);
  m_edit->selectAll();
  m_edit->setFocus();
}

// m_name changes only when the name goes through, so after Cancel Name() still returns the one the
// dialog was opened with.
void CConfigSaveDlg::accept() {
  const CString name = m_edit->text().toStdU16String();
  const SaveNameCheck check = CheckSaveName(*m_setups, name, m_mode, m_currentId);
  bool ok = check.Accepted();
  if (!ok) {
    const unsigned type = check.confirm   ? platform::MB_YESNO
                          : check.warning ? platform::MB_OK | platform::MB_ICONWARNING
                                          : platform::MB_OK;
    // The message is shown first, then judged: only a confirm question answered Yes lets the name
    // through, so a plain notice or warning refuses it whichever value its box returns.
    ok = ExchangeMessage(check.text, type) == platform::IDYES && check.confirm;
  }
  if (!ok) {
    // Returning without QDialog::accept keeps the window open, with the refused text selected for
    // retyping.
    m_edit->selectAll();
    m_edit->setFocus();
    return;
  }
  m_name = name;
  QDialog::accept();
}
