// The facade as the application object's instrument link: the firmware float the facade holds,
// system-information texts and the extended status read through its requests. The link owns
// the facade and deletes it (which disconnects the instrument).
#pragma once
#include <memory>

#include "comm/comm_mngr.h"
#include "shell/connect/instrument_link.h"

class CommMngrLink : public InstrumentLink {
 public:
  explicit CommMngrLink(std::unique_ptr<CNorvCommMngr> facade) : m_facade(std::move(facade)) {}
  CNorvCommMngr* Facade() const { return m_facade.get(); }

  float GetFirmwareVersion() override { return m_facade->m_fFirmwareVersion; }
  bool GetSystemInfoText(int32_t infoId, CString& text) override;
  bool ReadExtendedStatus(DWORD status[16]) override { return m_facade->GetExtendedStatus(status) != 0; }

 private:
  std::unique_ptr<CNorvCommMngr> m_facade;
};
