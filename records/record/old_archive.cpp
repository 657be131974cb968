// Records of archives older than schema 2000 (old record versions 1 to 25): fixed-size raw
// blocks without byte counts (unless counted), band blocks without a size word, the two dose
// sets as one fixed block. They are read into the current model and stored again in the
// current form.
#include <array>
#include <cstring>
#include <string>

#include "records/levels/level_format.h"
#include "records/record/norv_record.h"
#include "records/record/record_io.h"

namespace {

constexpr size_t kOldDoseEntrySize = 28;  // before old version 22
constexpr size_t kNewDoseEntrySize = 40;  // from old version 22

template <size_t N>
void ReadRaw(CArchive& ar, std::array<uint8_t, N>& block) {
  ar.ReadExact(block.data(), N);
}

void ReadResults(CArchive& ar, CNorvRecord& r, std::initializer_list<int> words) {
  for (int n : words) r.resultWords[static_cast<size_t>(n - 1)] = ar.ReadU32();
}

// A name of UTF-16 characters, up to the first zero character or `chars`.
CString NameFromBytes(const uint8_t* p, size_t chars) {
  CString s;
  for (size_t i = 0; i < chars; ++i) {
    char16_t c = static_cast<char16_t>(p[2 * i] | (p[2 * i + 1] << 8));
    if (c == 0) break;
    s.push_back(c);
  }
  return s;
}

void DoseFromOldEntry(const uint8_t* e, RecordDoseSet& d) {
  d.name = NameFromBytes(e, 8);
  d.threshold = e[18];
  d.exchangeCode = e[19];
  d.criterionHours = e[20];
  d.criterionLevel = e[21];
  d.word = record_io::GetI32(e + 24);
}

void DoseFromNewEntry(const uint8_t* e, RecordDoseSet& d) {
  d.name = NameFromBytes(e, 10);
  d.threshold = record_io::GetF32(e + 20);
  d.exchangeCode = e[24];
  d.criterionHours = record_io::GetF32(e + 28);
  d.criterionLevel = record_io::GetF32(e + 32);
  d.word = record_io::GetI32(e + 36);
}

// Levels and counters that an old layout has no place for were never measured into this
// record: they are marked missing, as the translation marks what a file does not give, so
// that no view shows a level of 0.0 dB or 0 overloads that the instrument never reported.
void MarkWhatTheOldLayoutDoesNotHold(CNorvRecord& r, int32_t v) {
  if (v < 8) {
    r.SetResultF(23, kMissingLevel);  // C- and A-weighted Leq
    r.SetResultF(24, kMissingLevel);
  }
  if (v < 18) {
    r.SetResultF(27, kMissingLevel);  // the Leq paired with the impulse Leq
    r.SetResultF(28, kMissingLevel);  // LAFTM5 (its switch, word 41, came one version earlier)
  }
  if (v < 5) r.SetExceedancesNotReceived(3);  // counters 4 and 5
  if (v < 25) r.SetOverloadsNotReceived();
}

}  // namespace

void CNorvRecord::LoadOldSchema(CArchive& ar) {
  for (int i = 0; i < 6; ++i) headerTexts[static_cast<size_t>(i)] = ar.ReadString();
  const int32_t v = ar.ReadI32();

  SettingsWord(15) = v > 8 ? ar.ReadI32() : 0;
  headerTexts[7] = v >= 4 ? ar.ReadString() : CString();

  SettingsWord(1) = ar.ReadI32();
  headerTexts[8] = ar.ReadString();
  SettingsWord(4) = ar.ReadI32();
  SettingsWord(2) = ar.ReadI32();
  headerTexts[9] = ar.ReadString();
  SettingsWord(5) = ar.ReadI32();
  SettingsWord(6) = ar.ReadI32();
  fourBytes[0] = ar.ReadU8();
  fourBytes[1] = ar.ReadU8();
  fourBytes[3] = ar.ReadU8();
  SettingsWord(7) = ar.ReadI16();
  SettingsWord(10) = ar.ReadI32();
  SettingsWord(11) = ar.ReadI32();
  SettingsWord(12) = ar.ReadI32();

  FreeBandBlocks();
  positionBlock.reset();
  if (v >= 6) {
    SettingsWord(13) = ar.ReadI32();
    SettingsWord(14) = ar.ReadI32();
    ReadResults(ar, *this, {16});
    if (v >= 7)
      ReadResults(ar, *this, {35});
    else
      SetResultI(35, 0);
    ReadRaw(ar, furtherWords);
    if (v >= 8) {
      ReadRaw(ar, overallBlock);
      ReadResults(ar, *this, {23, 24});
    } else {
      overallBlock.fill(0);
      SetResultI(23, 0);
      SetResultI(24, 0);
    }
    if (v >= 14) {
      ReadRaw(ar, calBlock);
      SettingsWord(8) = ar.ReadI16();
      headerTexts[6] = ar.ReadString();
    } else {
      calBlock.fill(0);
      SettingsWord(8) = -1;
      headerTexts[6] = platform::Format("%d", SettingsWord(2));
    }
    ReadResults(ar, *this, {36, 37, 38, 30, 31, 32, 34, 40});
    if (v >= 11) {
      ReadResults(ar, *this, {39, 33, 43, 44, 45, 46});
      bandBlockFlag = ar.ReadI32();
      int32_t n = ar.ReadI32();
      // The record has 36 slots: more blocks cannot be kept, a negative count is damage.
      if (n < 0 || n > kBandBlockSlots)
        throw CArchiveException(CArchiveException::badCount,
                                "the archive is damaged: impossible band-block count " + std::to_string(n));
      ar.CheckCount(n, sizeof(BandBlock), kBandBlockSlots, "band block");
      bandBlockCount = n;
      // Blocks kept under a clear flag would be dropped by the next save.
      if (n > 0) bandBlockFlag = 1;
      for (int i = 0; i < n; ++i) {
        auto block = std::make_unique<BandBlock>();
        ar.ReadI32Array(block->data(), block->size());
        bandBlocks[static_cast<size_t>(i)] = std::move(block);
      }
      if (ar.ReadI32() != 0) {
        positionBlock = std::make_unique<PositionBlock>();
        ReadRaw(ar, *positionBlock);
      }
    } else {
      SetResultI(39, 5);
      SetResultI(33, 0);
      SetResultI(43, 1000);
      SetResultI(44, 10);
      SetResultI(45, 0);
      SetResultI(46, 5);
      bandBlockFlag = 0;
      bandBlockCount = 0;
    }
  } else {
    SettingsWord(13) = 0;
    SettingsWord(14) = 0;
    SetResultI(16, 0);
    SetResultI(35, 0);
    furtherWords.fill(0);
    overallBlock.fill(0);
    SetResultI(23, 0);
    SetResultI(24, 0);
    SetResultI(36, 4200);
    SetResultI(37, 68400);
    SetResultI(38, 79200);
    SetResultF(30, 7.0f);
    SetResultF(31, 10.0f);
    SetResultI(32, 0);
    SetResultI(34, 10);
    SetResultI(40, 3);
  }

  if (v >= 12) {
    ReadResults(ar, *this, {42});
    headerTexts[10] = ar.ReadString();
    fourBytes[2] = ar.ReadU8();
  } else {
    SetResultI(42, 0);
    headerTexts[10].clear();
    fourBytes[2] = 2;
  }

  uint8_t oldDoses[2 * kOldDoseEntrySize];
  ar.ReadExact(oldDoses, sizeof oldDoses);

  times[0] = ar.ReadTimeText();
  times[1] = ar.ReadTimeText();
  if (v >= 3) {
    ReadResults(ar, *this, {17, 18});
  } else {
    SetResultF(17, static_cast<float>(ar.ReadI32()));
    SetResultF(18, 0.0f);
  }

  ReadRaw(ar, spectralBlocks[0]);
  ReadRaw(ar, spectralBlocks[1]);
  if (SettingsWord(8) == -1) {
    // Which spectral blocks hold data, from their second words.
    int32_t first = record_io::GetI32(spectralBlocks[0].data() + 4);
    int32_t second = record_io::GetI32(spectralBlocks[1].data() + 4);
    if (first != 0 && second != 0)
      SettingsWord(8) = 3;
    else if (first != 0)
      SettingsWord(8) = 1;
    else if (second > 0)
      SettingsWord(8) = 2;
    else
      SettingsWord(8) = 0;
  }

  ar.ReadI32Array(histogram.data(), histogram.size());
  histogramBase = ar.ReadI32();
  histogramWord = ar.ReadI32();
  histogramTotal = ar.ReadI32();

  if (v > 2) {
    ar.ReadF32Array(statPercentages.data(), statPercentages.size());
  } else {
    for (float& p : statPercentages) p = static_cast<float>(ar.ReadI32());
  }

  ReadResults(ar, *this, {1, 2, 3, 11, 12, 13, 6, 7, 8, 19, 20, 21, 22, 25});
  if (v >= 6)
    ReadResults(ar, *this, {26});
  else
    SetResultF(26, kMissingLevel);

  doseLevels[0] = ar.ReadF32();
  doseLevels[1] = ar.ReadF32();

  if (v > 1)
    for (int i = 2; i < 5; ++i) times[static_cast<size_t>(i)] = ar.ReadTimeText();

  SettingsWord(3) = ar.ReadI32();

  if (v >= 5) {
    ReadResults(ar, *this, {4, 5, 14, 15, 9, 10});
    if (v > 9) measLog.hasSoundList = 1;
    measLog.SerializeWithSideFile(ar, audioSide);
    timeHistory.Serialize(ar);
    intervals.Serialize(ar);
    events.Serialize(ar);
  }

  LoadObjectLists(ar);

  if (v >= 15) {
    ReadResults(ar, *this, {47, 48, 29});
    for (auto& b : blocks12) ReadRaw(ar, b);
    if (v >= 24) {
      ReadRaw(ar, blocks48a[0]);
      ReadRaw(ar, blocks144a[0]);
      ReadRaw(ar, blocks48a[1]);
      ReadRaw(ar, blocks144a[1]);
    }
  } else {
    SetResultI(47, -1);
    SetResultI(48, -1);
    SetResultF(29, -999.9f);
    for (auto& b : blocks12) b.fill(0);
  }

  if (v >= 16) {
    for (CString& s : freeTexts) s = ar.ReadString();
  } else {
    for (CString& s : freeTexts) s.clear();
  }
  if (v >= 17)
    ReadResults(ar, *this, {41});
  else
    SetResultI(41, 0);
  if (v >= 18) {
    ReadResults(ar, *this, {27, 28});
  } else {
    SetResultI(27, 0);
    SetResultI(28, 0);
  }
  if (v >= 19) {
    for (auto& b : blocks48b) ReadRaw(ar, b);
    for (auto& b : blocks144b) ReadRaw(ar, b);
    for (CString& s : settingsTexts) s = ar.ReadString();
  }

  if (v >= 20) {
    record_io::ReadCounted(ar, overallExtra.data(), overallExtra.size(), "overall block");
    headerWords[3] = ar.ReadI32();
    headerTexts2[0] = ar.ReadString();
    for (int w : {2, 5, 6, 7, 3, 8, 9}) headerWords[static_cast<size_t>(w - 1)] = ar.ReadI32();
    headerTexts2[1] = ar.ReadString();
    headerTexts2[2] = ar.ReadString();
    headerWords[9] = ar.ReadI32();
    headerWords[10] = ar.ReadI32();
    headerTexts2[3] = ar.ReadString();
    headerTexts2[4] = ar.ReadString();
    record_io::ReadCounted(ar, calHistory.data(), calHistory.size(), "calibration history");
    record_io::ReadCounted(ar, calExtra.data(), calExtra.size(), "calibration block");
    if (v >= 21) headerWords[0] = ar.ReadI32();
  }

  if (v >= 22) {
    uint8_t entries[2 * kNewDoseEntrySize];
    ar.ReadExact(entries, sizeof entries);
    DoseFromNewEntry(entries, doseSets[0]);
    DoseFromNewEntry(entries + kNewDoseEntrySize, doseSets[1]);
  } else {
    DoseFromOldEntry(oldDoses, doseSets[0]);
    DoseFromOldEntry(oldDoses + kOldDoseEntrySize, doseSets[1]);
  }

  if (v >= 23) {
    int32_t w = ar.ReadI32();
    SettingsWord(9) = v >= 24 ? w : -1;
    if (v >= 25) {
      uint8_t bytes[24];
      for (int half = 0; half < 2; ++half) {
        for (int i = 0; i < 6; ++i) record_io::PutI32(bytes + 4 * i, overallWords[static_cast<size_t>(6 * half + i)]);
        record_io::ReadCounted(ar, bytes, sizeof bytes, "overall words");
        for (int i = 0; i < 6; ++i) overallWords[static_cast<size_t>(6 * half + i)] = record_io::GetI32(bytes + 4 * i);
      }
    }
  }

  MarkWhatTheOldLayoutDoesNotHold(*this, v);
  // The band blocks as the current form keeps them (12 or 36 by the band mode, which the
  // spectral blocks may only just have given): what the views read now is what they read
  // once the record has been saved and opened again.
  if (bandBlocks[0]) {
    bandBlockFlag = 1;
    bandBlockCount = ExpectedBandBlockCount();
  } else {
    bandBlockFlag = 0;
    bandBlockCount = 0;
  }

  recordType = kSoundLevel;
  partition = CPartition();
  MarkPartitionAveraged();
}
