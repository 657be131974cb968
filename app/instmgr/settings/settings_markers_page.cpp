/*
 * Edits the ten marker names and, where the sound option is set, the recording box of each marker
 * and the two recording times. UpdatePage copies the record straight into the controls, and
 * ShowPage decides what the option bit lets the user see. Leaving a field only validates it; names
 * and times reach the record in CollectPage, while a recording box writes to the record as soon as
 * it is clicked.
 */
#include "instmgr/settings/settings_markers_page.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "controls/typed_text.h"
#include "controls/validated_edit.h"
#include "instmgr/sheet/im_messages.h"
#include "instmgr/settings/settings_page_set.h"
#include "platform/resources.h"
#include "platform/ui/dialog_services.h"

namespace {
using K = CIMSettingsMarkersPage;
const platform::StringResource kSettingsMarkersPageStrings[] = {
    {K::IDS_CAPTION, "Markers"},
    {K::IDS_RATE_CHANGED, "Sound Recording Sample Rate changed to 8 kHz."},
};
const platform::StringTableRegistrar kSettingsMarkersPageRegistrar(kSettingsMarkersPageStrings,
                                                                   std::size(kSettingsMarkersPageStrings));

}  // namespace

CIMSettingsMarkersPage::CIMSettingsMarkersPage()
    : CIMSettingsSubPage(IMText(IDS_CAPTION), IDD),
      m_edTime(new CMyEdit(this)),
      m_edPre(new CMyEdit(this)),
      m_sound(new QWidget(this)),
      m_recordHeader(new QLabel("Record Sound", this)) {
  auto* grid = new QGridLayout;
  grid->addWidget(new QLabel("Marker", this), 0, 0);
  grid->addWidget(new QLabel("Name", this), 0, 1);
  grid->addWidget(m_recordHeader, 0, 2);
  for (int i = 0; i < kMarkers; ++i) {
    m_edNames[i] = new CMyEdit(this);
    KeepOneLine(m_edNames[i]);
    m_chkRecord[i] = new QCheckBox(this);
    grid->addWidget(new QLabel(QString("%1").arg(i + 1, 2), this), i + 1, 0);
    grid->addWidget(m_edNames[i], i + 1, 1);
    grid->addWidget(m_chkRecord[i], i + 1, 2);
    connect(m_edNames[i], &QLineEdit::editingFinished, this, [this, i] {
      if (m_pRecord) m_edNames[i]->ValidateLength(kNameLength, true);
    });
    // clicked fires for the user's action but not for setChecked, so filling the boxes in
    // UpdatePage does not write back to the record.
    connect(m_chkRecord[i], &QCheckBox::clicked, this, [this, i](bool on) { OnRecordSound(i, on); });
  }
  auto* times = new QFormLayout(m_sound);
  times->addRow("Recording Time:", WithUnit(m_edTime, "s", m_sound));
  times->addRow("Pre-trigger Time:", WithUnit(m_edPre, "s", m_sound));
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addWidget(m_sound);
  layout->addStretch();
  connect(m_edTime, &QLineEdit::editingFinished, this, [this] {
    if (m_pRecord) m_edTime->ValidateIntRange(1, 9999, true);
  });
  connect(m_edPre, &QLineEdit::editingFinished, this, [this] {
    if (m_pRecord) m_edPre->ValidateIntRange(0, 9, true);
  });
}

void CIMSettingsMarkersPage::OnInitDialog() {
  m_edTime->SetMask("####");
  m_edPre->SetMask("#");
}

// Overwrites whatever is typed in the fields, since the page keeps no copies between record and
// controls.
void CIMSettingsMarkersPage::UpdatePage() {
  if (!Ready()) return;
  const CConfigSettings& r = *m_pRecord;
  for (int i = 0; i < kMarkers; ++i) {
    m_edNames[i]->setText(QString::fromStdU16String(r.MarkerText[i]));
    m_chkRecord[i]->setChecked(r.MarkerEnable[i] != 0);
  }
  m_edTime->setText(QString::number(r.MarkerAudioTime));
  m_edPre->setText(QString::number(r.MarkerPrePeriod));
}

void CIMSettingsMarkersPage::ShowPage() {
  if (!m_pRecord) return;
  // Bit 0x8 of the option mask governs the times, the column header and the ten boxes; the names
  // stay in view without it.
  const bool sound = (m_pRecord->OptionMask & 0x8) != 0;
  for (QWidget* w : std::initializer_list<QWidget*>{m_sound, m_recordHeader}) {
    w->setVisible(sound);
    w->setEnabled(sound);
  }
  for (QCheckBox* box : m_chkRecord) {
    box->setVisible(sound);
    box->setEnabled(sound);
  }
}

// The recording boxes are left out because OnRecordSound has already handled each click.
void CIMSettingsMarkersPage::CollectPage() {
  if (!Ready()) return;
  CConfigSettings& r = *m_pRecord;
  // A refused time keeps the stored one: the edits are drawn as plain text, so a refused
  // edit has no accepted value to fall back on and would give 0.
  if (!m_edTime->Refused()) Write(r.MarkerAudioTime, m_edTime->GetInt());
  if (!m_edPre->Refused()) Write(r.MarkerPrePeriod, m_edPre->GetInt());
  for (int i = 0; i < kMarkers; ++i)
    if (!m_edNames[i]->Refused()) Write(r.MarkerText[i], m_edNames[i]->text().toStdU16String());
}

void CIMSettingsMarkersPage::OnRecordSound(int marker, bool on) {
  // The marker index must be 0 to 9, as it is not checked here. A Write that returns false ends
  // the handler, so the sample rate is looked at only after one that returned true.
  if (!m_pRecord || !Write(m_pRecord->MarkerEnable[marker], on ? 1 : 0)) return;
  // The whole record is passed on, and the user is told of a new rate only when the call returns
  // true.
  if (LimitSoundSampleRate(*m_pRecord)) IMMessage(this, IDS_RATE_CHANGED, platform::MB_OK);
}
