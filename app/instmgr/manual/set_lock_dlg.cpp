/*
 * Shows a modal dialog whose public members carry the values in and out. DoModal first refills the
 * widgets through OnInitDialog, so the mode and the calibration flag must be set before it. The
 * mode is written back on each change of selection, the code and the flag only when OnOK accepts
 * the code.
 */
#include "instmgr/manual/set_lock_dlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "controls/validated_edit.h"
#include "instmgr/sheet/im_messages.h"
#include "platform/resources.h"
#include "platform/ui/qt_text.h"

namespace {

using D = CNorvSetLockDlg;
const platform::StringResource kSetLockDlgStrings[] = {
    {D::IDS_CAPTION, "Set Unlock Code"},
    {D::IDS_MODE_LABEL, "Select Lock Mode:"},
    {D::IDS_CODE_LABEL, "Enter Unlock code:"},
    {D::IDS_CAL_LABEL, "Allow Calibration when Locked:"},
    {D::IDS_OK, "OK"},
    {D::IDS_CANCEL, "Cancel"},
    {D::IDS_UNLOCKED, "Unlocked"},
    {D::IDS_LOCKED_AUTO_STORE, "Locked with Auto Store"},
    {D::IDS_LOCKED_MANUAL_STORE, "Locked with Manual Store"},
    {D::IDS_FULLY_LOCKED, "Fully Locked"},
};
const platform::StringTableRegistrar kSetLockDlgRegistrar(kSetLockDlgStrings, std::size(kSetLockDlgStrings));

// The modes in list order with the values the instrument takes.
struct ModeEntry {
  int stringId, value;
};
// List position and value differ: the second row stands for 2 and the third for 1, so code must go
// by the item data, not the index.
constexpr ModeEntry kModes[] = {
    {D::IDS_UNLOCKED, 0}, {D::IDS_LOCKED_AUTO_STORE, 2}, {D::IDS_LOCKED_MANUAL_STORE, 1}, {D::IDS_FULLY_LOCKED, 3}};

}  // namespace

CNorvSetLockDlg::CNorvSetLockDlg(QWidget* parent)
    : QDialog(parent), m_mode(new QComboBox(this)), m_code(new CMyEdit(this)), m_cal(new QCheckBox(this)) {
  setWindowTitle(Res(IDS_CAPTION));
  m_mode->setObjectName("LockMode");
  m_code->setObjectName("UnlockCode");
  m_cal->setObjectName("CalWhenLocked");
  auto* form = new QFormLayout;
  form->addRow(Res(IDS_MODE_LABEL), m_mode);
  form->addRow(Res(IDS_CODE_LABEL), m_code);
  form->addRow(Res(IDS_CAL_LABEL), m_cal);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setText(Res(IDS_OK));
  buttons->button(QDialogButtonBox::Cancel)->setText(Res(IDS_CANCEL));
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(buttons);
  // Goes to OnOK rather than straight to accept, so that a refused code can keep the dialog open.
  connect(buttons, &QDialogButtonBox::accepted, this, &CNorvSetLockDlg::OnOK);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

int CNorvSetLockDlg::DoModal() {
  OnInitDialog();
  return exec();
}

void CNorvSetLockDlg::OnInitDialog() {
  m_code->SetMask("####");
  m_code->SetInt(0);  // the present code is never shown
  m_code->setFocus();
  // On a second DoModal the slot is already connected; clearing and refilling would then overwrite
  // m_nLockMode before findData looks it up.
  m_mode->blockSignals(true);
  m_mode->clear();
  for (const ModeEntry& e : kModes) m_mode->addItem(Res(e.stringId), e.value);
  // Mode 1 selects index 2. A value outside the table gives -1, which leaves the list without a
  // selection and m_nLockMode as it was.
  m_mode->setCurrentIndex(m_mode->findData(m_nLockMode));
  m_mode->blockSignals(false);
  // OnInitDialog runs on every DoModal; the unique connection keeps one change from calling the
  // slot several times.
  connect(m_mode, &QComboBox::currentIndexChanged, this, &CNorvSetLockDlg::OnModeChanged, Qt::UniqueConnection);
  m_cal->setChecked(m_bCalWhenLocked);
}

void CNorvSetLockDlg::OnModeChanged(int index) {
  // Takes effect before OK and is not undone by Cancel, so the member counts only after an
  // accepted dialog.
  if (index >= 0) m_nLockMode = m_mode->itemData(index).toInt();
}

void CNorvSetLockDlg::OnOK() {
  // A refusal, as for 10000, returns before the code or the calibration flag is written.
  if (!m_code->ValidateIntRange(0, 9999, true)) return;
  m_nUnlockCode = m_code->GetInt();
  m_bCalWhenLocked = m_cal->isChecked() ? TRUE : FALSE;
  accept();
}
