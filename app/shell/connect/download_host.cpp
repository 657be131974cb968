/*
 * Answers the Download page by forwarding to the application object and the main frame, with
 * false, 0 or no action when either is absent. OpenContainer remembers the record document it
 * opened, and SaveActiveDocumentAs works on that one, so it has to come second.
 */
#include "shell/connect/download_host.h"

#include "records/record/record_list.h"
#include "shell/application/corvane_app.h"
#include "shell/document/corvane_doc.h"
#include "shell/frame/main_frame.h"

namespace {
CCorvaneApp* App() { return CCorvaneApp::Get(); }
}  // namespace

bool ShellDownloadHost::IsQ47FirmwareAtLeast(float v) { return App() && App()->IsQ47FirmwareAtLeast(v); }
bool ShellDownloadHost::IsVyxFirmwareAtLeast(float v) { return App() && App()->IsVyxFirmwareAtLeast(v); }
int ShellDownloadHost::InstrumentMode() { return App() ? App()->m_nInstrumentMode : 0; }
int ShellDownloadHost::SerialNumber() { return App() ? App()->m_nSerialNumber : 0; }
bool ShellDownloadHost::InstrumentModeChanged() { return App() && App()->CheckInstrumentModeChanged(TRUE); }
bool ShellDownloadHost::CanUseZModem() { return App() && App()->CanUseZModem(); }
void ShellDownloadHost::SetUseZModem(bool on) {
  if (App()) App()->m_bUseZModem = on;
}
void ShellDownloadHost::SetAskGeneralInfo(bool on) {
  if (App()) App()->m_bAskGeneralInfo = on;
}

bool ShellDownloadHost::OpenContainer(const CString& path, std::vector<int>* positions) {
  positions->clear();
  CCorvaneApp* app = App();
  if (!app) return false;
  platform::DocTemplate* t = app->Documents().FindTemplate(CCorvaneApp::kIdrBinaryTemplate);
  platform::Document* doc = app->Documents().OpenNewDocumentFile(t, QString::fromStdU16String(path));
  auto* records = dynamic_cast<CCorvaneDoc*>(doc);
  // A document of another kind counts as opened, but leaves positions empty and the remembered
  // document unchanged.
  if (!records) return doc != nullptr;
  m_lastOpened = doc;
  // Null records are skipped, so positions can be shorter than the record count.
  for (int i = 0; i < records->Records().GetCount(); ++i)
    if (const CNorvRecord* r = records->Records().GetRecordAt(i)) positions->push_back(r->recordNumber);
  return true;
}

bool ShellDownloadHost::SaveActiveDocumentAs() {
  // The QPointer turns null when the document is destroyed, so saving after that returns false, as
  // it does before the first open.
  auto* doc = dynamic_cast<CCorvaneDoc*>(m_lastOpened.data());
  return doc && doc->OnFileSaveAs();
}

void ShellDownloadHost::AddLogEntry(int stringId) {
  if (m_frame && m_frame->Seam()) m_frame->Seam()->AddLogEntry(stringId);
}
