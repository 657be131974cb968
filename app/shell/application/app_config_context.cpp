/*
 * Answers each query afresh from the instrument globals and the application object and caches
 * nothing, so a facade that is attached or deleted shows in the very next answer.
 */
#include "shell/application/app_config_context.h"

#include "comm/comm_mngr.h"
#include "platform/ui/dialog_services.h"
#include "records/instrument/instrument_text.h"
#include "shell/application/corvane_app.h"

CString AppConfigContext::InstrumentModel() const { return g_strInstrumentModel; }
int AppConfigContext::InstrumentFamily() const { return GetInstrumentFamily(g_strInstrumentModel); }
int AppConfigContext::InstrumentMode() const { return m_app.m_nInstrumentMode; }
// Without a facade the version is 0, which fails a test for any positive minimum version.
float AppConfigContext::FirmwareVersion() const { return g_pCommMngr ? g_pCommMngr->m_fFirmwareVersion : 0.f; }
CNorvCommMngr* AppConfigContext::CommMngr() const { return g_pCommMngr; }
bool AppConfigContext::IsConnected() const { return g_pCommMngr && g_pCommMngr->IsConnected(); }

void AppConfigContext::ShowMessage(const CString& text) {
  platform::MessageBoxText(QString::fromStdU16String(text), QString(), platform::MB_OK | platform::MB_ICONWARNING);
}
