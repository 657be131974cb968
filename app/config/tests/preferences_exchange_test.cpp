// Preferences sent to the simulated instrument field by field and read back, through the real
// server; the rows that depend on the link and the firmware; the edit flags' stop and reset.
#include "config/config_preferences.h"
#include "exchange_test_support.h"

namespace {

using namespace configtest;

// Puts a preferences record through the simulated instrument and checks the requests it got, the
// messages shown to the user and the state the record is left in. Start has to come first, because
// it sets up `in` with the link, model and firmware of the test. Refusals, run state and dialog
// answers must be arranged before the send or read they should affect. For the sends, Edited()
// supplies a changed record bound to that instrument, and Got() then gives the requests to search
// by tag or operation.
class PreferencesExchange : public ExchangeTest {
 protected:
  // Needs Start to have run, since it takes the facade from `in`. Modified is set because a send
  // of an unmodified record asks a question first, as UnchangedAndDeclinedSendsNothing shows.
  CConfigPreferences Edited() {
    CConfigPreferences p;
    p.CommMngr = in->facade.get();
    p.Modified = 1;
    p.UserText1 = u"Site 7";
    p.PwrAutoOffTime = 2, p.BackLiteState = 1, p.LockMode = 2, p.LockCombination = 4321, p.Language = 3;
    // Each value other than the one the instrument holds (dates day first, "RI:FF", SI units,
    // the heater on automatic), so that reading it back shows the send.
    p.DateFormat = 0, p.TactEnable = 1, p.StartupTab = 9108, p.DisplayOptions[2] = 0x30;
    p.RandomCorrection = 2, p.GPSMode = 1, p.TimezoneHours = -5, p.TimezoneMinutes = 30;
    p.ModemMode = 1, p.RS232Mode = 1, p.WirelessMode = 1, p.BaudRate = 5, p.PhoneNumber = u"5551234";
    p.ExtShutoffVoltage = 11.5f, p.USBHostPortOnOff = 1, p.UnitConv = 1;
    // Index [3][35] is the last of the 4 by 36 third-octave values, so a wrong size or stride
    // shows here.
    p.OctaveRefSpectrum[1][4] = 61.5f, p.ThirdOctaveRefSpectrum[3][35] = -12.25f, p.ThirdOctaveRefName[2] = u"Hum";
    p.LogicIn = 2, p.LogicOut = 1, p.SMSOutType[2] = 3, p.SMSOutNumber[2] = u"0123";
    p.OptionMask = 0x1234, p.CommunicationsWatchdog = 1, p.KLP5503HeaterState = 2;
    return p;
  }
};

TEST_F(PreferencesExchange, SentOverTheNetworkAndReadBackByBlock) {
  Start(Link::kNetwork, u"Q47", 2.2f);
  MirrorOff();
  CConfigPreferences sent = Edited();
  ASSERT_EQ(sent.SendToInstrument(nullptr), TRUE) << Messages().join("|").toStdString();
  EXPECT_EQ(sent.LastOutcome(), ExchangeOutcome::kDone);
  EXPECT_EQ(Messages(), QStringList{"Preference data entered into Q47"});
  EXPECT_EQ(g_nLastRs232Mode, 1);
  const Received got = GotWith({167, 0, 0});
  for (const char* tag : {"MOD5", "RS01", "GPR1", "PHNX", "P3HT", "SOT3", "SON3", "TRN3"}) EXPECT_TRUE(got.Wrote(tag)) << tag;
  const int system = got.FindOperation(37140, 0), prefer = got.FindOperation(37140, 1);
  // A missing operation is -1, so without this check an absent first operation could let the order
  // test below pass. The order wanted is 37140 with 0, then 37140 with 1, then the raw 167.
  ASSERT_GE(system, 0);
  EXPECT_GT(prefer, system);
  EXPECT_GT(got.Find({167, 0, 0}), prefer);

  CConfigPreferences back;
  back.CommMngr = in->facade.get();
  ASSERT_EQ(back.ReadFromInstrument(nullptr), TRUE);
  EXPECT_EQ(back.UserText1, sent.UserText1);
  // The braced list deduces one pointer-to-member type, so members of another type do not fit
  // here; texts, floats and array elements are compared one by one below.
  for (auto f : {&CConfigPreferences::PwrAutoOffTime, &CConfigPreferences::BackLiteState, &CConfigPreferences::LockMode,
                 &CConfigPreferences::LockCombination, &CConfigPreferences::Language, &CConfigPreferences::DateFormat,
                 &CConfigPreferences::TactEnable, &CConfigPreferences::StartupTab, &CConfigPreferences::RandomCorrection,
                 &CConfigPreferences::GPSMode, &CConfigPreferences::TimezoneHours, &CConfigPreferences::TimezoneMinutes,
                 &CConfigPreferences::ModemMode, &CConfigPreferences::RS232Mode, &CConfigPreferences::WirelessMode,
                 &CConfigPreferences::BaudRate, &CConfigPreferences::USBHostPortOnOff, &CConfigPreferences::UnitConv,
                 &CConfigPreferences::LogicIn, &CConfigPreferences::LogicOut, &CConfigPreferences::OptionMask,
                 &CConfigPreferences::CommunicationsWatchdog, &CConfigPreferences::KLP5503HeaterState})
    EXPECT_EQ(back.*f, sent.*f);
  EXPECT_EQ(back.DisplayOptions[2], sent.DisplayOptions[2]);
  EXPECT_EQ(back.PhoneNumber, sent.PhoneNumber);
  EXPECT_FLOAT_EQ(back.ExtShutoffVoltage, sent.ExtShutoffVoltage);
  EXPECT_FLOAT_EQ(back.OctaveRefSpectrum[1][4], 61.5f);
  EXPECT_FLOAT_EQ(back.ThirdOctaveRefSpectrum[3][35], -12.25f);
  EXPECT_EQ(back.ThirdOctaveRefName[2], u"Hum");
  EXPECT_EQ(back.SMSOutType[2], 3);
  EXPECT_EQ(back.SMSOutNumber[2], u"0123");
}

TEST_F(PreferencesExchange, OverSerialTheLineRowsAreSkipped) {
  Start(Link::kSerial, u"Q47", 2.0f);
  CConfigPreferences p = Edited();
  ASSERT_EQ(p.SendToInstrument(nullptr), TRUE) << Messages().join("|").toStdString();
  const Received got = Got();
  // Skipped rows do not count as failures, for the send above still returned TRUE. The skip goes
  // by single tag, not by family: MOD5 and GPR1 stay away while MOD6 and GPR5 are written.
  for (const char* tag : {"MOD5", "AD01", "RS01", "GPR1", "PHNX", "P3HT"})
    EXPECT_FALSE(got.Wrote(tag)) << tag;
  for (const char* tag : {"MOD6", "MOD3", "MOD1", "MOD2", "GPR5", "NPWD", "RS02", "GPR2", "GPR3", "GPR4", "MOD4", "PW06",
                          "SOT1", "MSK0"})
    EXPECT_TRUE(got.Wrote(tag)) << tag;
}

TEST_F(PreferencesExchange, AVyxGetsNeitherGpsNorTimeZone) {
  Start(Link::kNetwork, u"Vyx", 1.5f);
  CConfigPreferences p = Edited();
  ASSERT_EQ(p.SendToInstrument(nullptr), TRUE);
  const Received got = Got();
  // Edited() sets GPSMode and both time-zone fields, so the missing tags do not come from unset
  // values. The send still succeeds and reaches its closing 37140 operation.
  EXPECT_FALSE(got.Wrote("GPS1"));
  EXPECT_FALSE(got.Wrote("TZH1"));
  EXPECT_TRUE(got.Wrote("UNT1"));
  EXPECT_GE(got.FindOperation(37140, 1), 0);
}

TEST_F(PreferencesExchange, TimeZoneMinutesOnlyAfterTheHoursAndListedOnce) {
  Start(Link::kNetwork, u"Q47", 2.2f);
  // With the hours refused, the minutes are not tried, and the message has a single
  // TimezoneCorrection line for the pair. The refused LOIN row gets no line of its own.
  in->model.RefuseControl(sim::Tag("TZH1"));
  in->model.RefuseControl(sim::Tag("LOIN"));  // an unlisted row
  CConfigPreferences p = Edited();
  EXPECT_EQ(p.SendToInstrument(nullptr), FALSE);
  EXPECT_EQ(p.LastOutcome(), ExchangeOutcome::kFailed);
  EXPECT_FALSE(Got().Wrote("TZM1"));
  ASSERT_EQ(Messages().size(), 1);
  EXPECT_EQ(Messages()[0].toStdString(),
            "One or more preference settings failed to be entered in Q47.\n Check connections and try again.\nThe "
            "following preferences failed to upload:\nTimezoneCorrection\n");
  // Modified is cleared even though the send failed, unlike a settings send with refused fields,
  // which keeps it at 1.
  EXPECT_EQ(p.Modified, 0);
}

TEST_F(PreferencesExchange, UnchangedAndDeclinedSendsNothing) {
  Start(Link::kNetwork, u"Q47", 2.2f);
  CConfigPreferences p = Edited();
  // This brings up the question, and with no answer scripted the send takes it as declined. The
  // result is still TRUE, so it takes LastOutcome() to tell a declined send from a completed one.
  p.Modified = 0;
  EXPECT_EQ(p.SendToInstrument(nullptr), TRUE);
  EXPECT_EQ(p.LastOutcome(), ExchangeOutcome::kCancelled);
  EXPECT_EQ(Messages(), QStringList{"Preferences have not been changed. Load anyway?"});
  EXPECT_TRUE(Got().WriteTags().empty());
}

TEST_F(PreferencesExchange, StopAndResetOnlyWhenTheEditsNeedThem) {
  Start(Link::kNetwork, u"Q47", 2.2f);
  in->model.SetRunState(sim::InstrumentModel::RunState::kRunning);
  CConfigPreferences p = Edited();
  EXPECT_EQ(p.SendToInstrument(nullptr), TRUE);
  EXPECT_EQ(Got().FindOperation(257), -1) << "no stop without StopRequired";
  EXPECT_TRUE(Got().Wrote("LK01"));

  // Drops the requests of the first send, so that the stop and reset found below belong to the
  // second.
  in->model.ClearRequests();
  Dialogs().Clear();
  Dialogs().AnswerText("Q47 is running.", platform::IDYES);
  Dialogs().AnswerText("There is unsaved data in the Q47", platform::IDOK);
  p = Edited();
  p.StopRequired = p.ResetRequired = 1;
  p.ResetMode = 1;
  EXPECT_EQ(p.SendToInstrument(nullptr), TRUE) << Messages().join("|").toStdString();
  const Received got = Got();
  EXPECT_GE(got.FindOperation(257), 0);
  const int reset = got.Find({0x01, 0x00, 0x00, 0x01, 0x00, 0x01});
  EXPECT_GE(reset, 0) << "reset with the record's mode";
  EXPECT_EQ(p.StopRequired, 0);
  EXPECT_EQ(p.ResetRequired, 0);
}

TEST_F(PreferencesExchange, AFailedResetEndsWithItsMessageAndFailure) {
  Start(Link::kNetwork, u"Q47", 2.2f);
  // Running, and only a reset asked for: the instrument refuses to reset while it runs.
  in->model.SetRunState(sim::InstrumentModel::RunState::kRunning);
  // The user accepts the loss of data, so the failure has to come from the instrument. The reset
  // is tried before the fields are written, which is why no write tags are expected.
  Dialogs().AnswerText("There is unsaved data in the Q47", platform::IDOK);
  CConfigPreferences p = Edited();
  p.ResetRequired = 1;
  EXPECT_EQ(p.SendToInstrument(nullptr), FALSE);
  EXPECT_EQ(p.LastOutcome(), ExchangeOutcome::kFailed);
  EXPECT_TRUE(Messages().contains("Unable to reset data"));
  EXPECT_TRUE(Got().WriteTags().empty());
  EXPECT_EQ(p.ResetRequired, 1) << "the edit flags stay for the next try";
}

TEST_F(PreferencesExchange, OldVyxReadsFieldByField) {
  Start(Link::kNetwork, u"Vyx", 1.40f);
  MirrorOff();
  CConfigPreferences p;
  p.CommMngr = in->facade.get();
  EXPECT_EQ(p.ReadFromInstrument(nullptr), TRUE);
  const Received got = Got();
  // CO02 asks for the whole block, as the Q47 test below shows; here the values are fetched tag by
  // tag instead.
  EXPECT_FALSE(got.Read("CO02"));
  for (const char* tag : {"US01", "PW01", "RD01", "UHPW", "TZM1", "DSP8", "FRS4", "TRS1", "FRN1", "TRN4"})
    EXPECT_TRUE(got.Read(tag)) << tag;
  EXPECT_FALSE(got.Read("MSK0"));
}

TEST_F(PreferencesExchange, NewerQ47ReadsTextsWeatherAndTheBlock) {
  Start(Link::kNetwork, u"Q47", 1.2f);
  MirrorOff();
  CConfigPreferences p;
  p.CommMngr = in->facade.get();
  EXPECT_EQ(p.ReadFromInstrument(nullptr), TRUE);
  std::vector<std::string> reads;
  for (const auto& r : Got().requests)
    if (r.size() >= 7 && r[0] == 0x9F) {
      // A read request has its tag in bytes 3 to 6, high byte first, hence the minimum length of
      // 7. For example 0x55533031 splits into 55 53 30 31 and gives "US01".
      const uint32_t t = U32At(r, 3);
      reads.push_back({char(t >> 24), char(t >> 16), char(t >> 8), char(t)});
    }
  // The comparison fixes the order as well as the set, so one extra field read would fail it.
  EXPECT_EQ(reads, (std::vector<std::string>{"US01", "US02", "US03", "AD01", "CO02"}));
}

}  // namespace
