// What the Download page needs of the program: the session's firmware and mode gates, the
// ZMODEM and general-information options, the new record document of a container (and the
// container positions of its records), Save As of that document and the session log.
#pragma once
#include <QPointer>

#include "comm/download_engine.h"

class CMainFrame;
namespace platform {
class Document;
}

class ShellDownloadHost : public comm::DownloadHost {
 public:
  explicit ShellDownloadHost(CMainFrame* frame) : m_frame(frame) {}
  bool IsQ47FirmwareAtLeast(float v) override;
  bool IsVyxFirmwareAtLeast(float v) override;
  int InstrumentMode() override;
  int SerialNumber() override;
  bool InstrumentModeChanged() override;
  bool CanUseZModem() override;
  void SetUseZModem(bool on) override;
  void SetAskGeneralInfo(bool on) override;
  bool OpenContainer(const CString& path, std::vector<int>* positions) override;
  bool SaveActiveDocumentAs() override;
  void AddLogEntry(int stringId) override;

 private:
  CMainFrame* m_frame;
  QPointer<platform::Document> m_lastOpened;
};
