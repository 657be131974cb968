/*
 * Answers, for a four-character control tag and a group number, how the control is written, how it
 * is read, and where its value lies in one of three memory blocks. The tag lists and block
 * descriptions are expanded once, on first use, into one table object that the three lookups share
 * and only read. LookupWrite and LookupRead pick a form and a selector; LookupMirror turns the tag
 * into a block, offset, kind and size, checked against the block's size. The answers are
 * independent: EV03 has a read and a write form but no place in a block.
 */
#include "commserver/server/control_tags.h"

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "records/instrument/preferences_block.h"
#include "records/instrument/settings_block.h"

namespace norv {
namespace {

// Expands "DN01-DN05 FN02 ..." into tags: a range shares its prefix and counts its trailing
// digits.
std::set<uint32_t> Expand(std::string_view list) {
  // A set, so a tag listed twice, or once alone and once inside a range, counts once.
  std::set<uint32_t> out;
  size_t i = 0;
  while (i < list.size()) {
    while (i < list.size() && list[i] == ' ') ++i;
    if (i >= list.size()) break;
    size_t end = list.find(' ', i);
    if (end == std::string_view::npos) end = list.size();
    std::string_view tok = list.substr(i, end - i);
    i = end;
    // Only two token shapes count: nine characters with "-" in the middle, and four characters. A
    // token of another length is skipped without an error, so a mistyped tag in a list simply goes
    // missing.
    if (tok.size() == 9 && tok[4] == '-') {
      std::string first(tok.substr(0, 4)), last(tok.substr(5, 4));
      size_t digits = 0;
      while (digits < 4 && isdigit(static_cast<unsigned char>(first[3 - digits]))) ++digits;
      std::string prefix = first.substr(0, 4 - digits);
      // For "EV02-EV19" two trailing digits are found, the prefix is "EV" and the loop runs from 2
      // to 19. The second tag is cut at the same place without comparing its prefix. Both ends
      // must finish in digits, since stoi throws on an empty or non-numeric text.
      int from = std::stoi(first.substr(4 - digits)), to = std::stoi(last.substr(4 - digits));
      for (int n = from; n <= to; ++n) {
        char buf[8];
        // Padding to the original digit count keeps the tag four characters long: 9 in "EV02-EV19"
        // becomes "09" and gives "EV09", while "DSP1-DSP8" needs one digit only.
        std::snprintf(buf, sizeof buf, "%0*d", static_cast<int>(digits), n);
        out.insert(MakeTag(prefix + buf));
      }
    } else if (tok.size() == 4) {
      out.insert(MakeTag(tok));
    }
  }
  return out;
}

constexpr std::string_view kWordTags =
    "AD01 AD11 AD12 AD21 AD22 AS01 BT01 BW01 CA01 CA03 DN01-DN05 DP01-DP04 DS02-DS05 DS07 "
    "DSP1-DSP8 DW02 EV02-EV19 EX01 FFT1-FFT7 FN02 GN00 GPR1 GPS1 HF01 IM01 LF01 LG01 LK01-LK04 "
    "LN03 LOIN LOUT LTM5 MK02-MK04 MOD3 MOD5 MOD6 MS01-MS04 MSK0 NA01 NT01 OB02 OB05-OB07 OOF1 "
    "OU01 P3HT PHNX PW01-PW06 RC01 RD01 RM01-RM21 RP01 RS01 RS02 RT02 RTM1 SMNF SMS1 SOT1-SOT3 "
    "SP01 SR02 STT1 SVTA SVTS TH01-TH05 TH22 TH23 TRG2 TRG3 TZH1 TZM1 UHPW UNT1 USB1 VH01-VH03 "
    "VM01 WND1 WND3-WND7";
// Read as words but absent from the word writes. FW01 and DW01 still have a write form of their
// own in LookupWrite; CA02, DT01 and FN03 have none.
constexpr std::string_view kReadOnlyWordTags = "CA02 DT01 DW01 FN03 FW01";
constexpr std::string_view kCalWordTags = "CB01-CB04 CBF1-CBF4";
constexpr std::string_view kGroupZeroWordTags = "CT01 CT02";
// Each tag here also needs a maximum in textMax: LookupWrite goes by this list, but LookupRead
// finds texts through textMax alone. A tag added only here could be written but would have no read
// form.
constexpr std::string_view kTextTags =
    "AD13 AD14 AD23 AD24 DS06 FN01 FRN1-FRN4 GPR2-GPR5 MK01 MOD1 MOD2 MOD4 NPWD OT01 SMIN "
    "SON1-SON3 TRN1-TRN4 US01-US03 WND2";
constexpr std::string_view kCalTextTags = "CBS1-CBS4";
constexpr std::string_view kArrayTags = "FRS1-FRS4 TRS1-TRS4";
constexpr std::string_view kBlockTags = "CO01-CO03";

// The sets decide the read and write forms, while plain and indexed hold the places in the blocks.
// A tag belongs in plain or in indexed, not in both: LookupMirror tries plain first, and an entry
// there ignores the group.
struct Tables {
  std::set<uint32_t> word, readWord, calWord, zeroWord, text, calText, array, block;
  std::map<uint32_t, int> textMax;
  std::map<uint32_t, MirrorEntry> plain;  // entries without an index
  struct Indexed {
    int block;
    size_t offset;
    MirrorKind kind;
    size_t stride;
    // The group number that stands for element 0, so element = group - base.
    int base;
    uint32_t count;  // elements; 0: as many as the block holds
  };
  std::map<uint32_t, Indexed> indexed;
};

const Tables& T() {
  // A function-local static is built on the first call, once even if several threads arrive
  // together, and afterwards handed out as const. The lambdas below refer to the inner t, which
  // lives only while the tables are being built.
  static const Tables t = [] {
    Tables t;
    t.word = Expand(kWordTags);
    // Starting from a copy makes each tag that is written as a word readable as a word too.
    t.readWord = t.word;
    for (uint32_t x : Expand(kReadOnlyWordTags)) t.readWord.insert(x);
    t.calWord = Expand(kCalWordTags);
    t.zeroWord = Expand(kGroupZeroWordTags);
    t.text = Expand(kTextTags);
    t.calText = Expand(kCalTextTags);
    t.array = Expand(kArrayTags);
    t.block = Expand(kBlockTags);
    auto maxOf = [&](std::string_view list, int m) {
      // A later call for the same tag would replace the earlier maximum.
      for (uint32_t x : Expand(list)) t.textMax[x] = m;
    };
    maxOf("AD13 AD14 AD23 AD24 DS06 FN01 FRN1-FRN4 SON1-SON3 TRN1-TRN4 WND2", 16);
    maxOf("CBS1-CBS4 SMIN", 256);
    maxOf("GPR2-GPR5 MOD1 MOD2 MOD4 NPWD", 64);
    maxOf("MK01", 32);
    maxOf("OT01", 63);
    maxOf("US01-US03", 30);

    // The settings and preferences entries come from the blocks' one description; the third
    // block ("CO03") has no other reader and keeps its places here.
    struct Row {
      const char* tag;
      const blocks::BlockField* field;
    };
    // Field types other than Text and FloatArray fall through to a word, which sizeOf then counts
    // as 4 bytes.
    auto kindOf = [](const blocks::BlockField& f) {
      return f.type == blocks::FieldType::Text ? MirrorKind::kText
             : f.type == blocks::FieldType::FloatArray ? MirrorKind::kArray
                                                       : MirrorKind::kWord;
    };
    // Array entries give out no more than the control itself holds (its values, not the
    // instrument's bytes behind them).
    auto sizeOf = [](const blocks::BlockField& f) {
      // 256 is an upper bound for a text, not the field's own length; LookupMirror shortens it
      // where the block ends sooner.
      return f.type == blocks::FieldType::Text ? size_t(256) : f.type == blocks::FieldType::FloatArray ? size_t(f.size) : size_t(4);
    };
    auto add = [&](int block, std::initializer_list<Row> rows) {
      for (const Row& r : rows) t.plain[MakeTag(r.tag)] = MirrorEntry{block, r.field->offset, kindOf(*r.field), sizeOf(*r.field)};
    };
    // Entries of an indexed field: element 0 is group `base`.
    auto idx = [&](const char* tag, int block, const blocks::BlockField& f, int base) {
      t.indexed[MakeTag(tag)] = Tables::Indexed{block, f.offset, kindOf(f), f.stride(), base, f.count};
    };
    namespace S = settings_block;
    namespace P = preferences_block;
    // These entries ignore the group: one tag, one place. The block number must match the
    // namespace the field comes from, because the offset is counted from the start of that block.
    // PW10 belongs here in block 1, although PW01 to PW06 lie in block 2.
    add(1, {{"AD01", &S::WeatherOption}, {"AD11", &S::ADC1Scale}, {"AD12", &S::ADC1Offset}, {"AD13", &S::ADC1Units},
            {"AD14", &S::ADC1Description}, {"AD21", &S::ADC2Scale}, {"AD22", &S::ADC2Offset}, {"AD23", &S::ADC2Units},
            {"AD24", &S::ADC2Description}, {"BT01", &S::RT60BuildTime}, {"BW01", &S::RT60Bandwidth}, {"DN01", &S::DayTime},
            {"DN02", &S::EveningTime}, {"DN03", &S::NightTime}, {"DN04", &S::EveningPenalty}, {"DN05", &S::NightPenalty},
            {"DW01", &S::Detector}, {"DW02", &S::Integration}, {"EV05", &S::ExceedMinDur}, {"EV06", &S::ExceedContPeriod},
            {"EV07", &S::DynamicTrigOffset}, {"EV08", &S::DynamicResponse}, {"EV09", &S::TriggerMethod},
            {"EV10", &S::ExceedTHPeriod}, {"EV11", &S::SnapShotPeriod}, {"EV12", &S::PreTrigPeriod},
            {"EV13", &S::ExceedHistEnable}, {"EV14", &S::ExceedTHEnable}, {"EV15", &S::SaveSnpShtEnable},
            {"EV16", &S::ExceedSpectraLn}, {"EV17", &S::ExceedThMaxCount}, {"EV18", &S::ExceedThPreRecordCnt},
            {"EV19", &S::ExceedThPostRecordCount}, {"EX01", &S::RAExitTime}, {"FFT1", &S::FFTWindow},
            {"FFT2", &S::FFTBandwidth}, {"FFT3", &S::FFTNumLines}, {"FFT4", &S::FFTRunMode}, {"FFT5", &S::FFTTonality},
            {"FFT6", &S::ToneSeekDelta}, {"FFT7", &S::RegressionRange}, {"FN01", &S::DefaultName}, {"FW01", &S::RMSWeighting},
            {"GN00", &S::Gain20dB}, {"HF01", &S::RAHighestFreq}, {"IM01", &S::InstrumentMode}, {"LF01", &S::RALowestFreq},
            {"LN02", &S::LNPercentage}, {"LN03", &S::SpectralLnMode}, {"MK03", &S::MarkerPrePeriod},
            {"MK04", &S::MarkerAudioTime}, {"MS01", &S::AudioSnpShtEnable}, {"MS02", &S::AudioSnpShtPeriod},
            {"MS03", &S::SaveDistTbleEnable}, {"MS04", &S::AudioSampleRate}, {"NA01", &S::RT60NoiseAttenuation},
            {"NT01", &S::RT60NoiseType}, {"OB02", &S::OBABandWidth}, {"OB05", &S::OBARange}, {"OB06", &S::OBAFreqWeighting},
            {"OB07", &S::OBASpectraMax}, {"OT01", &S::OverallTitle}, {"PW10", &S::PeakWeighting}, {"RC01", &S::RT60RunCount},
            {"RM01", &S::MeasurementControl}, {"RM02", &S::MeasurementTime}, {"RM03", &S::StableTime}, {"RM04", &S::DeltadB},
            {"RM05", &S::MeasHistEnable}, {"RM06", &S::MeasCounts}, {"RM07", &S::IntervalTime}, {"RM08", &S::DailyStoreEnable},
            {"RM09", &S::ClockSynchEnable}, {"RM10", &S::StartDate}, {"RM11", &S::EndDate}, {"RM12", &S::StartTime1},
            {"RM13", &S::StartTime2}, {"RM14", &S::StartTime3}, {"RM15", &S::EndTime1}, {"RM16", &S::EndTime2},
            {"RM17", &S::EndTime3}, {"RM19", &S::DailyStoreTime}, {"RM20", &S::DailyAutoCalCheckEnable},
            {"RM21", &S::DailyAutoCalTime}, {"RT02", &S::RT60RunTime}, {"RTM1", &S::RT60Method}, {"SP01", &S::RT60SamplePeriod},
            {"SR02", &S::SoundRange}, {"SVTA", &S::RT60SaveAverage}, {"SVTS", &S::RT60SaveAll}, {"TH01", &S::TimeHistoryEnable},
            {"TH02", &S::TimeHistoryPeriod}, {"TH03", &S::THACZFlags}, {"TH04", &S::THMiscFlags}, {"TH05", &S::THFlags3},
            {"TH22", &S::Reserved196}, {"TH23", &S::Reserved200}, {"TRG2", &S::RT60TriggerSource},
            {"TRG3", &S::RT60TriggerLevel}, {"VH01", &S::HeaterState}, {"VH02", &S::HeaterEnaTime},
            {"VH03", &S::HeaterDisTime}, {"WND1", &S::WindScale}, {"WND2", &S::WindUnits}, {"WND3", &S::WindDirection},
            {"WND4", &S::WindThreshold}, {"WND5", &S::WindExcdLevel}, {"WND6", &S::WindHysteresis}, {"WND7", &S::WindPause}});
    // "RM18" is computed from the words of timers 2 and 3 (Cnorvcomm reads both).
    t.plain[MakeTag("RM18")] = MirrorEntry{1, S::Timer2On.offset, MirrorKind::kRm18, S::Timer3On.offset + 4 - S::Timer2On.offset};
    add(2, {{"AS01", &P::AutoStore}, {"DP01", &P::DispContrast}, {"DP02", &P::DecimalFormat}, {"DP03", &P::DateFormat},
            {"DP04", &P::AutoSyncDateTime}, {"GPR1", &P::WirelessMode},
            {"GPR2", &P::EdgeApn}, {"GPR3", &P::EdgeApnUsername}, {"GPR4", &P::EdgeApnPassword}, {"GPR5", &P::EdgePassword},
            {"GPS1", &P::GPSMode}, {"LG01", &P::Language}, {"LK01", &P::LockMode}, {"LK02", &P::CalWhileLocked},
            {"LK03", &P::Unused12}, {"LK04", &P::LockCombination}, {"LOIN", &P::LogicIn}, {"LOUT", &P::LogicOut},
            {"LTM5", &P::TactEnable}, {"MOD1", &P::PhoneNumber}, {"MOD2", &P::Password}, {"MOD3", &P::MonitorNumber},
            {"MOD4", &P::ModemInit}, {"MOD5", &P::ModemMode}, {"MOD6", &P::DialoutSettings}, {"MSK0", &P::OptionMask},
            {"NPWD", &P::NetworkPassword}, {"OOF1", &P::OverWrite}, {"OU01", &P::JackFunction},
            {"P3HT", &P::KLP5503HeaterState}, {"PHNX", &P::CommunicationsWatchdog}, {"PW01", &P::PwrAutoOffTime},
            {"PW02", &P::PwrSaveTime}, {"PW03", &P::PwrBackLiteTime}, {"PW04", &P::BackLiteState}, {"PW05", &P::BatteryType},
            {"PW06", &P::ExtShutoffVoltage}, {"RD01", &P::RandomCorrection}, {"RP01", &P::ResetPrompt},
            {"RS01", &P::RS232Mode}, {"RS02", &P::BaudRate}, {"STT1", &P::StartupTab}, {"TZH1", &P::TimezoneHours},
            {"TZM1", &P::TimezoneMinutes}, {"UHPW", &P::USBHostPortOnOff}, {"UNT1", &P::UnitConv}, {"USB1", &P::USBStorage},
            {"VM01", &P::VoiceCompression}});
    // Numbered controls of the preferences' repeated entries: the number picks the element.
    auto numbered = [&](const char* prefix, const blocks::BlockField& f) {
      // Tags count from 1 and elements from 0, so "FRN1" is element 0 and "FRN4" element 3. The
      // number of tags follows the field's count in the block description, while the read and
      // write forms come from the lists above; the two have to agree.
      for (uint32_t i = 0; i < f.count; ++i) {
        const std::string tag = prefix + std::to_string(i + 1);
        t.plain[MakeTag(tag)] = MirrorEntry{2, f.at(i), kindOf(f), sizeOf(f)};
      }
    };
    numbered("DSP", P::DisplayOptions);
    numbered("FRN", P::OctaveRefName);
    numbered("FRS", P::OctaveRefSpectrum);
    numbered("TRN", P::ThirdOctaveRefName);
    numbered("TRS", P::ThirdOctaveRefSpectrum);
    numbered("SON", P::SMSOutNumber);
    numbered("SOT", P::SMSOutType);
    constexpr auto W = MirrorKind::kWord;
    constexpr auto X = MirrorKind::kText;
    auto third = [&](std::initializer_list<std::pair<const char*, std::pair<size_t, MirrorKind>>> rows) {
      // Only words and texts occur in this block's rows, hence the two sizes, 4 and 256.
      for (const auto& r : rows) t.plain[MakeTag(r.first)] = MirrorEntry{3, r.second.first, r.second.second, r.second.second == X ? size_t(256) : size_t(4)};
    };
    // Offsets are bytes from the start of block 3. Words in a run lie 12 apart (60, 72, 84, 96)
    // and texts 264 apart (180, 444, 708, 972). CT02 at 1500 comes before CT01 at 1512, so the tag
    // order is not the memory order.
    third({{"CB01", {60, W}}, {"CB02", {72, W}}, {"CB03", {84, W}}, {"CB04", {96, W}}, {"CBF1", {120, W}},
           {"CBF2", {132, W}}, {"CBF3", {144, W}}, {"CBF4", {156, W}}, {"CBS1", {180, X}}, {"CBS2", {444, X}},
           {"CBS3", {708, X}}, {"CBS4", {972, X}}, {"CT01", {1512, W}}, {"CT02", {1500, W}}, {"US01", {1524, X}},
           {"US02", {1788, X}}, {"US03", {2052, X}}});
    // The last argument is the group of element 0. For DS02, group 8 gives the field's own offset
    // and group 9 lies one stride further; for EV02 the count starts at group 10, and for the
    // markers at 15.
    idx("DS02", 1, S::DoseThreshold, 8);
    idx("DS03", 1, S::DoseExchangeRate, 8);
    idx("DS04", 1, S::DoseCriterionLevel, 8);
    idx("DS05", 1, S::DoseCriterionDuration, 8);
    idx("DS06", 1, S::DoseName, 8);
    idx("DS07", 1, S::DoseThreshEnable, 8);
    idx("EV02", 1, S::ExceedenceTriggerLevel, 10);
    idx("MK01", 1, S::MarkerText, 15);
    // Marker enables: one entry per marker like the marker names, not the evening penalty.
    idx("MK02", 1, S::MarkerEnable, 15);
    auto thirdIdx = [&](const char* tag, size_t off, MirrorKind k, size_t stride) {
      // Base 26 and count 0 are common to the three tags, so their upper limit comes from the size
      // check in LookupMirror. SMIN for group 28 lies at 2452 + 2 * 264 = 2980.
      t.indexed[MakeTag(tag)] = Tables::Indexed{3, off, k, stride, 26, 0};
    };
    thirdIdx("SMIN", 2452, X, 264);
    thirdIdx("SMNF", 2392, W, 12);
    thirdIdx("SMS1", 2332, W, 12);
    return t;
  }();
  return t;
}

}  // namespace

size_t MirrorBlockSize(int block) {
  // Any number other than 1 or 2 gets the size of the third block.
  return block == 1 ? kSettingsBlockSize : block == 2 ? kPreferencesBlockSize : kThirdBlockSize;
}

WriteSpec LookupWrite(uint32_t tag, int group) {
  const Tables& t = T();
  // The group matters here only for arrays: groups 4 and 5 take selector 1, all others 3.
  // LookupRead repeats the same rule, and the two must stay alike so that an array is read with
  // the selector it was written with.
  const int arraySelector = (group == 4 || group == 5) ? 1 : 3;
  if (t.word.count(tag)) return {WriteForm::kWord, 0, false};
  if (t.calWord.count(tag)) return {WriteForm::kWord, 3, false};
  if (t.zeroWord.count(tag)) return {WriteForm::kWord, 4, true};
  if (t.text.count(tag)) return {WriteForm::kText, 0, false};
  if (t.calText.count(tag)) return {WriteForm::kText, 3, false};
  if (t.array.count(tag)) return {WriteForm::kArray, arraySelector, false};
  // LN02 has a write form of its own but is read as an ordinary array.
  if (tag == MakeTag("LN02")) return {WriteForm::kLnArray, arraySelector, false};
  if (t.block.count(tag)) return {WriteForm::kBlock, 0, false};
  if (tag == MakeTag("FW01") || tag == MakeTag("DW01")) return {WriteForm::kThreePhase, 0, false};
  if (tag == MakeTag("PW10")) return {WriteForm::kThreePhase, 2, false};
  // An unknown tag gets the default WriteSpec instead of an error, so the caller has to test the
  // form.
  return {};
}

ReadSpec LookupRead(uint32_t tag, int group) {
  const Tables& t = T();
  const int arraySelector = (group == 4 || group == 5) ? 1 : 3;
  if (t.readWord.count(tag)) return {ReadForm::kWord, 0, false, 0};
  // The flag is true here although the write of the same tags carries false; CT01 and CT02 have it
  // true both ways.
  if (t.calWord.count(tag)) return {ReadForm::kWord, 3, true, 0};
  if (t.zeroWord.count(tag)) return {ReadForm::kWord, 4, true, 0};
  if (tag == MakeTag("PW10")) return {ReadForm::kWord, 2, false, 0};
  // textMax holds the plain texts and the CBS1-CBS4 texts together, so calText is asked again to
  // choose selector 3 or 0.
  if (auto it = t.textMax.find(tag); it != t.textMax.end())
    return {ReadForm::kText, t.calText.count(tag) ? 3 : 0, false, it->second};
  // DT02 appears in no list: it can be read as an array but has no write form.
  if (t.block.count(tag) || tag == MakeTag("DT02")) return {ReadForm::kArray, 0, false, 0};
  if (t.array.count(tag) || tag == MakeTag("LN02")) return {ReadForm::kArray, arraySelector, false, 0};
  return {};
}

// Writes to out only on success; on false the caller's entry is unchanged.
bool LookupMirror(uint32_t tag, int group, MirrorEntry* out) {
  const Tables& t = T();
  MirrorEntry e;
  if (auto it = t.plain.find(tag); it != t.plain.end()) {
    e = it->second;
  } else if (auto ix = t.indexed.find(tag); ix != t.indexed.end()) {
    const auto& d = ix->second;
    // Indices below the first entry would land before it: no mirror entry for them.
    if (group < d.base) return false;
    // A count of 0 skips this test and leaves the limit to the block size. With a count of 4 and
    // base 8, groups 8 to 11 would pass and 12 would not.
    if (d.count && group - d.base >= int(d.count)) return false;
    e.block = d.block;
    e.kind = d.kind;
    e.size = d.kind == MirrorKind::kText ? 256 : 4;
    // The cast to an unsigned type relies on the test above that the group is not below the base;
    // a negative difference would turn into a huge offset.
    e.offset = d.offset + d.stride * static_cast<size_t>(group - d.base);
  } else {
    return false;
  }
  size_t blockSize = MirrorBlockSize(e.block);
  if (e.kind == MirrorKind::kRm18) {
    // These fixed values replace the place stored in the table, so a change to the timer fields'
    // offsets has to be carried over here as well. The size reaches the end of the second word:
    // 504 + 4 - 468 = 40.
    e.offset = 468;
    e.size = 40;  // reads the words at 468 and 504
  }
  // Has to come before the subtraction below: with an offset past the end, blockSize - e.offset
  // would wrap round to a huge size.
  if (e.offset >= blockSize) return false;
  if (e.kind == MirrorKind::kText) {
    // A text may be cut short at the end of the block, since its size is only an upper bound. With
    // 100 bytes left, 256 becomes 100. A word or an array is refused instead, because part of a
    // number has no meaning.
    e.size = std::min(e.size, blockSize - e.offset);
  } else if (e.offset + e.size > blockSize) {
    return false;
  }
  *out = e;
  return true;
}

}  // namespace norv
