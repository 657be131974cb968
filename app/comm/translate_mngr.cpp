/*
 * Runs the translator library on the GUI thread and keeps a progress window alive while it works.
 * TranslateFile and ConvertUsbFiles each open a ProgressScope and then a notify scope for its
 * window, and the library's reports come back through OnMessage to OnTranslateNotify. There they
 * become a title, a range and a position, and Pump lets the GUI handle its events. The handler's
 * result carries a click on Cancel back to the library. TranslateFile walks the container's table
 * and moves each record it could read into the list.
 */
#include "comm/translate_mngr.h"

#include <chrono>
#include <cstring>
#include <memory>

#include <QApplication>
#include <QHBoxLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "comm/translate/translate_core.h"
#include "platform/resources.h"
#include "platform/ui/dialog_services.h"
#include "platform/ui/qt_text.h"
#include "records/record/norv_record.h"
#include "records/record/record_list.h"

namespace {

const platform::StringResource kTranslateMngrStrings[] = {
    {CTranslatorProgDlg::IDS_TRANSLATING_DATA, "Translating Data"},
    {CTranslatorProgDlg::IDS_TRANSLATING_BINARY, "Translating binary data..."},
    {CTranslatorProgDlg::IDS_CONVERTING, "Converting file..."},
    {CTranslatorProgDlg::IDS_POPULATING, "Populating record..."},
    {CTranslatorProgDlg::IDS_REPAIRING, "Repairing file..."},
};
const platform::StringTableRegistrar kTranslateMngrRegistrar(kTranslateMngrStrings, std::size(kTranslateMngrStrings));

int64_t NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

enum : uintptr_t {
  kParseBegin = 1, kParseProgress = 2, kConvertBegin = 3, kConvertProgress = 4, kParseDone = 5, kSection = 6,
  kEnd = 7, kRepairBegin = 8, kRepairStep = 10
};

struct WaitCursor {
  WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

// The progress window of one call: created over the owner, destroyed (owner enabled again)
// on every way out.
struct ProgressScope {
  CTranslatorProgDlg dlg;
  CTranslatorProgDlg*& slot;
  ProgressScope(QWidget* parent, bool showCancel, CTranslatorProgDlg*& s) : slot(s) {
    dlg.ShowCancel(showCancel);
    // The window holds the one the user works in: asked for over the main window while the
    // Instrument Manager runs (a download's container opened as a document), it holds the sheet,
    // whose Download, tabs and Close would otherwise run in the middle of the translation.
    dlg.Create(platform::ModalOwner(parent));
    slot = &dlg;
  }
  ~ProgressScope() {
    dlg.DestroyWindow();
    slot = nullptr;
  }
};

}  // namespace

// ---- Progress window ----

CTranslatorProgDlg::CTranslatorProgDlg() = default;
CTranslatorProgDlg::~CTranslatorProgDlg() = default;

void CTranslatorProgDlg::OnInitDialog() {
  // The widgets are built once; a later call only resets texts, range and position.
  if (!layout()) {
    auto* top = new QVBoxLayout(this);
    m_bar = new QProgressBar(this);
    m_bar->setObjectName(QStringLiteral("bar"));
    m_btnCancel = new QPushButton(this);
    m_btnCancel->setObjectName(QStringLiteral("cancel"));
    connect(m_btnCancel, &QPushButton::clicked, this, [this] { OnCancel(); });
    top->addWidget(m_bar);
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(m_btnCancel);
    top->addLayout(row);
  }
  m_btnCancel->setText(Res(IDS_CANCEL));
  m_btnCancel->setVisible(m_bCancelShown);
  setWindowTitle(Res(IDS_TRANSLATING_DATA));
  // Qt shows a bar whose minimum and maximum are both 0 as busy, which fits until the library
  // reports a length.
  SetRange(0, 0);
  SetPos(0);
  resize(372, 92);
}

void CTranslatorProgDlg::ShowCancel(bool show) {
  m_bCancelShown = show;
  if (m_btnCancel) m_btnCancel->setVisible(show);
}

void CTranslatorProgDlg::OnCancel() {
  if (m_bCancelShown) m_bCancelled = TRUE;
}

void CTranslatorProgDlg::SetRange(int low, int high) {
  m_nLower = low;
  m_nUpper = high;
  if (m_nPos < low || m_nPos > high) m_nPos = low;
  if (m_bar) m_bar->setRange(low, std::max(low, high));
}

// Stores the position only; Pump hands it to the bar, so frequent reports cost no repaint.
void CTranslatorProgDlg::SetPos(int pos) { m_nPos = pos; }

// With now set, both limits are skipped and the report is not counted. Otherwise 600,000 section
// reports read the clock 9,375 times, and events are pumped only if 20 ms have passed since the
// last pump.
void CTranslatorProgDlg::Pump(bool now) {
  // The clock itself is asked only every 64th report.
  if (!now && (++m_nReports & 63) != 0) return;
  const int64_t t = NowMs();
  if (!now && t - m_lastPumpMs < 20) return;
  m_lastPumpMs = t;
  if (m_bar && m_bar->value() != m_nPos) m_bar->setValue(m_nPos);
  PumpDialogMessages(this);
}

intptr_t CTranslatorProgDlg::OnTranslateNotify(uintptr_t code, intptr_t value) {
  // The library's lengths and positions are byte counts that may pass the int range (a stored
  // file or a folder of up to 4 GiB - 1 and more): such a range and its positions are taken in
  // units of 2^m_nShift bytes.
  const bool ranges = code == kParseBegin || code == kConvertBegin || code == kParseDone || code == kRepairBegin;
  if (ranges) {
    // Progress reports reuse the shift of the last range, so position and range stay in one unit.
    // With a shift of 1, a length of 3,000,000,000 becomes 1,500,000,000, which fits an int.
    m_nShift = ProgressBarShift(std::max<int64_t>(value, 0));
  }
  const bool bytes = ranges || code == kParseProgress || code == kConvertProgress;
  // The clamp comes after the shift and keeps the cast to int within range whatever the library
  // sends.
  const int v = static_cast<int>(std::clamp<int64_t>(int64_t{value} >> (bytes ? m_nShift : 0), INT_MIN, INT_MAX));
  bool phase = true;
  switch (code) {
    case kParseBegin:
      setWindowTitle(Res(IDS_TRANSLATING_BINARY));
      SetRange(0, v);
      SetPos(0);
      break;
    case kParseProgress:
    case kConvertProgress:
      SetPos(v);
      phase = false;
      break;
    case kConvertBegin:
      setWindowTitle(Res(IDS_CONVERTING));
      SetRange(0, v);
      SetPos(0);
      break;
    case kParseDone:
      setWindowTitle(Res(IDS_POPULATING));
      SetRange(0, v);
      SetPos(0);
      m_nStep = 1;
      // From here each section report moves the bar one step; sections reported earlier leave it
      // where it is.
      m_bStepping = TRUE;
      break;
    case kSection:
      if (m_bStepping) SetPos(std::min(m_nPos + m_nStep, m_nUpper));
      phase = false;
      break;
    case kEnd: SetPos(m_nUpper); break;
    case kRepairBegin:
      setWindowTitle(Res(IDS_REPAIRING));
      SetRange(0, v);
      break;
    case kRepairStep:
      SetPos(m_nPos + 1);
      phase = false;
      break;
    default: phase = false; break;
  }
  // Phase changes pump at once so the new title shows. The pump comes before the return because it
  // is what handles a click on Cancel, which then stops the library with this very report.
  Pump(phase);
  return m_bCancelled ? 0 : 1;
}

BOOL CTranslatorProgDlg::CheckCancelButton() {
  PumpDialogMessages(this);
  return m_bCancelled ? FALSE : TRUE;
}

intptr_t CTranslatorProgDlg::OnMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam) {
  if (msg == translate::WM_TRANSLATE_NOTIFY) return OnTranslateNotify(wParam, lParam);
  return 0;
}

// ---- Manager ----

BOOL CTranslateMngr::ConvertUsbFiles(const std::vector<CString>& files, const CString& outFile) {
  // Cleared before the empty check, so a call without files does not show the outcome of an
  // earlier one.
  m_bCancelled = false;
  m_strConversionFailure.clear();
  if (files.empty()) return FALSE;
  ProgressScope progress(m_pParent, true, m_pProgress);
  // Declared after progress and so destroyed first: the notify scope ends while the window still
  // exists.
  translate::NotifyWindowScope notify(progress.dlg.Handle());
  int error = 0;
  const bool converted = translate::ConvertUsbFiles(files, outFile, &error);
  // A Cancel that came too late to stop the library does not count; the finished container is
  // reported as success.
  m_bCancelled = !converted && progress.dlg.IsCancelled();
  if (!converted && !m_bCancelled && error != 0) m_strConversionFailure = platform::FromUtf8(std::strerror(error));
  return converted ? TRUE : FALSE;
}

BOOL CTranslateMngr::ReadRecordTable(const CString& path, std::vector<uint32_t>* sizes) {
  return sizes && translate::ReadRecordTable(path, *sizes) ? TRUE : FALSE;
}

BOOL CTranslateMngr::TranslateRecord(const CString& path, int recordNumber, CNorvRecord* record, int) {
  if (!record) return FALSE;
  CTranslatorProgDlg* dlg = m_pProgress;
  return translate::TranslateRecord(path, recordNumber, *record, [dlg] { return dlg && dlg->IsCancelled(); })
             ? TRUE
             : FALSE;
}

int CTranslateMngr::TranslateFile(const CString& path, CRecordList* list, BOOL askGeneralInfo, int,
                                  std::vector<CString>* failedNames) {
  WaitCursor wait;
  if (!list || !failedNames) return 0;
  ProgressScope progress(m_pParent, false, m_pProgress);
  translate::NotifyWindowScope notify(progress.dlg.Handle());
  std::vector<uint32_t> sizes;
  if (!ReadRecordTable(path, &sizes)) return 0;
  int added = 0;
  GeneralRecordTexts texts;
  bool haveTexts = false, forAll = false;
  for (size_t i = 0; i < sizes.size(); ++i) {
    const int number = static_cast<int>(i) + 1;  // empty entries still count
    // With sizes 500, 0 and 300 the records translated are numbers 1 and 3.
    if (sizes[i] == 0) continue;
    auto record = std::make_unique<CNorvRecord>();
    if (!TranslateRecord(path, number, record.get(), 0)) {
      // The identifier may have been read before the failure; without one the record is skipped
      // unnamed. Leaving the pass deletes the half-made record.
      const CString& name = record->headerTexts[CNorvRecord::kTextIdentifier];
      if (!name.empty()) failedNames->push_back(name);
      continue;
    }
    if (askGeneralInfo && !forAll && m_askGeneralInfo) {
      // The question opens with the last accepted texts. A cancelled one leaves them as they were,
      // but this record keeps its own texts and the next record is asked about again.
      GeneralRecordTexts answer = texts;
      haveTexts = m_askGeneralInfo(answer);
      if (haveTexts) {
        texts = answer;
        forAll = answer.applyToAll != FALSE;
      }
    }
    if (haveTexts) {
      record->headerTexts[CNorvRecord::kTextUser] = texts.user;
      record->headerTexts[CNorvRecord::kTextLocation] = texts.location;
      record->headerTexts[CNorvRecord::kTextJob] = texts.jobDescription;
      record->headerTexts[CNorvRecord::kTextNote] = texts.note;
    }
    record->recordNumber = number;
    list->familyWord = translate::FamilyOfModel(record->ModelText());
    // The list gets the raw pointer, so the unique_ptr has to let go of it first.
    CNorvRecord* r = record.release();
    list->AddRecord(r);
    r->recordNumber = number;  // the list numbers by position; the file's number holds
    ++added;
  }
  return added;
}
