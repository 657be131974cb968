// The configuration context of the running program: the setup and preference records learn
// the connected instrument's mode, model, family and firmware from the application and its
// facade, and their messages reach the user through the program's dialog services.
#pragma once
#include "config/config_context.h"

class CCorvaneApp;

class AppConfigContext : public ConfigContext {
 public:
  explicit AppConfigContext(const CCorvaneApp& app) : m_app(app) {}
  CString InstrumentModel() const override;
  int InstrumentFamily() const override;
  // The mode the main frame read when it built the Instrument Manager's title.
  int InstrumentMode() const override;
  float FirmwareVersion() const override;
  CNorvCommMngr* CommMngr() const override;
  bool IsConnected() const override;
  void ShowMessage(const CString& text) override;

 private:
  const CCorvaneApp& m_app;
};
