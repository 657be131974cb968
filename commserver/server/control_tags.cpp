#include "commserver/server/control_tags.h"

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace norv {
namespace {

// Expands "DN01-DN05 FN02 ..." into tags: a range shares its prefix and counts its trailing
// digits.
std::set<uint32_t> Expand(std::string_view list) {
  std::set<uint32_t> out;
  size_t i = 0;
  while (i < list.size()) {
    while (i < list.size() && list[i] == ' ') ++i;
    if (i >= list.size()) break;
    size_t end = list.find(' ', i);
    if (end == std::string_view::npos) end = list.size();
    std::string_view tok = list.substr(i, end - i);
    i = end;
    if (tok.size() == 9 && tok[4] == '-') {
      std::string first(tok.substr(0, 4)), last(tok.substr(5, 4));
      size_t digits = 0;
      while (digits < 4 && isdigit(static_cast<unsigned char>(first[3 - digits]))) ++digits;
      std::string prefix = first.substr(0, 4 - digits);
      int from = std::stoi(first.substr(4 - digits)), to = std::stoi(last.substr(4 - digits));
      for (int n = from; n <= to; ++n) {
        char buf[8];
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
constexpr std::string_view kReadOnlyWordTags = "CA02 DT01 DW01 FN03 FW01";
constexpr std::string_view kCalWordTags = "CB01-CB04 CBF1-CBF4";
constexpr std::string_view kGroupZeroWordTags = "CT01 CT02";
constexpr std::string_view kTextTags =
    "AD13 AD14 AD23 AD24 DS06 FN01 FRN1-FRN4 GPR2-GPR5 MK01 MOD1 MOD2 MOD4 NPWD OT01 SMIN "
    "SON1-SON3 TRN1-TRN4 US01-US03 WND2";
constexpr std::string_view kCalTextTags = "CBS1-CBS4";
constexpr std::string_view kArrayTags = "FRS1-FRS4 TRS1-TRS4";
constexpr std::string_view kBlockTags = "CO01-CO03";

struct Tables {
  std::set<uint32_t> word, readWord, calWord, zeroWord, text, calText, array, block;
  std::map<uint32_t, int> textMax;
  std::map<uint32_t, MirrorEntry> plain;  // entries without an index
  struct Indexed {
    int block;
    size_t offset;
    MirrorKind kind;
    size_t stride;
    int base;
  };
  std::map<uint32_t, Indexed> indexed;
};

const Tables& T() {
  static const Tables t = [] {
    Tables t;
    t.word = Expand(kWordTags);
    t.readWord = t.word;
    for (uint32_t x : Expand(kReadOnlyWordTags)) t.readWord.insert(x);
    t.calWord = Expand(kCalWordTags);
    t.zeroWord = Expand(kGroupZeroWordTags);
    t.text = Expand(kTextTags);
    t.calText = Expand(kCalTextTags);
    t.array = Expand(kArrayTags);
    t.block = Expand(kBlockTags);
    auto maxOf = [&](std::string_view list, int m) {
      for (uint32_t x : Expand(list)) t.textMax[x] = m;
    };
    maxOf("AD13 AD14 AD23 AD24 DS06 FN01 FRN1-FRN4 SON1-SON3 TRN1-TRN4 WND2", 16);
    maxOf("CBS1-CBS4 SMIN", 256);
    maxOf("GPR2-GPR5 MOD1 MOD2 MOD4 NPWD", 64);
    maxOf("MK01", 32);
    maxOf("OT01", 63);
    maxOf("US01-US03", 30);

    struct Row {
      const char* tag;
      size_t offset;
      MirrorKind kind;
    };
    auto add = [&](int block, std::initializer_list<Row> rows) {
      for (const Row& r : rows) {
        MirrorEntry e;
        e.block = block;
        e.offset = r.offset;
        e.kind = r.kind;
        e.size = r.kind == MirrorKind::kText ? 256 : 4;
        t.plain[MakeTag(r.tag)] = e;
      }
    };
    constexpr auto W = MirrorKind::kWord;
    constexpr auto X = MirrorKind::kText;
    add(1, {{"AD01", 6428, W}, {"AD11", 5228, W}, {"AD12", 5240, W}, {"AD13", 5252, X},
            {"AD14", 5516, X}, {"AD21", 5780, W}, {"AD22", 5792, W}, {"AD23", 5804, X},
            {"AD24", 6068, X}, {"BT01", 6584, W}, {"BW01", 6572, W}, {"DN01", 3492, W},
            {"DN02", 3504, W}, {"DN03", 3516, W}, {"DN04", 3528, W}, {"DN05", 3540, W},
            {"DW01", 3912, W}, {"DW02", 3936, W}, {"EV05", 660, W}, {"EV06", 684, W},
            {"EV07", 4868, W}, {"EV08", 4880, W}, {"EV09", 672, W}, {"EV10", 696, W},
            {"EV11", 3564, W}, {"EV12", 3576, W}, {"EV13", 624, W}, {"EV14", 636, W},
            {"EV15", 3552, W}, {"EV16", 648, W}, {"EV17", 6368, W}, {"EV18", 6380, W},
            {"EV19", 6416, W}, {"EX01", 6452, W}, {"FFT1", 6656, W}, {"FFT2", 6668, W},
            {"FFT3", 6680, W}, {"FFT4", 6692, W}, {"FFT5", 6704, W}, {"FFT6", 6716, W},
            {"FFT7", 6728, W}, {"FN01", 3624, X}, {"FW01", 3888, W}, {"GN00", 3924, W},
            {"HF01", 6476, W}, {"IM01", 6440, W}, {"LF01", 6464, W}, {"LN03", 6356, W},
            {"MK02", 3528, W}, {"MK03", 3480, W}, {"MK04", 3468, W}, {"MS01", 3588, W},
            {"MS02", 3600, W}, {"MS03", 3612, W}, {"MS04", 6332, W}, {"NA01", 6524, W},
            {"NT01", 6500, W}, {"OB02", 4004, W}, {"OB05", 3992, W}, {"OB06", 4028, W},
            {"OB07", 4016, W}, {"OT01", 12, X}, {"PW10", 3900, W}, {"RC01", 6608, W},
            {"RM01", 300, W}, {"RM02", 288, W}, {"RM03", 276, W}, {"RM04", 312, W},
            {"RM05", 324, W}, {"RM06", 336, W}, {"RM07", 348, W}, {"RM08", 372, W},
            {"RM09", 360, W}, {"RM10", 420, W}, {"RM11", 432, W}, {"RM12", 444, W},
            {"RM13", 480, W}, {"RM14", 516, W}, {"RM15", 456, W}, {"RM16", 492, W},
            {"RM17", 528, W}, {"RM18", 0, MirrorKind::kRm18}, {"RM19", 384, W},
            {"RM20", 396, W}, {"RM21", 408, W}, {"RT02", 6596, W}, {"RTM1", 6536, W},
            {"SP01", 6620, W}, {"SR02", 6392, W}, {"SVTA", 6632, W}, {"SVTS", 6644, W},
            {"TH01", 552, W}, {"TH02", 564, W}, {"TH03", 576, W}, {"TH04", 588, W},
            {"TH05", 6344, W}, {"TH22", 600, W}, {"TH23", 612, W}, {"TRG2", 6548, W},
            {"TRG3", 6560, W}, {"VH01", 6740, W}, {"VH02", 6752, W}, {"VH03", 6764, W},
            {"WND1", 4892, W}, {"WND2", 4904, X}, {"WND3", 5168, W}, {"WND4", 5180, W},
            {"WND5", 5192, W}, {"WND6", 5204, W}, {"WND7", 5216, W}});
    add(2, {{"AS01", 84, W}, {"DP01", 192, W}, {"DP02", 72, W}, {"DP03", 48, W},
            {"DP04", 60, W}, {"DSP1", 1108, W}, {"DSP2", 1120, W}, {"DSP3", 1132, W},
            {"DSP4", 1144, W}, {"DSP5", 1156, W}, {"DSP6", 1168, W}, {"DSP7", 1180, W},
            {"DSP8", 1192, W}, {"FRN1", 3280, X}, {"FRN2", 3544, X}, {"FRN3", 3808, X},
            {"FRN4", 4072, X}, {"GPR1", 2104, W}, {"GPR2", 2116, X}, {"GPR3", 2380, X},
            {"GPR4", 2644, X}, {"GPR5", 2908, X}, {"GPS1", 3196, W}, {"LG01", 108, W},
            {"LK01", 24, W}, {"LK02", 0, W}, {"LK03", 12, W}, {"LK04", 36, W},
            {"LOIN", 3256, W}, {"LOUT", 3268, W}, {"LTM5", 228, W}, {"MOD1", 1276, X},
            {"MOD2", 1540, X}, {"MOD3", 1804, W}, {"MOD4", 1816, X}, {"MOD5", 2080, W},
            {"MOD6", 2092, W}, {"MSK0", 6292, W}, {"NPWD", 6388, X}, {"OOF1", 216, W},
            {"OU01", 180, W}, {"P3HT", 6376, W}, {"PHNX", 6364, W}, {"PW01", 132, W},
            {"PW02", 120, W}, {"PW03", 156, W}, {"PW04", 144, W}, {"PW05", 168, W},
            {"PW06", 5428, W}, {"RD01", 3208, W}, {"RP01", 96, W}, {"RS01", 5392, W},
            {"RS02", 5404, W}, {"SON1", 5500, X}, {"SON2", 5764, X}, {"SON3", 6028, X},
            {"SOT1", 5464, W}, {"SOT2", 5476, W}, {"SOT3", 5488, W}, {"STT1", 1096, W},
            {"TRN1", 4336, X}, {"TRN2", 4600, X}, {"TRN3", 4864, X}, {"TRN4", 5128, X},
            {"TZH1", 3232, W}, {"TZM1", 3244, W}, {"UHPW", 3220, W}, {"UNT1", 3184, W},
            {"USB1", 252, W}, {"VM01", 204, W}});
    add(3, {{"CB01", 60, W}, {"CB02", 72, W}, {"CB03", 84, W}, {"CB04", 96, W},
            {"CBF1", 120, W}, {"CBF2", 132, W}, {"CBF3", 144, W}, {"CBF4", 156, W},
            {"CBS1", 180, X}, {"CBS2", 444, X}, {"CBS3", 708, X}, {"CBS4", 972, X},
            {"CT01", 1512, W}, {"CT02", 1500, W}, {"US01", 1524, X}, {"US02", 1788, X},
            {"US03", 2052, X}});
    // Array entries give out no more than the control itself holds.
    auto array = [&](int block, const char* tag, size_t off, size_t size) {
      t.plain[MakeTag(tag)] = MirrorEntry{block, off, MirrorKind::kArray, size};
    };
    array(1, "LN02", 3960, 24);
    array(2, "FRS1", 264, 56);
    array(2, "FRS2", 320, 56);
    array(2, "FRS3", 376, 56);
    array(2, "FRS4", 432, 56);
    array(2, "TRS1", 488, 152);
    array(2, "TRS2", 640, 152);
    array(2, "TRS3", 792, 152);
    array(2, "TRS4", 944, 152);
    auto idx = [&](const char* tag, int block, size_t off, MirrorKind k, size_t stride, int base) {
      t.indexed[MakeTag(tag)] = Tables::Indexed{block, off, k, stride, base};
    };
    idx("DS02", 1, 4568, W, 12, 8);
    idx("DS03", 1, 4616, W, 12, 8);
    idx("DS04", 1, 4640, W, 12, 8);
    idx("DS05", 1, 4664, W, 12, 8);
    idx("DS06", 1, 4040, X, 264, 8);
    idx("DS07", 1, 4592, W, 12, 8);
    idx("EV02", 1, 4808, W, 12, 10);
    idx("MK01", 1, 708, X, 264, 15);
    idx("SMIN", 3, 2452, X, 264, 26);
    idx("SMNF", 3, 2392, W, 12, 26);
    idx("SMS1", 3, 2332, W, 12, 26);
    return t;
  }();
  return t;
}

}  // namespace

size_t MirrorBlockSize(int block) {
  return block == 1 ? kSettingsBlockSize : block == 2 ? kPreferencesBlockSize : kThirdBlockSize;
}

WriteSpec LookupWrite(uint32_t tag, int group) {
  const Tables& t = T();
  const int arraySelector = (group == 4 || group == 5) ? 1 : 3;
  if (t.word.count(tag)) return {WriteForm::kWord, 0, false};
  if (t.calWord.count(tag)) return {WriteForm::kWord, 3, false};
  if (t.zeroWord.count(tag)) return {WriteForm::kWord, 4, true};
  if (t.text.count(tag)) return {WriteForm::kText, 0, false};
  if (t.calText.count(tag)) return {WriteForm::kText, 3, false};
  if (t.array.count(tag)) return {WriteForm::kArray, arraySelector, false};
  if (tag == MakeTag("LN02")) return {WriteForm::kLnArray, arraySelector, false};
  if (t.block.count(tag)) return {WriteForm::kBlock, 0, false};
  if (tag == MakeTag("FW01") || tag == MakeTag("DW01")) return {WriteForm::kThreePhase, 0, false};
  if (tag == MakeTag("PW10")) return {WriteForm::kThreePhase, 2, false};
  return {};
}

ReadSpec LookupRead(uint32_t tag, int group) {
  const Tables& t = T();
  const int arraySelector = (group == 4 || group == 5) ? 1 : 3;
  if (t.readWord.count(tag)) return {ReadForm::kWord, 0, false, 0};
  if (t.calWord.count(tag)) return {ReadForm::kWord, 3, true, 0};
  if (t.zeroWord.count(tag)) return {ReadForm::kWord, 4, true, 0};
  if (tag == MakeTag("PW10")) return {ReadForm::kWord, 2, false, 0};
  if (auto it = t.textMax.find(tag); it != t.textMax.end())
    return {ReadForm::kText, t.calText.count(tag) ? 3 : 0, false, it->second};
  if (t.block.count(tag) || tag == MakeTag("DT02")) return {ReadForm::kArray, 0, false, 0};
  if (t.array.count(tag) || tag == MakeTag("LN02")) return {ReadForm::kArray, arraySelector, false, 0};
  return {};
}

bool LookupMirror(uint32_t tag, int group, MirrorEntry* out) {
  const Tables& t = T();
  MirrorEntry e;
  if (auto it = t.plain.find(tag); it != t.plain.end()) {
    e = it->second;
  } else if (auto ix = t.indexed.find(tag); ix != t.indexed.end()) {
    const auto& d = ix->second;
    // Indices below the first entry would land before it: no mirror entry for them.
    if (group < d.base) return false;
    e.block = d.block;
    e.kind = d.kind;
    e.size = d.kind == MirrorKind::kText ? 256 : 4;
    e.offset = d.offset + d.stride * static_cast<size_t>(group - d.base);
  } else {
    return false;
  }
  size_t blockSize = MirrorBlockSize(e.block);
  if (e.kind == MirrorKind::kRm18) {
    e.offset = 468;
    e.size = 40;  // reads the words at 468 and 504
  }
  if (e.offset >= blockSize) return false;
  if (e.kind == MirrorKind::kText) {
    e.size = std::min(e.size, blockSize - e.offset);
  } else if (e.offset + e.size > blockSize) {
    return false;
  }
  *out = e;
  return true;
}

}  // namespace norv
