// The preferences record: defaults, stored forms, and packing into and out of the
// preferences block.
#include "config/block_binding.h"
#include "config/config_preferences.h"
#include "config_test_support.h"
#include "fixtures.h"
#include "records/instrument/block_field.h"

extern const config_blocks::Binding<CConfigPreferences> kPreferencesBindings[];
extern const size_t kPreferencesBindingCount;

namespace {

using namespace configtest;
namespace P = norv::preferences_block;
namespace B = norv::blocks;

// The fixtures' block of distinct values with random bytes in every tail, unmapped stretch
// and behind every text's terminator.
Bytes NoisyPreferences() {
  Bytes b = fixtures::DistinctPreferences();
  AddNoise(b, P::kLayout, 777);
  return b;
}

using PreferencesRecord = ConfigTest;

TEST_F(PreferencesRecord, EveryEntryHasOneFittingPlace) {
  CConfigPreferences p;
  ExpectEveryEntryBoundOnce(P::kLayout, kPreferencesBindings, kPreferencesBindingCount, p);
}

TEST_F(PreferencesRecord, Defaults) {
  int dummy = 0;
  ctx.mngr = reinterpret_cast<CNorvCommMngr*>(&dummy);
  ctx.connected = true;
  CConfigPreferences p;
  EXPECT_EQ(p.CommMngr, nullptr);  // the owner sets it before sending
  EXPECT_EQ(p.Type, 14);
  EXPECT_EQ(p.Kind, 2);
  EXPECT_EQ(p.Description, u"Empty Preferences");
  EXPECT_EQ(p.StartupTab, 9106);
  for (int32_t d : p.DisplayOptions) EXPECT_EQ(uint32_t(d), 0xFFFFFFFFu);
  EXPECT_EQ(p.Password, u"52960374");
  EXPECT_EQ(p.EdgePassword, u"52960374");
  EXPECT_EQ(p.ModemInit, u"KBLHP0");
  EXPECT_EQ(p.EdgeApnPassword, u"TROMBELK4");
  EXPECT_TRUE(p.EdgeApn.empty());
  EXPECT_TRUE(p.EdgeApnUsername.empty());
  EXPECT_EQ(p.SMSOutNumber, std::vector<CString>(3, u"8909318163"));
  EXPECT_EQ(p.ExtShutoffVoltage, 10.8f);
  EXPECT_EQ(p.OptionMask, -1);
  EXPECT_EQ(p.KLP5503HeaterState, 1);
  EXPECT_EQ(p.ThirdOctaveRefName[3], u"4");
  EXPECT_EQ(p.PreferencesBlock, Bytes(P::kSize, 0));
}

// Unpacking and packing again keeps every byte; the USB host value is remembered always, the
// RS-232 mode only while nothing was remembered yet.
TEST_F(PreferencesRecord, BlockRoundTripKeepsEveryByte) {
  const Bytes in = NoisyPreferences();
  CConfigPreferences p;
  p.Description = u"before";
  p.PreferencesBlock = in;
  p.Modified = 1;
  ASSERT_TRUE(p.BlockToFields());
  EXPECT_EQ(p.Source, u"<Instrument>");
  EXPECT_TRUE(p.Description.empty());
  EXPECT_EQ(p.Modified, 1);  // edit flags are not in the block
  EXPECT_EQ(p.CalWhileLocked, 1);
  EXPECT_EQ(p.NetworkPassword, u"E6388");
  EXPECT_EQ(p.SMSOutNumber[2], u"E6028");
  EXPECT_EQ(p.SMSOutType[2], 5489);
  EXPECT_EQ(p.OctaveRefSpectrum[1][3], 320.f + 3.25f);
  EXPECT_EQ(p.ThirdOctaveRefSpectrum[3][35], 944.f + 35.25f);
  EXPECT_EQ(p.DisplayOptions[7], 1108 + 84 + 1);
  EXPECT_EQ(g_nLastUsbHostPower, 3221);
  EXPECT_EQ(g_nLastRs232Mode, 5393);
  ASSERT_TRUE(p.FieldsToBlock());
  EXPECT_EQ(p.PreferencesBlock, in);

  g_nLastUsbHostPower = 0;
  g_nLastRs232Mode = 1;
  p.BlockToFields();
  EXPECT_EQ(g_nLastUsbHostPower, 3221);
  EXPECT_EQ(g_nLastRs232Mode, 1);
}

// Record values packed into a zero block come back; so do they through the stored form, the
// float pattern of the shut-off voltage included, while the edit flags are cleared.
TEST_F(PreferencesRecord, FieldsSurviveBlockAndArchive) {
  CConfigPreferences src;
  src.PreferencesBlock = NoisyPreferences();
  src.BlockToFields();
  src.ExtShutoffVoltage = 10.8f;
  src.UserText1 = u"one", src.Reserved2 = 22, src.Name = u"Set";

  src.PreferencesBlock.assign(P::kSize, 0);
  src.FieldsToBlock();
  CConfigPreferences back;
  back.PreferencesBlock = src.PreferencesBlock;
  back.BlockToFields();
  back.UserText1 = u"one", back.Reserved2 = 22, back.Name = u"Set";
  back.Description = src.Description;
  EXPECT_EQ(Stored(back), Stored(src));

  src.Modified = src.StopRequired = src.ResetRequired = src.ResetMode = 1;
  CConfigPreferences loaded;
  EXPECT_EQ(LoadInto(loaded, Stored(src)), 0u);
  EXPECT_EQ(Stored(loaded), Stored(src));
  EXPECT_EQ(loaded.Modified + loaded.StopRequired + loaded.ResetRequired + loaded.ResetMode, 0);
  EXPECT_EQ(loaded.SMSOutNumber, src.SMSOutNumber);
  EXPECT_EQ(loaded.FullName, u"Set.s");
}

// Earlier current-form layouts: watchdog from 12, heater from 13, four flag words before 14;
// a short SMS list is completed to three; a long one is refused.
TEST_F(PreferencesRecord, StoredLayouts11To13AndSmsCounts) {
  CConfigPreferences src;
  src.CommunicationsWatchdog = 5;
  src.KLP5503HeaterState = 0;
  src.NetworkPassword.clear();
  const Bytes full = Stored(src);  // ends with watchdog, heater and an empty password (4 bytes)
  auto layout = [&](int32_t type, size_t cut) {
    Bytes b(full.begin(), full.end() - ptrdiff_t(cut));
    std::memcpy(&b[4], &type, 4);
    for (int k = 0; k < 4; ++k) b.insert(b.end(), {1, 0, 0, 0});
    return b;
  };
  struct Case {
    int32_t type;
    size_t cut;
    int32_t watchdog, heater;
  } cases[] = {{13, 4, 5, 0}, {12, 8, 5, 1}, {11, 12, 0, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    CConfigPreferences p;
    p.NetworkPassword = u"kept";
    EXPECT_EQ(LoadInto(p, layout(c.type, c.cut)), 0u);
    EXPECT_EQ(p.CommunicationsWatchdog, c.watchdog);
    EXPECT_EQ(p.KLP5503HeaterState, c.heater);
    EXPECT_EQ(p.Modified, 1);
    EXPECT_EQ(p.ResetMode, 1);
    EXPECT_EQ(p.NetworkPassword, u"kept");
    EXPECT_EQ(p.Type, 14);
  }

  // The SMS count sits before three (type, number) pairs and the last four words.
  CConfigPreferences sms;
  sms.SMSOutNumber = {u"1", u"2", u"3"};
  sms.SMSOutType[0] = 7;
  Bytes b = Stored(sms);
  const size_t pairs = 3 * (4 + 4 + 2);  // type word, marked string head, one character
  const size_t countAt = b.size() - 4 - 12 - pairs - 4;
  ASSERT_EQ(b[countAt], 3);
  Bytes one = b;
  one[countAt] = 1;
  one.erase(one.begin() + ptrdiff_t(countAt + 4 + 10), one.begin() + ptrdiff_t(countAt + 4 + pairs));
  CConfigPreferences p;
  EXPECT_EQ(LoadInto(p, one), 0u);
  EXPECT_EQ(p.SMSOutNumber, (std::vector<CString>{u"1", u"8909318163", u"8909318163"}));
  EXPECT_EQ(p.SMSOutType[0], 7);
  CConfigPreferences copy(p);  // a whole-record copy addresses all three
  EXPECT_EQ(copy.SMSOutNumber.size(), 3u);

  Bytes four = b;
  four[countAt] = 4;
  EXPECT_THROW(LoadInto(p, four), CArchiveException);
}

// The earlier stored form by layout number.
TEST_F(PreferencesRecord, OldFormLayouts) {
  auto old = [](int32_t v) {
    Hand h;
    h.i32(v).i32(3).narrow("Old");
    h.narrow("u1").narrow("u2").narrow("u3");
    for (int k = 1; k <= 16; ++k) h.i32(k);  // AutoStore .. JackFunction
    if (v >= 2) h.i32(17);                   // GPSMode
    for (int k = 18; k <= 24; ++k) h.i32(k);  // TactEnable .. Reserved3
    h.narrow("d");
    if (v < 3) return h.b;
    h.i32(25);
    for (int k = 26; k <= 33; ++k) h.i32(k);
    h.i32(34).narrow("x").narrow("y").narrow("z").narrow("MI").narrow("PW").narrow("EP");
    h.i32(0).i32(0).i32(0).i32(0).i32(35);
    h.i32(36).i32(37).i32(38);
    for (int k = 0; k < 48 + 144; ++k) h.f32(float(k) + 0.5f);
    for (auto s : {"o1", "o2", "o3", "o4", "t1", "t2", "t3", "t4"}) h.narrow(s);
    h.i32(39).i32(40);
    h.i32(41).i32(42).i32(43).i32(44).i32(45).narrow("PN").narrow("PW2").i32(46).narrow("APN").narrow("US").narrow("AP");
    h.f32(11.5f);
    for (int n = 0; n < 3; ++n) h.i32(n + 1).narrow("S" + std::to_string(n));
    h.i32(47);
    return h.b;
  };
  for (int32_t v : {1, 2}) {
    SCOPED_TRACE(v);
    CConfigPreferences p;
    EXPECT_EQ(LoadInto(p, old(v), 0), 0u);
    EXPECT_EQ(p.GPSMode, v == 2 ? 17 : 0);
    EXPECT_EQ(p.LockCombination, 23);
    EXPECT_EQ(p.Description, u"d");
    EXPECT_EQ(p.StartupTab, 9106);  // defaults from here on
    EXPECT_EQ(p.Password, u"52960374");
    EXPECT_EQ(p.SMSOutNumber[0], u"8909318163");
  }
  CConfigPreferences p;
  p.ResetMode = 1;
  EXPECT_EQ(LoadInto(p, old(10), 0), 0u);
  EXPECT_EQ(p.Type, 14);
  EXPECT_EQ(p.Source, u"Configuration File");
  EXPECT_EQ(p.JackFunction, 16);
  EXPECT_EQ(p.DisplayOptions[7], 33);
  EXPECT_EQ(p.RandomCorrection, 34);
  EXPECT_EQ(p.ModemInit, u"MI");
  EXPECT_EQ(p.Password, u"PW2");
  EXPECT_EQ(p.EdgePassword, u"EP");
  EXPECT_EQ(p.UnitConv, 35);
  EXPECT_EQ(p.TimezoneMinutes, 38);
  EXPECT_EQ(p.ThirdOctaveRefSpectrum[3][35], 191.5f);
  EXPECT_EQ(p.ThirdOctaveRefName[3], u"t4");
  EXPECT_EQ(p.RS232Mode, 42);
  EXPECT_EQ(p.EdgeApnUsername, u"US");
  EXPECT_EQ(p.ExtShutoffVoltage, 11.5f);
  EXPECT_EQ(p.SMSOutNumber, (std::vector<CString>{u"S0", u"S1", u"S2"}));
  EXPECT_EQ(p.SMSOutType[2], 3);
  EXPECT_EQ(p.OptionMask, 47);
  EXPECT_EQ(p.ResetMode, 0);
}

}  // namespace
