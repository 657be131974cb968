// A connected instrument for the page and dialog tests: the simulator behind the real server,
// reached through the facade that the pages find as g_pCommMngr, with the controls read from
// the instrument itself (not from the server's copy of the setting blocks).
#pragma once
#include <gtest/gtest.h>

#include <cstring>

#include "comm_test_support.h"
#include "config/config_settings.h"
#include "instmgr/sheet/im_property_sheet.h"
#include "platform/ui/property_sheet.h"
#include "platform/ui/ui_test_support.h"
#include "settings_subpage_fixture.h"

namespace instmgrtest {

inline sim::Bytes Le32(int32_t v) {
  sim::Bytes b(4);
  std::memcpy(b.data(), &v, 4);
  return b;
}
inline int32_t Int32Of(const sim::Bytes& b) {
  int32_t v = 0;
  if (b.size() >= 4) std::memcpy(&v, b.data() + b.size() - 4, 4);
  return v;
}

struct Connected {
  commtest::Instrument in;
  explicit Connected(commtest::Link link) : in((platform::uitest::TestApp(), link)) {
    // Stopped, its data reset: setting the clock stops nothing.
    in.model.SetStatusWords(0x80000, 0x80 | 0x10000000, 0);
    EXPECT_EQ(in.Connect(), 1) << std::hex << in.facade->LastResult();
    in.facade->SetConnectionType(link == commtest::Link::kSerial ? CONNECT_RS232 : CONNECT_IPSBC);
    EXPECT_TRUE(in.facade->DirectCall([](norv::Inorvcomm* c) {
      VARIANT off;
      VariantInit(&off);
      off.vt = VT_I4;
      return c->SetControl(norv::kCtlMirrorMode, off, 0);
    }));
    g_pCommMngr = in.facade.get();
    g_strInstrumentModel = u"Q47";
  }
  ~Connected() {
    g_pCommMngr = nullptr;
    g_strInstrumentModel.clear();
  }
  int32_t Written(const char (&tag)[5]) const { return Int32Of(in.model.Control(sim::Tag(tag), 0)); }
  bool WasWritten(const char (&tag)[5]) const { return !in.model.Control(sim::Tag(tag), 0).empty(); }
};

// A settings sub-page on a record, in a sheet of its own; the record's facade has no server
// behind it (the pages read only its family and firmware).
template <class Page>
struct SubPageBench {
  QApplication& app = platform::uitest::TestApp();  // before any widget
  platform::ScriptedDialogServices dialogs;
  platform::DialogServicesInstall install{&dialogs};
  commtest::RecordingFrame frame;
  std::unique_ptr<CNorvCommMngr> facade;
  CConfigSettings record;
  CIMPropertySheet sheet{"Instrument Manager"};
  Page* page = new Page;
  explicit SubPageBench(float firmware) {
    facade = std::make_unique<CNorvCommMngr>(&frame, [](void**) { return E_FAIL; });
    facade->m_fFirmwareVersion = firmware;
    dialogs.Clear();  // the facade's word that it has no server
    record.CommMngr = facade.get();
    page->Attach(&record, nullptr);
  }
  void Show() { ShowOnSheet(record, sheet, page); }
};

}  // namespace instmgrtest
