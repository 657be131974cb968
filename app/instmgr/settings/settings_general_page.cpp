/*
 * Shows and edits the General settings: a file name, a description and, in instrument mode 1, an
 * exit time and a pair of filter bands. UpdatePage loads the record into working copies and
 * ShowPage puts the copies into the controls. The focus and selection handlers write single
 * changes back, and CollectPage writes them all at once. The two band lists bound each other, so
 * both are refilled after an accepted or a refused choice. CollectPage reads the controls, so a
 * ShowPage must have filled them first.
 */
#include "instmgr/settings/settings_general_page.h"

#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "config/config_context.h"
#include "config/config_settings.h"
#include "controls/dialog_text_edit.h"
#include "controls/typed_text.h"
#include "controls/validated_edit.h"
#include "instmgr/sheet/im_messages.h"
#include "platform/resources.h"
#include "platform/ui/dialog_services.h"
#include "platform/ui/qt_text.h"
#include "records/levels/level_format.h"

namespace {

using G = CIMSettingsGeneralPage;
const platform::StringResource kSettingsGeneralPageStrings[] = {
    {G::IDS_CAPTION, "General"},
    {G::IDS_NAME_LABEL, "Default Data File Name:"},
    {G::IDS_PROJECT_NAME, "Project Name"},
    {G::IDS_DESCRIPTION, "Measurement Description"},
    {G::IDS_EXIT_TIME, "Exit Time"},
    {G::IDS_LOWEST, "Lowest Filter"},
    {G::IDS_HIGHEST, "Highest Filter"},
    {G::IDS_BAD_NAME,
     "Invalid character in filename!\n Valid characters are 'A-Z', 'a-z', '0-9', and period ('.'),\ndash ('-'), and "
     "underscore ('_')."},
    {G::IDS_LOWEST_ABOVE,
     "The lowest frequency setting cannot be higher than the currently selected highest frequency."},
    {G::IDS_HIGHEST_BELOW,
     "The highest frequency setting cannot be lower than the currently selected lowest frequency."},
};
const platform::StringTableRegistrar kSettingsGeneralPageRegistrar(kSettingsGeneralPageStrings,
                                                                   std::size(kSettingsGeneralPageStrings));

void Warn(QWidget* parent, int id) { IMMessage(parent, id, platform::MB_OK | platform::MB_ICONWARNING); }

// Fills a band list with indexes first..last and selects `select` (else the first entry).
void FillBands(QComboBox* list, int first, int last, int select) {
  // Signals stay blocked during the refill; otherwise clear and addItem would fire
  // currentIndexChanged and re-enter OnLowestChanged or OnHighestChanged, which call back into
  // this fill.
  list->blockSignals(true);
  list->clear();
  // The band index travels as item data because the row differs from it: in a list that starts at
  // 11, band 12 sits in row 1.
  for (int i = first; i <= last; ++i) list->addItem(FilterBandText(i), i);
  const int at = list->findData(select);
  list->setCurrentIndex(at >= 0 ? at : 0);
  list->blockSignals(false);
}

// Gives -1 for an empty list or no selection; 0 could not serve, since it is itself a valid band
// index.
int SelectedBand(const QComboBox* list) { return list->currentIndex() >= 0 ? list->currentData().toInt() : -1; }

}  // namespace

QString FilterBandText(int index) {
  static const char* const kBands[] = {
      "Z",       "Mid Band", "6.3 Hz",  "8.0 Hz",  "10.0 Hz", "12.5 Hz", "16.0 Hz", "20.0 Hz", "25.0 Hz", "31.5 Hz",
      "40.0 Hz", "50.0 Hz",  "63.0 Hz", "80.0 Hz", "100 Hz",  "125 Hz",  "160 Hz",  "200 Hz",  "250 Hz",  "315 Hz",
      "400 Hz",  "500 Hz",   "630 Hz",  "800 Hz",  "1000 Hz", "1250 Hz", "1600 Hz", "2000 Hz", "2500 Hz", "3150 Hz",
      "4000 Hz", "5000 Hz",  "6300 Hz", "8000 Hz", "10000 Hz", "12500 Hz", "16000 Hz", "20000 Hz", "---"};
  // An index outside 0 to 38 gives a null QString instead of reading past the table; 12 gives
  // "63.0 Hz".
  return index >= 0 && index < static_cast<int>(std::size(kBands)) ? QString(kBands[index]) : QString();
}

CIMSettingsGeneralPage::CIMSettingsGeneralPage()
    : CIMSettingsSubPage(Res(IDS_CAPTION), IDD),
      m_lblName(new QLabel(Res(IDS_NAME_LABEL), this)),
      m_edName(new QLineEdit(this)),
      m_edTitle(new QPlainTextEdit(this)),
      m_edExitTime(new CMyEdit(this)),
      m_cbLowest(new QComboBox(this)),
      m_cbHighest(new QComboBox(this)),
      m_rt60(new QWidget(this)) {
  m_edName->setObjectName("DefaultName");
  m_edName->setMaxLength(kNameLength);
  m_edTitle->setObjectName("OverallTitle");
  controls::UseDialogTabKeys(m_edTitle);
  m_edExitTime->setObjectName("ExitTime");
  m_cbLowest->setObjectName("LowestFilter");
  m_cbHighest->setObjectName("HighestFilter");
  auto* form = new QFormLayout;
  form->addRow(m_lblName, m_edName);
  form->addRow(Res(IDS_DESCRIPTION), m_edTitle);
  auto* rt60 = new QFormLayout(m_rt60);
  auto* exit = new QHBoxLayout;
  exit->addWidget(m_edExitTime);
  exit->addWidget(new QLabel("s", m_rt60));
  rt60->addRow(Res(IDS_EXIT_TIME), exit);
  rt60->addRow(Res(IDS_LOWEST), m_cbLowest);
  rt60->addRow(Res(IDS_HIGHEST), m_cbHighest);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(m_rt60);
  layout->addStretch();

  // The description holds at most 63 characters, cut before a character that would not fit
  // whole (one of two UTF-16 units).
  connect(m_edTitle, &QPlainTextEdit::textChanged, this, [this] {
    // setPlainText fires textChanged again; the second pass finds a text that fits and returns,
    // which ends the recursion.
    const QString text = m_edTitle->toPlainText();
    if (text.size() <= kTitleLength) return;
    m_edTitle->setPlainText(CutBetweenCharacters(text, kTitleLength));
  });
  connect(m_edName, &QLineEdit::editingFinished, this, &CIMSettingsGeneralPage::OnNameKillFocus);
  connect(m_edExitTime, &QLineEdit::editingFinished, this, &CIMSettingsGeneralPage::OnExitTimeKillFocus);
  // QPlainTextEdit has no editingFinished signal, so the description is stored from its FocusOut
  // event in eventFilter.
  m_edTitle->installEventFilter(this);
  connect(m_cbLowest, &QComboBox::currentIndexChanged, this, [this] { OnLowestChanged(); });
  connect(m_cbHighest, &QComboBox::currentIndexChanged, this, [this] { OnHighestChanged(); });
}

bool CIMSettingsGeneralPage::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_edTitle && event->type() == QEvent::FocusOut) OnTitleKillFocus();
  return CIMSettingsSubPage::eventFilter(watched, event);
}

void CIMSettingsGeneralPage::OnInitDialog() {
  const int mode = GetConfigContext().InstrumentMode();
  if (mode == 1 || mode == 2) m_lblName->setText(Res(IDS_PROJECT_NAME));
  m_edExitTime->SetMask("#");
  if (!m_pRecord) return UpdatePage();
  // Both lists start with the full range 11 to 34; ShowPage later narrows each by the other's
  // band. A stored 0 is not among the entries, so the first one is selected until then.
  FillBands(m_cbLowest, kFirstBand, kLastBand, m_pRecord->RALowestFreq);
  FillBands(m_cbHighest, kFirstBand, kLastBand, m_pRecord->RAHighestFreq);
  UpdatePage();
}

// Loads only the copies; the controls change in ShowPage. A stored 0 band becomes 12 or 33 in the
// copy, while the record keeps its 0 until a handler or CollectPage writes the band.
void CIMSettingsGeneralPage::UpdatePage() {
  if (!Ready()) return;
  const CConfigSettings& r = *m_pRecord;
  m_strName = r.DefaultName;
  m_strTitle = r.OverallTitle;
  m_nExitTime = r.RAExitTime;
  m_nLowest = r.RALowestFreq ? r.RALowestFreq : kDefaultLowest;
  m_nHighest = r.RAHighestFreq ? r.RAHighestFreq : kDefaultHighest;
}

// Each list stops at the other's choice: with 12 and 33, the lowest list offers 11 to 33 and the
// highest 12 to 34. Equal bands are allowed. A crossing pair such as 20 and 15 lies in neither
// range, so both lists fall back to their first entry, 11 and 20.
void CIMSettingsGeneralPage::FillBandLists() {
  FillBands(m_cbLowest, kFirstBand, m_nHighest, m_nLowest);
  FillBands(m_cbHighest, m_nLowest, kLastBand, m_nHighest);
}

void CIMSettingsGeneralPage::ShowPage() {
  if (!Ready()) return;
  m_edName->setText(QString::fromStdU16String(m_strName));
  m_edTitle->setPlainText(QString::fromStdU16String(m_strTitle));
  m_edExitTime->SetInt(m_nExitTime);
  FillBandLists();
  // Only mode 1 shows the box with the exit time and bands; its controls are filled in the other
  // modes too, since CollectPage reads them regardless.
  m_rt60->setVisible(GetConfigContext().InstrumentMode() == 1);
}

void CIMSettingsGeneralPage::CollectPage() {
  if (!Ready()) return;
  // Hidden controls are collected too: they hold the working copies.
  // A name the field refused keeps the stored one.
  if (NameAccepted()) m_strName = m_edName->text().toStdU16String();
  m_strTitle = m_edTitle->toPlainText().toStdU16String();
  m_nExitTime = m_edExitTime->GetInt();
  if (const int low = SelectedBand(m_cbLowest); low >= 0) m_nLowest = low;
  if (const int high = SelectedBand(m_cbHighest); high >= 0) m_nHighest = high;
  CConfigSettings& r = *m_pRecord;
  Write(r.DefaultName, m_strName);
  Write(r.OverallTitle, m_strTitle);
  Write(r.RAExitTime, m_nExitTime);
  Write(r.RALowestFreq, m_nLowest);
  Write(r.RAHighestFreq, m_nHighest);
}

// A refused name leaves both the copy and the record at the last accepted one.
void CIMSettingsGeneralPage::OnNameKillFocus() {
  if (!Ready()) return;
  if (!NameAccepted()) {
    RefuseName();
    return;
  }
  const CString text = m_edName->text().toStdU16String();
  m_strName = text;
  Write(m_pRecord->DefaultName, text);
}

// A name field that is not on show cannot be corrected by the user, so it does not hold the owner
// back; CollectPage then keeps the stored name.
bool CIMSettingsGeneralPage::NameHoldsBack() {
  if (!Ready() || !m_edName->isVisible() || NameAccepted()) return false;
  RefuseName();
  return true;
}

bool CIMSettingsGeneralPage::NameAccepted() const { return IsValidNameText(m_edName->text().toStdU16String(), u"_.-"); }

void CIMSettingsGeneralPage::RefuseName() {
  Warn(this, IDS_BAD_NAME);
  m_edName->selectAll();
  m_edName->setFocus();
}

void CIMSettingsGeneralPage::OnTitleKillFocus() {
  if (!Ready()) return;
  m_strTitle = m_edTitle->toPlainText().toStdU16String();
  Write(m_pRecord->OverallTitle, m_strTitle);
}

void CIMSettingsGeneralPage::OnExitTimeKillFocus() {
  if (!Ready() || !m_edExitTime->ValidateIntRange(0, 99, true)) return;
  m_nExitTime = m_edExitTime->GetInt();
  Write(m_pRecord->RAExitTime, m_nExitTime);
}

void CIMSettingsGeneralPage::OnLowestChanged() {
  if (!Ready()) return;
  const int low = SelectedBand(m_cbLowest);
  if (low < 0) return;
  // The limit is the copy of the other band, not its list. On refusal m_nLowest is still the old
  // band, so refilling the lists puts the selection back.
  if (low > m_nHighest) {
    Warn(this, IDS_LOWEST_ABOVE);
    FillBandLists();
    return;
  }
  m_nLowest = low;
  Write(m_pRecord->RALowestFreq, low);
  FillBandLists();
}

void CIMSettingsGeneralPage::OnHighestChanged() {
  if (!Ready()) return;
  const int high = SelectedBand(m_cbHighest);
  if (high < 0) return;
  // The same rule from the other side: with a lowest of 20, a choice of 19 is refused and the old
  // highest is selected again, while 20 itself passes.
  if (high < m_nLowest) {
    Warn(this, IDS_HIGHEST_BELOW);
    FillBandLists();
    return;
  }
  m_nHighest = high;
  Write(m_pRecord->RAHighestFreq, high);
  FillBandLists();
}
