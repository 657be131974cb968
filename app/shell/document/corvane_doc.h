// The record document: the records of one file, either a record archive (".norvdl") that it
// loads and saves itself, or a binary container (".hvbin") whose instrument files are
// translated into records when it is opened. Archive loading and saving run on a worker
// below normal priority behind the "Please Wait" window, so the program stays responsive;
// views and exports only read the records.
//
// Failures never lose anything: a damaged archive opens no document (and keeps no partial
// list), a save goes to a temporary file renamed over the target only when complete, and a
// failed save says why and leaves the document modified.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/text.h"
#include "platform/types.h"
#include "platform/ui/document.h"

class CCorvaneApp;
class CNorvRecord;
namespace shell { class CChildFrame; }
class CRecordList;
struct GeneralRecordTexts;

class CCorvaneDoc : public platform::Document {
  Q_OBJECT
 public:
  static constexpr int IDS_LOADING_FILE = 415;
  static constexpr int IDS_SAVING_FILE = 416;
  static constexpr int IDS_FILES_SKIPPED = 409;
  static constexpr int IDS_RECORDING_ERRORS = 433;
  static constexpr int IDS_UNKNOWN_FORMAT = 484;
  static constexpr int AFX_IDS_SAVEFILE = 61441;
  static constexpr int AFX_IDS_SAVEFILECOPY = 61444;
  static constexpr DWORD OFN_OVERWRITEPROMPT = 0x2;
  static constexpr DWORD OFN_PATHMUSTEXIST = 0x800;

  CCorvaneDoc();
  ~CCorvaneDoc() override;

  bool OnNewDocument() override;
  bool OnOpenDocument(const QString& path) override;
  bool OnSaveDocument(const QString& path) override;
  // Saves under `path`, or asks for a name when there is none (or it is the import's
  // temporary container); bReplace: the document takes the new name (Save As), else a copy.
  BOOL DoSave(const CString& path, BOOL bReplace = TRUE);
  // File > Save and File > Save As.
  BOOL OnFileSave() { return DoSave(PathName().toStdU16String(), TRUE); }
  BOOL OnFileSaveAs() { return DoSave(CString(), TRUE); }
  // The close question's Yes: File > Save (a container's path turns it into Save As).
  bool DoFileSave() override { return DoSave(PathName().toStdU16String(), TRUE) != FALSE; }
  // The program's temporary container "norv.hvbin", which every download without a file of
  // its own and every import write over.
  bool IsScratchFile(const QString& path) const override;

  // Options > General Info on the shown record: the dialog opens with its user, location, job
  // description and note; OK writes them into that record, or into every record of the
  // document when "apply to all" is chosen, and marks the document modified. false: Cancel,
  // nothing changed.
  bool EditGeneralInfo(CNorvRecord* shown);

  CRecordList& Records() { return *m_records; }
  const std::vector<CString>& FailedFiles() const { return m_failedFiles; }
  int32_t Schema() const { return m_nSchema; }
  // The record window made while the archive loaded, for the document's window (null when
  // none was made: a container, or a load that ended first).
  std::unique_ptr<shell::CChildFrame> TakePreparedFrame();

 private:
  // Loads or stores the archive on the worker behind the wait window; false (after the
  // message) when it failed.
  bool SerializeArchive(const QString& path, bool storing);
  bool AskGeneralInfo(GeneralRecordTexts& texts);

  std::unique_ptr<CRecordList> m_records;
  std::vector<CString> m_failedFiles;
  int32_t m_nSchema = 2000;
  std::unique_ptr<shell::CChildFrame> m_preparedFrame;
};

// Makes CCorvaneDoc the document of the application's templates.
void InstallRecordDocument(CCorvaneApp& app);
