// The firmware and model gates, one row per instrument (or none), and the record gates.
#include <gtest/gtest.h>

#include <memory>

#include "records/record/norv_record.h"
#include "scripted_link.h"
#include "comm/comm_mngr.h"
#include "config/config_context.h"
#include "shell/application/corvane_app.h"
#include "platform/ui/scripted_dialogs.h"
#include "platform/ui/ui_test_support.h"

namespace {

struct Row {
  const char* name;
  const char16_t* model;   // nullptr: the initial model text
  float firmware;          // < 0: no facade
  const char16_t* info;    // system information 0x2000F; nullptr: the request fails
  bool useZModem;
  // Expected: Q47 fw>=1.2, Vyx fw>=1.117, V13, Ieq, option pages, V21, cal-check, V15, ZModem
  bool q47At12, vyxAt1117, v13, ieq, optionPages, v21, calCheck, v15, zmodem;
};

const Row kRows[] = {
    // With no connection the firmware is 0.0, yet the model gates answer from "Q47 NORV".
    {"no facade", nullptr, -1, nullptr, true, false, false, true, false, false, true, false, true, false},
    {"Vyx 1.116", u"Vyx", 1.116f, nullptr, true, false, false, false, false, false, false, false, false, false},
    {"Vyx 1.117 connects", u"Vyx", 1.117f, nullptr, true, false, true, false, false, false, false, false, false, false},
    {"Vyx 1.3", u"Vyx", 1.3f, nullptr, false, false, true, true, true, true, false, false, false, false},
    {"Vyx 2.5", u"Vyx SE", 2.5f, u"1.0", true, false, true, true, true, true, true, true, true, false},
    {"Q47 1.2", u"Q47 NORV", 1.2f, u"1.0", true, true, false, true, true, true, true, true, true, false},
    {"Q47 1.6, empty 0x2000F", u"Q47", 1.6f, u"", true, true, false, true, true, true, true, true, true, false},
    {"Q47 1.6, 0x2000F fails", u"Q47", 1.6f, nullptr, true, true, false, true, true, true, true, true, true, false},
    {"Q47 1.6, 0x2000F 0.5", u"Q47", 1.6f, u"0.5", true, true, false, true, true, true, true, true, true, true},
    {"Q47 1.6, 0x2000F 0.4", u"Q47", 1.6f, u"0.4", true, true, false, true, true, true, true, true, true, false},
    {"Q47 1.6, ZModem off", u"Q47", 1.6f, u"0.5", false, true, false, true, true, true, true, true, true, false},
};

TEST(Gates, OneRowPerInstrument) {
  for (const Row& r : kRows) {
    SCOPED_TRACE(r.name);
    CCorvaneApp app;
    if (r.model) g_strInstrumentModel = r.model;
    if (r.firmware >= 0) {
      auto link = std::make_unique<ScriptedLink>();
      link->firmware = r.firmware;
      if (r.info) link->systemInfo[CCorvaneApp::kSystemInfoZModem] = r.info;
      app.SetInstrumentLink(std::move(link));
    }
    app.m_bUseZModem = r.useZModem;
    EXPECT_EQ(bool(app.IsQ47FirmwareAtLeast(1.2f)), r.q47At12);
    EXPECT_EQ(bool(app.IsVyxFirmwareAtLeast(1.117f)), r.vyxAt1117);
    EXPECT_EQ(bool(app.IsQ47OrVyxV13()), r.v13);
    EXPECT_EQ(bool(app.SupportsIeq(nullptr)), r.ieq);
    EXPECT_EQ(bool(app.SupportsOptionMaskPages()), r.optionPages);
    EXPECT_EQ(bool(app.IsQ47OrVyxV21()), r.v21);
    EXPECT_EQ(bool(app.SupportsCalCheckHistory(nullptr)), r.calCheck);
    EXPECT_EQ(bool(app.IsQ47OrVyxV15(nullptr)), r.v15);
    EXPECT_EQ(bool(app.CanUseZModem()), r.zmodem);
  }
}

TEST(Gates, RecordsAnswerFromTheirOwnModelAndFirmware) {
  CCorvaneApp app;  // connected to nothing: the record alone decides
  struct Case {
    const char16_t* model;
    const char16_t* firmware;
    bool q47, ieq, calCheck, v15;
  };
  const Case cases[] = {
      {u"Q47 NORV", u"1.2", true, true, true, true},
      {u"Q47", u"1.1.9", true, false, false, false},  // 1.1, as the record stores it
      {u"Q47", u"1.2.9", true, true, true, true},
      {u"Vyx", u"1.4.9", false, true, true, false},  // 1.4: not yet 1.5
      {u"Vyx", u"1.3", false, true, false, false},
      {u"Vyx", u"1.4.0", false, true, true, false},
      {u"Vyx", u"1.5", false, true, true, true},
      {u"Xyz", u"9.9", false, false, false, false},
      {u"Vyx", u"", false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(platform::ToUtf8(c.model) + " " + platform::ToUtf8(c.firmware));
    CNorvRecord rec;
    rec.headerTexts[CNorvRecord::kTextModel] = c.model;
    rec.headerTexts[CNorvRecord::kTextFirmware] = c.firmware;
    EXPECT_EQ(bool(CCorvaneApp::IsQ47Record(&rec)), c.q47);
    EXPECT_EQ(bool(app.SupportsIeq(&rec)), c.ieq);
    EXPECT_EQ(bool(app.SupportsCalCheckHistory(&rec)), c.calCheck);
    EXPECT_EQ(bool(app.IsQ47OrVyxV15(&rec)), c.v15);
  }
  EXPECT_FALSE(CCorvaneApp::IsQ47Record(nullptr));
}

TEST(Gates, TheApplicationOwnsTheFacade) {
  platform::uitest::TestApp();
  platform::ScriptedDialogServices dialogs;  // the failed creation says so in a message box
  platform::DialogServicesInstall install(&dialogs);
  CCorvaneApp app;
  EXPECT_EQ(g_strInstrumentModel, u"Q47 NORV");
  // A facade whose server object cannot be made still carries the firmware the gates read.
  auto facade = std::make_unique<CNorvCommMngr>(nullptr, [](void**) { return E_FAIL; });
  CNorvCommMngr* raw = facade.get();
  raw->m_fFirmwareVersion = 1.117f;
  g_strInstrumentModel = u"Vyx";
  app.AttachCommMngr(std::move(facade));
  EXPECT_EQ(g_pCommMngr, raw);
  EXPECT_TRUE(app.IsVyxFirmwareAtLeast(1.117f));
  EXPECT_FALSE(app.IsVyxFirmwareAtLeast(1.118f));
  app.DeleteCommMngr();
  EXPECT_EQ(g_pCommMngr, nullptr);
  EXPECT_FALSE(app.IsVyxFirmwareAtLeast(1.0f));
}

TEST(Gates, TheSetupRecordsSeeTheApplicationsInstrumentAndTalkThroughItsDialogs) {
  platform::uitest::TestApp();
  platform::ScriptedDialogServices dialogs;
  platform::DialogServicesInstall install(&dialogs);
  {
    CCorvaneApp app;
    auto facade = std::make_unique<CNorvCommMngr>(nullptr, [](void**) { return E_FAIL; });
    facade->m_fFirmwareVersion = 2.1f;
    g_strInstrumentModel = u"Q47 NORV";
    app.AttachCommMngr(std::move(facade));
    // The mode the main frame read when it titled the Instrument Manager.
    app.m_nInstrumentMode = 2;
    ConfigContext& ctx = GetConfigContext();
    EXPECT_EQ(ctx.InstrumentMode(), 2);
    EXPECT_EQ(ctx.InstrumentFamily(), 3);
    EXPECT_TRUE(ctx.IsQ47FirmwareAtLeast(2.1f));
    EXPECT_EQ(ctx.CommMngr(), g_pCommMngr);
    ctx.ShowMessage(u"Error occurred in trying to load your settings or preferences. A backup has been made.");
    EXPECT_EQ(dialogs.MessageTexts().last(),
              "Error occurred in trying to load your settings or preferences. A backup has been made.");
    app.DeleteCommMngr();
  }
  // Once the application is gone the records fall back to the facade's globals.
  EXPECT_EQ(GetConfigContext().InstrumentMode(), 0);
}

}  // namespace
