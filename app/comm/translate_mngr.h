// The translation manager: libNorvTranslator.so driven on the GUI thread behind a small
// progress window. It makes one container of a USB download's files, and turns every record
// of a container into a CNorvRecord that joins a record list. Callers (the document, File >
// Import, the download page) make it on the stack. The windowless work is in
// comm/translate/translate_core.h.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "controls/wait_dlg.h"
#include "platform/text.h"
#include "platform/types.h"

class CNorvRecord;
class CRecordList;

// The four general-information texts a user types for downloaded records, and whether they
// apply to every further record of the translation.
struct GeneralRecordTexts {
  CString user, location, jobDescription, note;
  BOOL applyToAll = FALSE;
};

// "Translating Data": the library's WM_TRANSLATE_NOTIFY codes move its bar and title.
class CTranslatorProgDlg : public CWaitWindowBase {
 public:
  static constexpr int IDD = 360;
  static constexpr int IDS_TRANSLATING_DATA = 653;
  static constexpr int IDS_TRANSLATING_BINARY = 352;
  static constexpr int IDS_CONVERTING = 351;
  static constexpr int IDS_POPULATING = 354;
  static constexpr int IDS_REPAIRING = 899;

  CTranslatorProgDlg();
  ~CTranslatorProgDlg() override;

  // Returns nonzero to go on, 0 to stop the library.
  intptr_t OnTranslateNotify(uintptr_t code, intptr_t value);
  BOOL CheckCancelButton() override;
  // While Cancel is hidden nothing can cancel (not Escape, not the close box): a stopped walk
  // would leave a record half made.
  void OnCancel() override;
  void ShowCancel(bool show);

  int Lower() const { return m_nLower; }
  int Upper() const { return m_nUpper; }
  int Pos() const { return m_nPos; }

 protected:
  void OnInitDialog() override;
  intptr_t OnMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam) override;

 private:
  void SetRange(int low, int high);
  void SetPos(int pos);
  // Pumps the GUI thread's events at most every few milliseconds: the library reports every
  // section, and a week of samples is 600,000 sections.
  void Pump(bool now);

  class QProgressBar* m_bar = nullptr;
  // Range and position in the bar's units. A length or position of the library may pass the
  // int range (a stored file or a folder of up to 4 GiB - 1 and more): the values of such a
  // range are shifted right by m_nShift bits.
  int m_nLower = 0, m_nUpper = 0, m_nPos = 0, m_nStep = 1, m_nShift = 0;
  BOOL m_bStepping = FALSE;
  bool m_bCancelShown = true;
  int64_t m_lastPumpMs = 0;
  uint32_t m_nReports = 0;
};

class CTranslateMngr {
 public:
  static constexpr int IDS_NOT_AVAILABLE = 485;

  // The USB files into one container behind the "Converting file..." window, whose Cancel
  // stops the library; FALSE with no files, when the library failed or when cancelled
  // (WasCancelled tells which).
  BOOL ConvertUsbFiles(const std::vector<CString>& files, const CString& outFile);
  bool WasCancelled() const { return m_bCancelled; }
  // After a failed conversion: why the container could not be created or written, in the
  // system's words (a full disk, a folder that takes no files); empty when the system gave none.
  const CString& ConversionFailure() const { return m_strConversionFailure; }
  // Every record of the container into `list`; the number added. Records that failed are
  // skipped and named in failedNames.
  int TranslateFile(const CString& path, CRecordList* list, BOOL askGeneralInfo, int reserved,
                    std::vector<CString>* failedNames);
  BOOL ReadRecordTable(const CString& path, std::vector<uint32_t>* sizes);
  BOOL TranslateRecord(const CString& path, int recordNumber, CNorvRecord* record, int reserved);

  // The window the progress window is shown over (its owner is disabled meanwhile).
  QWidget* m_pParent = nullptr;
  // The general record information question for each record (the shell shows its dialog);
  // false: cancelled. Unset, nothing is asked.
  std::function<bool(GeneralRecordTexts&)> m_askGeneralInfo;
  // The progress window of the running call (tests look at it); null between calls.
  CTranslatorProgDlg* m_pProgress = nullptr;

 private:
  bool m_bCancelled = false;  // the last conversion was cancelled by the user
  CString m_strConversionFailure;
};
