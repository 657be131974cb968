// The settings record: defaults, stored forms, and packing into and out of the settings block.
#include "config/block_binding.h"
#include "config/config_settings.h"
#include "config_test_support.h"
#include "fixtures.h"
#include "records/instrument/block_field.h"
#include "records/support/folders_cal.h"

extern const config_blocks::Binding<CConfigSettings> kSettingsBindings[];
extern const size_t kSettingsBindingCount;

namespace {

using namespace configtest;
namespace S = norv::settings_block;
namespace B = norv::blocks;

int32_t Word(const Bytes& b, size_t at) {
  int32_t v;
  std::memcpy(&v, &b[at], 4);
  return v;
}

// A whole local day as the instrument keeps dates.
constexpr uint32_t kLocalDay = 1599955200;  // 13 Sep 2020 00:00

// The fixtures' block of distinct values, with the entries that are converted set inside
// their domains; with `noise` the 8-byte tails, the unmapped stretches and the bytes behind
// every text's terminator hold random bytes.
Bytes InDomainSettings(bool noise) {
  Bytes b = fixtures::DistinctSettings();
  if (noise) AddNoise(b, S::kLayout, 12345);
  B::PutInt(b, S::DailyStoreTime, 5 * 3600);
  B::PutInt(b, S::DailyAutoCalTime, 2 * 3600);
  B::PutUInt(b, S::StartDate, kLocalDay);
  B::PutUInt(b, S::EndDate, kLocalDay + 40 * 86400);
  B::PutInt(b, S::Timer2On, 1);
  B::PutInt(b, S::Timer3On, 0);
  B::PutInt(b, S::DayTime, 6 * 3600 + 30 * 60);
  B::PutInt(b, S::EveningTime, 18 * 3600);
  B::PutInt(b, S::NightTime, 22 * 3600 + 15 * 60);
  B::PutInt(b, S::RMSWeighting, 1);
  B::PutInt(b, S::PeakWeighting, 2);
  B::PutInt(b, S::Detector, 0);
  B::PutInt(b, S::DoseExchangeRate, 1, 0);
  B::PutInt(b, S::DoseExchangeRate, 2, 1);
  B::PutInt(b, S::DynamicResponse, 4);
  B::PutInt(b, S::SaveDistTbleEnable, 0);
  return b;
}

void SetBlock(CConfigSettings& s, const Bytes& b) { std::memcpy(s.SettingsBlock.data(), b.data(), b.size()); }
Bytes GetBlock(const CConfigSettings& s) { return Bytes(s.SettingsBlock.bytes.begin(), s.SettingsBlock.bytes.end()); }

using SettingsRecord = ConfigTest;

TEST_F(SettingsRecord, EveryEntryHasOneFittingPlace) {
  CConfigSettings s;
  ExpectEveryEntryBoundOnce(S::kLayout, kSettingsBindings, kSettingsBindingCount, s);
}

TEST_F(SettingsRecord, DefaultsFollowModelFamilyAndMode) {
  CConfigSettings vyx;
  EXPECT_EQ(vyx.DefaultName, u"Vyx_Data");
  EXPECT_EQ(vyx.THACZFlags, 3u);
  EXPECT_EQ(vyx.ExceedenceTriggerLevel[0], 85.f);
  EXPECT_EQ(vyx.ExceedenceTriggerLevel[1], 115.f);
  EXPECT_EQ(vyx.Integration, 1);
  EXPECT_EQ(vyx.OptionMask, 64u);
  EXPECT_EQ(vyx.DoseSet[1].DoseName, u"OSHA 2");
  EXPECT_EQ(vyx.DoseSet[1].DoseThreshold, 80.f);
  EXPECT_EQ(vyx.MarkerText[9], u"#10");
  EXPECT_EQ(vyx.Description, u"Empty Settings");
  EXPECT_EQ(vyx.Type, 16);

  ctx.Q47(2.2f);
  CConfigSettings q47;
  EXPECT_EQ(q47.DefaultName, u"Q47_Data");
  EXPECT_EQ(q47.THACZFlags, 3072u);
  EXPECT_EQ(q47.THMiscFlags, 2u);
  EXPECT_EQ(q47.ExceedenceTriggerLevel[0], 65.f);
  EXPECT_EQ(q47.SnapShotPeriod, 7);
  EXPECT_EQ(q47.OptionMask, 3204u);

  ctx.model = u"Q47";
  ctx.family = 1;  // the name follows the family, the rest the model text
  EXPECT_EQ(CConfigSettings().DefaultName, u"Vyx_Data");

  ctx.mode = 1;
  CConfigSettings rt;
  EXPECT_EQ(rt.Mode, 1);
  EXPECT_EQ(rt.DefaultName, u"RT_Data");
  EXPECT_EQ(rt.OverallTitle, u"RT_Data");
  EXPECT_EQ(rt.RMSWeighting, 2);
  EXPECT_EQ(rt.Detector, 1);
  EXPECT_EQ(rt.ExceedSpectraLn, 1);

  ctx.mode = 2;
  CConfigSettings fft;
  EXPECT_EQ(fft.Mode, 2);
  EXPECT_EQ(fft.DefaultName, u"FFT_Data");
  EXPECT_EQ(fft.FFTNumLines, 2);
  EXPECT_EQ(fft.RegressionRange, 1);
  EXPECT_EQ(fft.OBARange, 0);
  EXPECT_EQ(fft.MeasHistEnable, 1);
}

// The stored form of the default Vyx record, written by hand from the documented order and
// defaults: the files of the earlier program depend on every place.
TEST_F(SettingsRecord, StoredFormIsTheDocumentedOne) {
  Hand h;
  h.i32(1).i32(16).i32(2).i32(0).i32(4).str(u"A").str(u"Empty Settings");
  h.i32(0).str(u"");
  h.i32(20).i32(20).i32(0).f32(0.2f).i32(0).i32(1).i32(3600).i32(0).i32(0).i32(0).i32(0).i32(9000);
  h.i64(1230768000).i64(1262217600);
  for (int32_t w : {0, 0, 0, 0, 0, 0, 0, 1, 0, 8, 3, 0, 0, 2, 0, 0, 0, 0}) h.i32(w);
  h.f32(3.0f).i32(0).i32(2).i32(5);
  h.i32(5).i32(4).i32(700).i32(1900).i32(2300).f32(5).f32(10).i32(0).i32(1).i32(0).i32(0).i32(5).i32(0);
  h.str(u"Vyx_Data");
  for (int32_t w : {1, 5, 2, 1, 0, 1, 1, 2, 3, 1}) h.i32(w);
  h.i32(5);
  for (float level : {85.f, 115.f, 135.f, 137.f, 140.f}) h.i32(0).i32(0).f32(level);
  h.f32(20).i32(3).f32(0.2192f).str(u"MPH").i32(0).f32(5).f32(40).f32(10).i32(0);
  h.f32(184.32f).f32(-40).str(u"\u00B0F").str(u"Temperature").f32(102.4f).f32(0).str(u"% RH").str(u"Humidity");
  for (int32_t w : {0, 0, 3, 0, 1000, 10, 10, 0, 0, 10, 12, 33, 0}) h.i32(w);
  h.f32(0).i32(0).i32(1).f32(80);
  for (int32_t w : {2, 2, 4, 1, 3, 1, 1, 0, 0}) h.i32(w);
  h.i32(10);
  for (auto m : {u"Truck", u"Automobile", u"Motorcycle", u"Aircraft", u"Exclude", u"#6", u"#7", u"#8", u"#9", u"#10"})
    h.str(m).i32(0);
  h.i32(6);
  for (float p : {5.0f, 10.0f, 33.3f, 50.0f, 66.3f, 90.0f}) h.f32(p);
  h.i32(2);
  h.str(u"OSHA 1").i32(1).u8(5).f32(90).f32(90).f32(8);
  h.str(u"OSHA 2").i32(1).u8(5).f32(80).f32(90).f32(8);
  h.i32(2).i32(0).i32(0).i32(0);     // from layout 2
  h.i32(0).i32(0).i32(0);            // 12: FFT window, bandwidth, lines
  h.i32(0);                          // 13: run mode
  h.i32(0);                          // 15: tonality
  h.i32(0).i32(0);                   // 16: tone seek, regression range
  h.i32(0).i32(0).i32(0);            // 14: heater
  CConfigSettings s;
  s.Id = 2;
  s.Name = u"A";
  EXPECT_EQ(Stored(s), h.b);
}

// The default Vyx record packed into a zero block, read by hand at the documented places.
TEST_F(SettingsRecord, DefaultPackedIntoZeroBlock) {
  CConfigSettings s;
  s.FieldsToBlock();
  const Bytes b = GetBlock(s);
  EXPECT_EQ(Word(b, 276), 20);
  EXPECT_EQ(uint32_t(Word(b, 312)), 0x3E4CCCCDu);
  EXPECT_EQ(Word(b, 3492), 25200);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[3624])), "Vyx_Data");
  EXPECT_EQ(Word(b, 4616), 2);
  EXPECT_EQ(Word(b, 6452), 10);
  EXPECT_EQ(Word(b, 3888), 0);  // A
  EXPECT_EQ(Word(b, 3900), 2);  // peak Z
  EXPECT_EQ(Word(b, 3912), 2);  // S
  EXPECT_EQ(Word(b, 468), 0);
  // Tails and unmapped entries stay zero: a few 12-byte entries and the 264-byte texts.
  for (size_t at : {276u, 312u, 540u, 3492u, 4616u, 6488u, 6512u, 6764u, 6776u})
    for (size_t k = 4; k < 12; ++k) ASSERT_EQ(b[at + k], 0) << at + k;
  for (size_t k = 3624 + 256; k < 3624 + 264; ++k) ASSERT_EQ(b[k], 0);
}

// Unpacking and packing again keeps every byte: values, tails, unmapped entries and the bytes
// behind each text's terminator; dates are whole local days in any time zone.
TEST_F(SettingsRecord, BlockRoundTripKeepsEveryByte) {
  for (const char* tz : {"UTC", "Europe/Berlin"}) {
    SCOPED_TRACE(tz);
    InZone(tz, [&] {
      ctx.Q47(2.2f);
      const Bytes in = InDomainSettings(true);
      CConfigSettings s;
      SetBlock(s, in);
      ASSERT_TRUE(s.BlockToFields());
      EXPECT_EQ(s.NumTimers, 1);
      EXPECT_EQ(s.DayTime, 630);
      EXPECT_EQ(s.NightTime, 2215);
      EXPECT_EQ(s.RMSWeighting, 2);
      EXPECT_EQ(s.PeakWeighting, 5);
      EXPECT_EQ(s.Detector, 3);
      EXPECT_EQ(s.DoseSet[1].DoseExchangeRate, 5);
      EXPECT_EQ(s.StableTime, 277);
      EXPECT_EQ(s.OverallTitle, u"E12");
      EXPECT_EQ(s.MarkerText[2], u"E1236");
      EXPECT_EQ(s.HeaterDisTime, 6765);
      EXPECT_EQ(s.Mode, 6441);
      EXPECT_EQ(s.ExceedLevelCopy[4], s.ExceedenceTriggerLevel[4]);
      const struct tm* local = std::localtime(reinterpret_cast<const time_t*>(&s.StartDate));
      EXPECT_EQ(local->tm_hour, 0);
      EXPECT_EQ(s.StartDate + GetUtcOffsetSeconds(s.StartDate), int64_t(kLocalDay));
      ASSERT_TRUE(s.FieldsToBlock());
      EXPECT_EQ(GetBlock(s), in);
    });
  }
}

// Record values packed into a zero block and unpacked into a new record come back unchanged;
// so do they through the stored form.
TEST_F(SettingsRecord, FieldsSurviveBlockAndArchive) {
  InZone("Europe/Berlin", [&] {
    ctx.Q47(2.2f);
    CConfigSettings src;
    SetBlock(src, InDomainSettings(false));
    src.BlockToFields();
    src.Reserved172 = 172, src.Reserved808 = 808, src.Reserved812 = 812, src.Reserved816 = 816;
    src.Reserved820 = 820, src.Reserved824 = 824, src.Reserved828 = 828, src.OptionMask = 0xABCDEF;
    src.Name = u"Hall";
    src.Description = u"desc";
    src.Modified = 1;

    CConfigSettings packed;
    packed = src;  // fields only: the block stays zero
    EXPECT_EQ(GetBlock(packed), Bytes(S::kSize, 0));
    packed.FieldsToBlock();
    CConfigSettings back;
    SetBlock(back, GetBlock(packed));
    back.BlockToFields();
    // What the block does not hold comes from the source, so the stored forms compare all.
    back.Reserved172 = 172, back.Reserved808 = 808, back.Reserved812 = 812, back.Reserved816 = 816;
    back.Reserved820 = 820, back.Reserved824 = 824, back.Reserved828 = 828, back.OptionMask = 0xABCDEF;
    back.Name = u"Hall";
    back.Description = u"desc";
    EXPECT_EQ(Stored(back), Stored(src));

    CConfigSettings loaded;
    EXPECT_EQ(LoadInto(loaded, Stored(src)), 0u);
    EXPECT_EQ(Stored(loaded), Stored(src));
    EXPECT_EQ(loaded.Modified, 0);
    EXPECT_EQ(loaded.Source, u"Configuration File");
    EXPECT_EQ(loaded.FullName, u"Hall");  // mode 6441 has no suffix
  });
}

// The conversions at and beyond the ends of their domains.
TEST_F(SettingsRecord, UnpackClampsAndConverts) {
  struct Case {
    const B::BlockField* entry;
    int32_t stored;
    int32_t CConfigSettings::*field;
    int32_t want;
  } cases[] = {
      {&S::DailyStoreTime, 86400, &CConfigSettings::DailyStoreTime, 86400},
      {&S::DailyStoreTime, 86401, &CConfigSettings::DailyStoreTime, 0},
      {&S::DailyAutoCalTime, 86401, &CConfigSettings::DailyAutoCalTime, 9000},
      {&S::DynamicResponse, 0, &CConfigSettings::DynamicResponse, 1},
      {&S::DynamicResponse, 5, &CConfigSettings::DynamicResponse, 5},
      {&S::DynamicResponse, 6, &CConfigSettings::DynamicResponse, 1},
      {&S::SaveDistTbleEnable, 1, &CConfigSettings::SaveDistTbleEnable, 0},
      {&S::DayTime, 25200, &CConfigSettings::DayTime, 700},
      {&S::Detector, 2, &CConfigSettings::Detector, 2},
      {&S::PeakWeighting, 0, &CConfigSettings::PeakWeighting, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry->name);
    CConfigSettings s;
    SetBlock(s, InDomainSettings(false));
    B::PutInt(s.SettingsBlock.bytes, *c.entry, c.stored);
    s.BlockToFields();
    EXPECT_EQ(s.*c.field, c.want);
  }

  CConfigSettings s;  // timer 3 alone still means two further windows
  B::PutInt(s.SettingsBlock.bytes, S::Timer3On, 1);
  s.BlockToFields();
  EXPECT_EQ(s.NumTimers, 2);
  s.NumTimers = 2;
  s.DoseSet[0].DoseExchangeRate = 3;
  s.DayTime = 700;
  s.FieldsToBlock();
  EXPECT_EQ(B::GetInt(s.SettingsBlock.bytes, S::Timer2On), 1);
  EXPECT_EQ(B::GetInt(s.SettingsBlock.bytes, S::Timer3On), 1);
  EXPECT_EQ(B::GetInt(s.SettingsBlock.bytes, S::DoseExchangeRate, 0), 0);
  EXPECT_EQ(B::GetInt(s.SettingsBlock.bytes, S::DayTime), 25200);
}

// Entries that only some instruments fill: taken by model and firmware, else the stand-ins.
TEST_F(SettingsRecord, FeatureEntriesFollowModelAndFirmware) {
  struct Case {
    const char16_t* model;
    float firmware;
    int32_t exitTime, saveAll, numLines, tonality, heater;
  } cases[] = {
      // exit time and save all from the block (6453, 6645) or stand-ins 5 and 0; FFT lines
      // 6681 or 2; tonality 6705, kept (-1) or 0; heater 6741 or 0.
      {u"Q47", 1.9f, 5, 0, 2, 0, 0},      {u"Q47", 2.0f, 6453, 6645, 2, 0, 0},
      {u"Q47", 2.1f, 6453, 6645, 6681, -1, 0}, {u"Q47", 2.2f, 6453, 6645, 6681, 6705, 6741},
      {u"Vyx", 2.2f, 5, 0, 2, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.firmware);
    ctx.model = c.model;
    ctx.firmware = c.firmware;
    CConfigSettings s;
    s.FFTTonality = -1;
    SetBlock(s, InDomainSettings(false));
    s.BlockToFields();
    EXPECT_EQ(s.RAExitTime, c.exitTime);
    EXPECT_EQ(s.RT60SaveAll, c.saveAll);
    EXPECT_EQ(s.FFTNumLines, c.numLines);
    EXPECT_EQ(s.FFTTonality, c.tonality);
    EXPECT_EQ(s.HeaterState, c.heater);
    EXPECT_EQ(s.Mode, s.InstrumentMode);
  }
}

// Texts: one without a terminator is read within its 256 bytes; a long one is cut to 255
// bytes with its terminator inside the entry; an empty one clears the entry's text.
TEST_F(SettingsRecord, TextsStayInsideTheirEntries) {
  CConfigSettings s;
  std::memset(s.SettingsBlock.data() + S::WindUnits.offset, 'W', 264);  // text and tail
  s.BlockToFields();
  EXPECT_EQ(s.WindUnits, CString(256, u'W'));

  s.ADC1Units = CString(300, u'\u00B0');
  s.WindUnits.clear();
  s.FieldsToBlock();
  const Bytes b = GetBlock(s);
  EXPECT_EQ(b[S::ADC1Units.offset + 254], 0xB0);
  EXPECT_EQ(b[S::ADC1Units.offset + 255], 0);
  EXPECT_EQ(b[S::ADC1Units.offset + 256], 0);  // the tail is not reached
  EXPECT_EQ(b[S::WindUnits.offset], 0);
  EXPECT_EQ(b[S::WindUnits.offset + 1], 'W');  // bytes behind the terminator are kept
  EXPECT_EQ(b[S::WindUnits.offset + 256], 'W');
}

// A block date is a local time: unpacking adds the bias of that local time, which counts only
// when it is at least the date's UTC hour in seconds.
TEST_F(SettingsRecord, DateBiasRule) {
  constexpr uint32_t kSydneySpring = 1822521600;  // 3 Oct 2027 00:00, summer time from 02:00
  constexpr uint32_t kSydneyAutumn = 1806796800;  // 4 Apr 2027 00:00, summer time until 03:00
  struct {
    const char* zone;
    uint32_t stored;
    int64_t want;
  } cases[] = {{"Europe/Berlin", kLocalDay, kLocalDay - 7200},  // summer time: 2 h behind
               {"Europe/Berlin", kLocalDay + 2 * 3600, kLocalDay},  // 2 h at UTC hour 2: still counts
               {"Europe/Berlin", kLocalDay + 3 * 3600, kLocalDay + 3 * 3600},  // below the UTC hour: 0
               // The offsets of those midnights, not of the same count taken as UTC (11:00 and
               // 10:00 there, on the other side of the change: the day before, or an hour off).
               {"Australia/Sydney", kSydneySpring, kSydneySpring - 36000},
               {"Australia/Sydney", kSydneyAutumn, kSydneyAutumn - 39600}};
  for (auto& c : cases) {
    InZone(c.zone, [&] {
      CConfigSettings s;
      B::PutUInt(s.SettingsBlock.bytes, S::StartDate, c.stored);
      s.BlockToFields();
      EXPECT_EQ(s.StartDate, c.want) << c.zone << " " << c.stored;
    });
  }
}

// Later groups are read only when the stored layout reaches them, in the order written
// (heater last): cut a stored record down to the layouts 13 and 14.
TEST_F(SettingsRecord, LaterGroupsFollowTheStoredLayout) {
  CConfigSettings src;
  src.Name = u"x";
  src.FFTRunMode = 7, src.FFTTonality = 8, src.ToneSeekDelta = 9, src.RegressionRange = 10;
  src.HeaterState = 11, src.HeaterEnaTime = 12, src.HeaterDisTime = 13;
  const Bytes full = Stored(src);
  auto asType = [&](int32_t type, size_t cutFrom, size_t cutTo) {
    Bytes b = full;
    std::memcpy(&b[4], &type, 4);
    b.erase(b.end() - ptrdiff_t(cutFrom), b.end() - ptrdiff_t(cutTo));
    return b;
  };
  CConfigSettings t13;
  EXPECT_EQ(LoadInto(t13, asType(13, 24, 0)), 0u);  // no tonality, seek, range or heater
  EXPECT_EQ(t13.FFTRunMode, 7);
  EXPECT_EQ(t13.FFTTonality, 0);
  EXPECT_EQ(t13.RegressionRange, 0);
  EXPECT_EQ(t13.HeaterState, 0);
  EXPECT_EQ(t13.Type, 16);

  CConfigSettings t14;
  EXPECT_EQ(LoadInto(t14, asType(14, 24, 12)), 0u);  // heater kept, 15 and 16 cut
  EXPECT_EQ(t14.FFTTonality, 0);
  EXPECT_EQ(t14.HeaterEnaTime, 12);

  // A marker count above the ten the record holds is a damaged archive. The count is the
  // word before the first marker text, "Truck".
  CConfigSettings loaded;
  Bytes bad = full;
  size_t at = 0;
  for (size_t k = 0; k + 14 < bad.size(); ++k)
    if (bad[k] == 0xFF && bad[k + 1] == 0xFE && bad[k + 2] == 0xFF && bad[k + 3] == 5 && bad[k + 4] == 'T') {
      at = k - 4;
      break;
    }
  ASSERT_EQ(Word(bad, at), 10);
  std::memcpy(&bad[at], "\x0B\0\0\0", 4);
  EXPECT_THROW(LoadInto(loaded, bad), CArchiveException);
}

// The earlier stored form, by layout number; a Q47 reads a trailing gain word.
TEST_F(SettingsRecord, OldFormLayouts) {
  auto old = [](int32_t v, bool gain) {
    Hand h;
    h.i32(v).i32(4).narrow("Old");
    h.f32(60).f32(70).f32(80).i32(0).i32(2).i32(1).i32(0).f32(90).f32(100);
    h.i32(1).f32(4.5f).i32(3).i32(1).i32(1).i32(6).i32(1);
    if (v >= 2) h.i32(500).i32(7).i32(1);
    h.f32(15).i32(2).i32(1).i32(3).i32(2).i32(9).i32(5).i32(6).i32(2).i32(4).i32(3).i32(1).i32(60).i32(30);
    h.f32(0.5f).i32(0);
    h.u8(85).u8(4).u8(88).u8(6).i32(1).units(u"D1", 9);
    h.u8(80).u8(3).u8(85).u8(8).i32(0).units(u"D2", 9);
    for (int k = 1; k <= 6; ++k) h.f32(float(k));
    for (int k = 0; k < 10; ++k) h.narrow("M" + std::to_string(k)).u8(uint8_t(k % 2));
    for (int32_t w : {1, 1, 1, 1, 2, 3}) h.i32(w);
    h.i64(1300000000).i64(1310000000);
    for (int32_t w : {100, 60, 1, 2, 3, 4, 5, 6, 2, 9, 600, 1800, 2200, 1, 7}) h.i32(w);
    h.f32(4.5f).f32(9.5f).i32(1);
    if (v > 0) h.i32(1);
    h.narrow("DN").narrow("OT").narrow("Desc");
    if (v >= 3) h.i32(1).i32(1);
    if (v >= 4) h.i32(8);
    if (v >= 5)
      h.f32(0.5f).narrow("KPH").i32(2).f32(6).f32(41).f32(11).i32(1).f32(1.5f).f32(-3).narrow("C").narrow("T1")
          .f32(2.5f).f32(1).narrow("%").narrow("H1");
    if (v >= 6) h.i32(1);
    if (v >= 7) h.i32(12);
    if (v >= 8)
      for (int d = 0; d < 2; ++d) h.f32(91.5f + d).u8(5).i32(92).i32(7).i32(1).units(u"Full", 9);
    if (v >= 9) h.i32(1234);
    if (gain) h.i32(1);
    return h.b;
  };
  struct Case {
    int32_t v;
    bool q47;
    uint32_t sampleRate;
    int32_t maxCount;
    const char16_t* windUnits;
    float dose0;
    int32_t autoCal, gain;
  } cases[] = {
      {0, false, 3, 1000, u"MPH", 85.f, 9000, 0}, {2, false, 1, 500, u"MPH", 85.f, 9000, 0},
      {5, false, 1, 500, u"KPH", 85.f, 9000, 0},  {8, false, 1, 500, u"KPH", 91.5f, 9000, 0},
      {9, true, 1, 500, u"KPH", 91.5f, 1234, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.v);
    ctx.model = c.q47 ? u"Q47" : u"Vyx";
    CConfigSettings s;
    EXPECT_EQ(LoadInto(s, old(c.v, c.q47), 0), 0u);
    EXPECT_EQ(s.Name, u"Old");
    EXPECT_EQ(s.Id, 4);
    EXPECT_EQ(s.Type, 16);
    EXPECT_EQ(s.Mode, 0);
    EXPECT_EQ(s.ExceedenceTriggerLevel[3], 90.f);
    EXPECT_EQ(s.ExceedLevelCopy[4], 100.f);
    EXPECT_EQ(s.AudioSampleRate, c.sampleRate);
    EXPECT_EQ(s.ExceedThMaxCount, c.maxCount);
    EXPECT_EQ(s.WindUnits, c.windUnits);
    EXPECT_EQ(s.DoseSet[0].DoseThreshold, c.dose0);
    EXPECT_EQ(s.DoseSet[0].DoseName, c.v >= 8 ? u"Full" : u"D1");
    EXPECT_EQ(s.DailyAutoCalTime, c.autoCal);
    EXPECT_EQ(s.Gain20dB, c.gain);
    EXPECT_EQ(s.MarkerText[3], u"M3");
    EXPECT_EQ(s.MarkerEnable[3], 1);
    EXPECT_EQ(s.EndDate, 1310000000);
    EXPECT_EQ(s.NightTime, 2200);
    EXPECT_EQ(s.SaveDistTbleEnable, 0);
    EXPECT_EQ(s.Description, u"Desc");
    EXPECT_EQ(s.SoundRange, c.v >= 3 ? 1 : 0);
  }
}

// Assignment copies the fields, never the block, and keeps the target's facade when the
// source has none.
TEST_F(SettingsRecord, AssignmentLeavesBlockAndKeepsFacade) {
  int dummy = 0;
  auto* facade = reinterpret_cast<CNorvCommMngr*>(&dummy);
  CConfigSettings src, dst;
  src.StableTime = 99;
  src.SettingsBlock.bytes[5] = 1;
  dst.SettingsBlock.bytes[7] = 2;
  dst.CommMngr = facade;
  dst = src;
  EXPECT_EQ(dst.StableTime, 99);
  EXPECT_EQ(dst.SettingsBlock.bytes[5], 0);
  EXPECT_EQ(dst.SettingsBlock.bytes[7], 2);
  EXPECT_EQ(dst.CommMngr, facade);
  CConfigSettings copy(src);
  EXPECT_EQ(copy.SettingsBlock.bytes[5], 0);
}

}  // namespace
