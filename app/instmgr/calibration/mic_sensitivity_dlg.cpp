/*
 * Shows the microphone's type, nominal value, sensitivity and noise floor, and writes the edited
 * values to the instrument. ReadFromInstrument has to succeed first: it stores the link and the
 * preamp code, which selects both the control index and the catalogue set. DoModal then builds the
 * fields from the members. Choosing a type only refills fields; nothing is written until OnUpload,
 * which sends the descriptive values first and the sensitivity, with a log entry, only if it
 * changed.
 */
#include "instmgr/calibration/mic_sensitivity_dlg.h"

#include <cmath>

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "comm/comm_mngr.h"
#include "controls/validated_edit.h"
#include "instmgr/calhistory/cal_log.h"
#include "instmgr/calhistory/cal_log_writers.h"
#include "instmgr/calibration/calibration_dlgs.h"
#include "controls/typed_text.h"
#include "instmgr/calibration/calibration_fields.h"
#include "instmgr/calhistory/calibration_entry.h"
#include "instmgr/sheet/instrument_gates.h"
#include "instmgr/calibration/microphone_catalogue.h"
#include "platform/ui/dialog_services.h"
#include "records/instrument/instrument_text.h"

namespace {

const char kReadError[] =
    "An error occured reading the microphone information.\nPlease close the instrument manager and try again.";
const char kWriteError[] = "An error occured writing the sensitivity information to the instrument.\nPlease try again.";

// The range of each typed field, checked on leaving the field and again by Upload.
struct Range {
  float min, max;
};
// The first two ranges are in mV/Pa, the third in dB. The lower bound of 0.01 keeps a typed
// sensitivity fit for the logarithm in OnUpload.
constexpr Range kNominalRange{0.01f, 999.0f}, kSensitivityRange{0.01f, 9999.0f}, kNoiseFloorRange{-60.0f, 99.9f};

// Enter in a field presses Upload, and a click need not take the focus from the field first:
// Upload checks a field the user can type in itself (the field says its range and keeps the
// focus) rather than take its last good value beside the others.
bool TypedValueFits(CMyEdit* edit, Range range) {
  // A disabled field passes unchecked: the user could not correct it, so a value from the
  // instrument outside the range would otherwise block every Upload.
  return !edit->isEnabled() || edit->ValidateFloatRange(range.min, range.max, true);
}

}  // namespace

CMicSensitivityDlg::CMicSensitivityDlg(QWidget* parent) : QDialog(parent) {}

// Everything is read into locals, and the members change only after the last request has
// succeeded, so a false return leaves the dialog's data as it was.
bool CMicSensitivityDlg::ReadFromInstrument(CNorvCommMngr* comm) {
  DWORD raw = static_cast<DWORD>(-1);
  const bool read = comm && comm->GetMiscTimeHistoryFlags(&raw);
  const int32_t code = static_cast<int32_t>(raw);
  // Read as signed, a code with the top bit set is negative and refused like a failed read; the
  // message shows -1 when the read itself failed.
  if (!read || code < 0) {
    platform::MessageBoxText(QString::asprintf(
        "Invalid or unrecognized preamp type '%d'.\nPlease close the instrument manager and try again.",
        read ? code : -1));
    platform::MessageBoxText(kReadError);
    return false;
  }
  // Codes above 4 share set 3: code 7 reads the controls at 3 + kIndexBase. The preamp name below
  // is still looked up with the original code 7.
  const int32_t set = code > 4 ? 3 : code;
  const long index = set + kIndexBase;
  CString name, model;
  float noise = 0.f, nominal = 0.f, factor = 1.f;
  if (!comm->GetControlString(&name, comm::Tag("SMIN"), index) || !comm->GetControlFloat(&noise, comm::Tag("SMNF"), index) ||
      !comm->GetControlFloat(&nominal, comm::Tag("SMS1"), index) || !comm->GetControlFloat(&factor, comm::Tag("CA01"), 0) ||
      !comm->GetModelName(&model)) {
    platform::MessageBoxText(kReadError);
    return false;
  }
  m_pCommMngr = comm;
  m_nPreampCode = set;
  m_strPreampName = GetPreampNameForModel(model, code, false);
  m_strMicrophone = name;
  m_fNominal = nominal;
  // The factor is the inverse of the sensitivity in V/Pa, so 20 gives 1000 / 20 = 50 mV/Pa. A zero
  // factor gives 0 instead of a division by zero.
  m_fSensitivity = factor != 0.f ? 1000.f / factor : 0.f;
  m_fNoiseFloor = noise;
  return true;
}

int CMicSensitivityDlg::DoModal() {
  OnInitDialog();
  return exec();
}

// Builds the widgets once; a second DoModal shows the same ones with the contents they were left
// with.
void CMicSensitivityDlg::OnInitDialog() {
  if (m_bInitialised) return;
  m_bInitialised = true;
  setWindowTitle("Sensitivity");
  m_group = new QGroupBox(this);
  m_comboType = new QComboBox(this);
  // Editable, so a microphone that the catalogue does not list can be named by typing.
  m_comboType->setEditable(true);
  m_editNominal = new CMyEdit(this);
  m_editSensitivity = new CMyEdit(this);
  m_editNoiseFloor = new CMyEdit(this);
  auto* grid = new QGridLayout(m_group);
  grid->addWidget(new QLabel("Type"), 0, 0);
  grid->addWidget(m_comboType, 0, 1, 1, 2);
  grid->addWidget(new QLabel("Nominal"), 1, 0);
  grid->addWidget(m_editNominal, 1, 1);
  grid->addWidget(new QLabel("mV/Pa"), 1, 2);
  grid->addWidget(new QLabel("Sensitivity"), 2, 0);
  grid->addWidget(m_editSensitivity, 2, 1);
  grid->addWidget(new QLabel("mV/Pa"), 2, 2);
  grid->addWidget(new QLabel("Noise Floor"), 3, 0);
  grid->addWidget(m_editNoiseFloor, 3, 1);
  grid->addWidget(new QLabel("dB"), 3, 2);
  auto* upload = new QPushButton("Upload", this);
  auto* cancel = new QPushButton("Cancel", this);
  upload->setObjectName("Upload");
  connect(upload, &QPushButton::clicked, this, [this] { OnUpload(); });
  connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(upload);
  buttons->addWidget(cancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_group);
  layout->addLayout(buttons);
  connect(m_editNominal, &QLineEdit::editingFinished, this,
          [this] { m_editNominal->ValidateFloatRange(kNominalRange.min, kNominalRange.max, true); });
  connect(m_editSensitivity, &QLineEdit::editingFinished, this,
          [this] { m_editSensitivity->ValidateFloatRange(kSensitivityRange.min, kSensitivityRange.max, true); });
  connect(m_editNoiseFloor, &QLineEdit::editingFinished, this,
          [this] { m_editNoiseFloor->ValidateFloatRange(kNoiseFloorRange.min, kNoiseFloorRange.max, true); });

  // Without a code from 0 to 4 there is no set to offer: the layout stands, but the fields stay
  // unfilled and the type list stays empty and unconnected.
  if (m_nPreampCode < 0 || m_nPreampCode > 4) return;
  // This governs only the nominal value and the sensitivity; type and noise floor can be edited on
  // every model.
  const bool editable = gates::IsQ47(m_pCommMngr) || (gates::IsVyx(m_pCommMngr) && m_nPreampCode == 0);
  m_editNominal->setEnabled(editable);
  m_editSensitivity->setEnabled(editable);
  m_group->setTitle(QString("Preamp: %1").arg(QString::fromStdU16String(m_strPreampName)));
  const MicrophoneEntry* set = MicrophoneSet(m_nPreampCode);
  // Each item carries its catalogue index as data, which OnSelChangeType uses to find the entry
  // again.
  for (int i = 0; i < kMicrophonesPerSet; ++i) m_comboType->addItem(QString::fromUtf8(set[i].name), i);
  m_fOriginalSensitivity = m_fSensitivity;
  m_editNominal->SetMask("###.##");
  m_editSensitivity->SetMask("####.##");
  m_editNoiseFloor->SetMask("##.##");
  // Adding items to an empty combo box selects the first one. Clearing that leaves the name from
  // the instrument as free text, not tied to a catalogue entry.
  m_comboType->setCurrentIndex(-1);
  ShowFields();
  // What the field shows is what "unchanged" means: a factor that reads 49.99998 mV/Pa and is
  // shown as 50.00 is no change when Upload reads 50.00 back.
  m_fOriginalSensitivity = m_editSensitivity->GetFloat();
  // The activated signal reports only the user's choice, so setting the box from code does not
  // overwrite the fields.
  connect(m_comboType, qOverload<int>(&QComboBox::activated), this, [this](int i) { OnSelChangeType(i); });
}

void CMicSensitivityDlg::ShowFields() {
  m_comboType->setEditText(QString::fromStdU16String(m_strMicrophone));
  m_editNominal->SetFloat(m_fNominal);
  m_editSensitivity->SetFloat(m_fSensitivity);
  m_editNoiseFloor->SetFloat(m_fNoiseFloor);
}

void CMicSensitivityDlg::OnSelChangeType(int index) {
  const MicrophoneEntry* set = MicrophoneSet(m_nPreampCode);
  if (!set || index < 0 || index >= kMicrophonesPerSet) return;
  // Every named entry is taken over (the empty ones mean "no microphone").
  const MicrophoneEntry& e = set[m_comboType->itemData(index).toInt()];
  // An entry without a name changes no member, and the other fields keep their contents.
  if (!*e.name) return;
  m_strMicrophone = platform::FromUtf8(e.name);
  m_fNominal = e.nominal;
  m_fNoiseFloor = e.noiseFloor;
  // The entry names the microphone, its nominal value and its noise floor; the sensitivity is
  // the mounted one's own, and what the user typed there stays for Upload.
  const QString sensitivity = m_editSensitivity->text();
  ShowFields();
  // ShowFields has just written m_fSensitivity, which does not follow typing until Upload, so the
  // saved text is put back.
  m_editSensitivity->setText(sensitivity);
}

// Every failure returns with the dialog open so that the user can try again. Controls already
// written are not rolled back; the next Upload sends them once more.
void CMicSensitivityDlg::OnUpload() {
  CNorvCommMngr* comm = m_pCommMngr;
  if (!comm) {
    platform::MessageBoxText(kWriteError);
    return;
  }
  if (!TypedValueFits(m_editNominal, kNominalRange) || !TypedValueFits(m_editSensitivity, kSensitivityRange) ||
      !TypedValueFits(m_editNoiseFloor, kNoiseFloorRange))
    return;
  m_strMicrophone = OneLineName(m_comboType->currentText()).toStdU16String();
  m_fNominal = m_editNominal->GetFloat();
  m_fSensitivity = m_editSensitivity->GetFloat();
  m_fNoiseFloor = m_editNoiseFloor->GetFloat();
  const long index = m_nPreampCode + kIndexBase;
  if (!comm->SetControlString(m_strMicrophone, comm::Tag("SMIN"), index) ||
      !comm->SetControlFloat(m_fNominal, comm::Tag("SMS1"), index) ||
      !comm->SetControlFloat(m_fNoiseFloor, comm::Tag("SMNF"), index)) {
    platform::MessageBoxText(kWriteError);
    return;
  }
  // Exact comparison works because both values come from GetFloat on the same field: an untouched
  // 50.00 equals itself.
  if (m_fSensitivity != m_fOriginalSensitivity) {
    // Written as a negated comparison so that NaN is refused along with zero and negative values,
    // which log10 cannot take.
    if (!(m_fSensitivity > 0.f)) {
      platform::MessageBoxText(kWriteError);
      return;
    }
    // Dividing by 1000 turns mV into V: 50 mV/Pa gives 20 * log10(0.05) = -26.02 dB re 1 V/Pa.
    const float dB = static_cast<float>(20.0 * std::log10(m_fSensitivity / 1000.0));
    // The log entry is attempted only after the instrument has accepted the value. If logging
    // fails, the original value stays as it was, so another Upload sends the sensitivity again and
    // retries the entry.
    if (!comm->SetMicrophoneSensitivity(dB, 0, gates::OldFirmware(comm), TRUE) ||
        !LogSensitivityChange(dB, m_strPreampName)) {
      platform::MessageBoxText(kWriteError);
      return;
    }
    m_fOriginalSensitivity = m_fSensitivity;
  }
  platform::MessageBoxText("Sensitivity data has been successfully written to the instrument.");
  accept();
}

// The settings are latched first, then the entry's date and serial number are read from the
// instrument. A failed request or an empty serial number returns FALSE before the log is touched,
// and OnUpload reports that as a write error.
BOOL CMicSensitivityDlg::LogSensitivityChange(float dB, const CString& preamp) {
  CNorvCommMngr* comm = m_pCommMngr;
  if (!comm || !comm->LatchSettings(3)) return FALSE;
  DWORD seconds = 0;  // three tries
  if (!comm->GetControlInt(&seconds, comm::Tag("CA02"), 0)) return FALSE;
  CString serial;
  if (!comm->GetSerialNumber(&serial) || serial.empty()) return FALSE;
  // The date is made from the instrument's CA02 seconds, not from this computer's clock.
  return callog::AppendCalibrationLog(gates::ModelText(comm), SerialNumberOf(serial), 0.f, dB,
                                      callog::DateText(static_cast<int32_t>(seconds)), preamp,
                                      CCalibrationEntry::LocaleSeparator())
             ? TRUE
             : FALSE;
}
