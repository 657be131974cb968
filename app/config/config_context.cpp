/*
 * Keeps the context the configuration records consult: the installed one while there is one,
 * otherwise a fallback that reads the facade's globals afresh at each call.
 */
#include "config/config_context.h"

#include <cstdio>

#include "comm/comm_mngr.h"
#include "records/instrument/instrument_text.h"

int g_nLastRs232Mode = kNotReadYet;
int g_nLastUsbHostPower = kNotReadYet;
int g_nLastWeatherOption = kNotReadYet;

namespace {

class FacadeContext : public ConfigContext {
 public:
  CString InstrumentModel() const override { return g_strInstrumentModel; }
  int InstrumentFamily() const override { return GetInstrumentFamily(g_strInstrumentModel); }
  int InstrumentMode() const override { return 0; }
  float FirmwareVersion() const override { return g_pCommMngr ? g_pCommMngr->m_fFirmwareVersion : 0.f; }
  CNorvCommMngr* CommMngr() const override { return g_pCommMngr; }
  // The null test comes first: without a facade the answer is false.
  bool IsConnected() const override { return g_pCommMngr && g_pCommMngr->IsConnected(); }
  void ShowMessage(const CString& text) override { std::fprintf(stderr, "%s\n", platform::ToUtf8(text).c_str()); }
};

FacadeContext g_facadeContext;
ConfigContext* g_context = nullptr;

}  // namespace

ConfigContext& GetConfigContext() { return g_context ? *g_context : g_facadeContext; }
// Takes effect at the next GetConfigContext call; a reference obtained earlier still points to the
// previous context.
void SetConfigContext(ConfigContext* context) { g_context = context; }
