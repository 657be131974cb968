// The record's archive form, record version 32, and the reading of every older version of
// archive schema 2000 and above.
#include <algorithm>
#include <memory>
#include <string>

#include "records/record/norv_record.h"
#include "records/record/record_io.h"

using record_io::ReadByteCount;
using record_io::ReadCounted;
using record_io::ReadInto;

namespace {

// The smallest stored text: an empty text in the narrow form that loading also accepts (one
// length byte); the wide form written today takes four.
constexpr uint64_t kMinTextBytes = 1;
// The smallest stored dose set: a text and 21 bytes of words.
constexpr uint64_t kMinDoseSetBytes = kMinTextBytes + 21;
// The smallest stored element of the record's object arrays.
constexpr uint64_t kMinListElementBytes = 4;

template <size_t N>
void WriteBytes(CArchive& ar, const std::array<uint8_t, N>& b) {
  ar.Write(b.data(), N);
}

template <size_t N>
void WriteCountedBlock(CArchive& ar, const std::array<uint8_t, N>& b) {
  ar.WriteI32(static_cast<int32_t>(N));
  WriteBytes(ar, b);
}

// Several blocks of one size behind one count.
template <size_t N, size_t M>
void WriteSharedCount(CArchive& ar, const std::array<std::array<uint8_t, N>, M>& blocks, size_t first, size_t n) {
  ar.WriteI32(static_cast<int32_t>(N));
  for (size_t i = first; i < first + n; ++i) WriteBytes(ar, blocks[i]);
}

template <size_t N, size_t M>
void ReadSharedCount(CArchive& ar, std::array<std::array<uint8_t, N>, M>& blocks, size_t first, size_t n,
                     const char* what) {
  uint32_t stored = ReadByteCount(ar, what);
  for (size_t i = first; i < first + n; ++i) ReadInto(ar, blocks[i].data(), N, stored);
}

// Word arrays that the archive holds as counted blocks of little-endian words.
template <size_t N>
void WriteI32Words(CArchive& ar, const int32_t* v) {
  ar.WriteI32(static_cast<int32_t>(N * 4));
  ar.WriteI32Array(v, N);
}
template <size_t N>
void ReadI32Words(CArchive& ar, int32_t* v, const char* what) {
  uint8_t bytes[N * 4];
  for (size_t i = 0; i < N; ++i) record_io::PutI32(bytes + 4 * i, v[i]);
  ReadCounted(ar, bytes, sizeof bytes, what);
  for (size_t i = 0; i < N; ++i) v[i] = record_io::GetI32(bytes + 4 * i);
}

void StoreObjectList(CArchive& ar, const CObArray& list) {
  ar.WriteI32(list.GetSize());
  for (CObject* p : list) {
    if (!p) throw CArchiveException(CArchiveException::generic, "a record list holds an empty element");
    p->Serialize(ar);
  }
}

void StoreDoseSet(CArchive& ar, const RecordDoseSet& d, float level) {
  ar.WriteString(d.name);
  ar.WriteI32(d.word);
  ar.WriteU8(d.exchangeCode);
  ar.WriteF32(d.threshold);
  ar.WriteF32(d.criterionLevel);
  ar.WriteF32(d.criterionHours);
  ar.WriteF32(level);
}

void LoadDoseSet(CArchive& ar, RecordDoseSet& d, float& level) {
  d.name = ar.ReadString();
  d.word = ar.ReadI32();
  d.exchangeCode = ar.ReadU8();
  d.threshold = ar.ReadF32();
  d.criterionLevel = ar.ReadF32();
  d.criterionHours = ar.ReadF32();
  level = ar.ReadF32();
}

}  // namespace

void CNorvRecord::Serialize(CArchive& ar) {
  if (ar.IsLoading()) {
    if (IsOldSchema(ar))
      LoadOldSchema(ar);
    else
      LoadCurrent(ar);
    // Records saved before a missing overall-results block was marked hold zeros there.
    if (HasUnsetOverallLevels()) SetOverallLevelsMissing();
    return;
  }

  ar.WriteI32(kVersion);
  ar.WriteI32(recordType);
  for (const CString& s : headerTexts) ar.WriteString(s);
  ar.WriteI32(kFreeTexts);
  for (const CString& s : freeTexts) ar.WriteString(s);
  for (uint8_t b : fourBytes) ar.WriteU8(b);
  ar.WriteI32Array(settings.data(), settings.size());
  ar.WriteI32(static_cast<int32_t>(sizeof(float) * kStatPercentages));
  ar.WriteF32Array(statPercentages.data(), statPercentages.size());
  for (uint32_t w : resultWords) ar.WriteU32(w);

  bandBlockCount = ExpectedBandBlockCount();
  if (bandBlocks[0] && bandBlockCount != 0) {
    ar.WriteI32(bandBlockCount);
    ar.WriteI32(static_cast<int32_t>(sizeof(BandBlock)));
    // The count says how many blocks follow: a missing one in between is written as zeros so
    // that a reader does not take the following items for band data.
    static const BandBlock kZeroBlock{};
    for (int i = 0; i < bandBlockCount; ++i) {
      const auto& b = bandBlocks[static_cast<size_t>(i)];
      ar.WriteI32Array((b ? *b : kZeroBlock).data(), kBandBlockValues);
    }
  } else {
    ar.WriteI32(0);
  }

  for (int64_t t : times) ar.WriteTimeText(t);
  WriteCountedBlock(ar, calBlock);
  WriteCountedBlock(ar, overallBlock);
  WriteCountedBlock(ar, furtherWords);
  if (positionBlock)
    WriteCountedBlock(ar, *positionBlock);
  else
    ar.WriteI32(0);
  WriteSharedCount(ar, spectralBlocks, 0, 2);
  ar.WriteI32(static_cast<int32_t>(sizeof(int32_t) * kHistogramBins));
  ar.WriteI32Array(histogram.data(), histogram.size());
  ar.WriteI32(histogramBase);
  ar.WriteI32(histogramWord);
  ar.WriteI32(histogramTotal);

  timeHistory.Serialize(ar);
  measLog.SerializeWithSideFile(ar, audioSide);
  intervals.Serialize(ar);
  events.Serialize(ar);
  StoreObjectList(ar, infoEntries);
  for (const CObArray& list : notes) StoreObjectList(ar, list);

  ar.WriteI32(kDoseSets);
  for (size_t i = 0; i < doseSets.size(); ++i) StoreDoseSet(ar, doseSets[i], doseLevels[i]);

  WriteSharedCount(ar, blocks12, 0, 3);
  WriteSharedCount(ar, blocks48a, 0, 2);
  WriteSharedCount(ar, blocks144a, 0, 2);
  WriteSharedCount(ar, blocks48b, 0, 4);
  WriteSharedCount(ar, blocks144b, 0, 4);
  for (const CString& s : settingsTexts) ar.WriteString(s);
  WriteCountedBlock(ar, calHistory);
  WriteCountedBlock(ar, calExtra);
  WriteI32Words<6>(ar, overallWords.data());
  WriteI32Words<6>(ar, overallWords.data() + 6);
  WriteCountedBlock(ar, overallExtra);
  ar.WriteI32Array(headerWords.data(), headerWords.size());
  for (const CString& s : headerTexts2) ar.WriteString(s);
  ar.WriteI32Array(rt60Words.data(), rt60Words.size());
  partition.Serialize(ar);
  ar.WriteI32Array(fftWords.data(), fftWords.size());
  for (int i = 0; i < 4; ++i) ar.WriteI32(tailWords[static_cast<size_t>(i)]);
  fft.Serialize(ar);
  fftMeasures.Serialize(ar);
  for (int i = 4; i < 8; ++i) ar.WriteI32(tailWords[static_cast<size_t>(i)]);
}

void CNorvRecord::LoadCurrent(CArchive& ar) {
  int32_t version = ar.ReadI32();
  recordType = ar.ReadI32();
  for (CString& s : headerTexts) s = ar.ReadString();

  int32_t freeCount = ar.ReadI32();
  uint32_t n = ar.CheckCount(freeCount, kMinTextBytes, CArchive::kMaxElements, "free text");
  for (uint32_t i = 0; i < n; ++i) {
    CString s = ar.ReadString();
    if (i < freeTexts.size()) freeTexts[i] = std::move(s);
  }

  for (uint8_t& b : fourBytes) b = ar.ReadU8();
  ar.ReadI32Array(settings.data(), settings.size());
  {
    uint8_t bytes[sizeof(float) * kStatPercentages];
    for (size_t i = 0; i < statPercentages.size(); ++i) record_io::PutF32(bytes + 4 * i, statPercentages[i]);
    ReadCounted(ar, bytes, sizeof bytes, "percentage block");
    for (size_t i = 0; i < statPercentages.size(); ++i) statPercentages[i] = record_io::GetF32(bytes + 4 * i);
  }
  for (uint32_t& w : resultWords) w = ar.ReadU32();

  FreeBandBlocks();
  int32_t bands = ar.ReadI32();
  if (bands != 0) {
    // More blocks than the record has slots cannot be kept without losing some.
    if (bands < 0 || bands > kBandBlockSlots)
      throw CArchiveException(CArchiveException::badCount,
                              "the archive is damaged: impossible band-block count " + std::to_string(bands));
    uint32_t size = ReadByteCount(ar, "band block");
    ar.CheckCount(bands, size, kBandBlockSlots, "band block");
    // The flag is not stored: without it the next save would drop the blocks just read.
    bandBlockFlag = 1;
    bandBlockCount = bands;
    for (int i = 0; i < bands; ++i) {
      auto block = std::make_unique<BandBlock>();
      block->fill(0);
      uint8_t bytes[sizeof(BandBlock)] = {};
      ReadInto(ar, bytes, sizeof bytes, size);
      for (size_t k = 0; k < block->size(); ++k) (*block)[k] = record_io::GetI32(bytes + 4 * k);
      bandBlocks[static_cast<size_t>(i)] = std::move(block);
    }
  }

  for (int64_t& t : times) t = ar.ReadTimeText();
  ReadCounted(ar, calBlock.data(), calBlock.size(), "calibration block");
  ReadCounted(ar, overallBlock.data(), overallBlock.size(), "overall block");
  ReadCounted(ar, furtherWords.data(), furtherWords.size(), "word block");
  positionBlock.reset();
  int32_t pos = ar.ReadI32();
  if (pos > 0) {
    positionBlock = std::make_unique<PositionBlock>();
    positionBlock->fill(0);
    ReadInto(ar, positionBlock->data(), positionBlock->size(), static_cast<uint32_t>(pos));
  }
  ReadSharedCount(ar, spectralBlocks, 0, 2, "spectral block");
  ReadI32Words<kHistogramBins>(ar, histogram.data(), "histogram");
  histogramBase = ar.ReadI32();
  histogramWord = ar.ReadI32();
  histogramTotal = ar.ReadI32();

  timeHistory.Serialize(ar);
  measLog.SerializeWithSideFile(ar, audioSide);
  intervals.Serialize(ar);
  events.Serialize(ar);
  LoadObjectLists(ar);

  int32_t doses = ar.ReadI32();
  if (doses < 0 || doses > kDoseSets)
    throw CArchiveException(CArchiveException::badCount,
                            "the archive is damaged: impossible dose-set count " + std::to_string(doses));
  ar.CheckCount(doses, kMinDoseSetBytes, kDoseSets, "dose set");
  for (int i = 0; i < doses; ++i) LoadDoseSet(ar, doseSets[static_cast<size_t>(i)], doseLevels[static_cast<size_t>(i)]);

  ReadSharedCount(ar, blocks12, 0, 3, "12-byte block");
  ReadSharedCount(ar, blocks48a, 0, 2, "48-byte block");
  ReadSharedCount(ar, blocks144a, 0, 2, "144-byte block");
  ReadSharedCount(ar, blocks48b, 0, 4, "48-byte block");
  ReadSharedCount(ar, blocks144b, 0, 4, "144-byte block");
  for (CString& s : settingsTexts) s = ar.ReadString();
  ReadCounted(ar, calHistory.data(), calHistory.size(), "calibration history");
  ReadCounted(ar, calExtra.data(), calExtra.size(), "calibration block");
  ReadI32Words<6>(ar, overallWords.data(), "overall words");
  ReadI32Words<6>(ar, overallWords.data() + 6, "overall words");
  ReadCounted(ar, overallExtra.data(), overallExtra.size(), "overall block");
  ar.ReadI32Array(headerWords.data(), headerWords.size());
  for (CString& s : headerTexts2) s = ar.ReadString();
  ar.ReadI32Array(rt60Words.data(), 17);
  if (version >= 2) ar.ReadI32Array(rt60Words.data() + 17, 4);

  if (version >= 27) {
    partition.Serialize(ar);
    for (int i = 0; i < 4; ++i) fftWords[static_cast<size_t>(i)] = ar.ReadI32();
    if (version >= 30) fftWords[4] = ar.ReadI32();
    if (version >= 31) {
      fftWords[5] = ar.ReadI32();
      fftWords[6] = ar.ReadI32();
    }
    for (int i = 0; i < 3; ++i) tailWords[static_cast<size_t>(i)] = ar.ReadI32();
    if (version >= 28) tailWords[3] = ar.ReadI32();
    fft.Serialize(ar);
    fftMeasures.Serialize(ar);
    AdoptFftSettingsInMeasures();
  } else {
    if (version >= 26)
      for (int i = 0; i < 4; ++i) fftWords[static_cast<size_t>(i)] = ar.ReadI32();
    partition.Serialize(ar);
  }
  if (version >= 29)
    for (int i = 4; i < 7; ++i) tailWords[static_cast<size_t>(i)] = ar.ReadI32();
  if (version >= 32) tailWords[7] = ar.ReadI32();
  // No writer stores a record of version 0 with no text, no time, no setting and no result:
  // such a record is a stretch of zeros, and an archive of them would cost forty times its
  // size in memory for nothing anyone could look at.
  if (version <= 0 && CarriesNothing())
    throw CArchiveException(CArchiveException::generic, "the archive is damaged: a record holds nothing at all");
  MarkPartitionAveraged();
}

void CNorvRecord::AdoptFftSettingsInMeasures() {
  // Archives saved before the measures carried the record's FFT settings hold span and line
  // codes 0/0 (20 kHz over 6400 lines) and window 0 in every measure, whatever the record was
  // measured with; such a measure takes the record's settings. A record whose own span and
  // line words are 0/0 has nothing to give, nor one whose words are no span or line count.
  if (recordType != kFft || (fftWords[1] == 0 && fftWords[2] == 0)) return;
  if (CMeasureFft::GetSpanHzOfCode(fftWords[1]) == 0 || CMeasureFft::GetLinesOfCode(fftWords[2]) == 0) return;
  const bool knownWindow = !CMeasureFft::GetWindowNameOfCode(fftWords[0]).empty();
  auto adopt = [&](CMeasureFft* m) {
    if (!m || m->bandCode != 0 || m->setting3 != 0) return;
    m->bandCode = fftWords[1];
    m->setting3 = fftWords[2];
    if (knownWindow) m->SetWindowCode(fftWords[0]);
  };
  adopt(&fft);
  for (int64_t i = 0; i < fftMeasures.GetSize(); ++i) adopt(dynamic_cast<CMeasureFft*>(fftMeasures.GetAt(i)));
}

bool CNorvRecord::CarriesNothing() const {
  auto empty = [](const auto& texts) {
    return std::all_of(texts.begin(), texts.end(), [](const CString& t) { return t.empty(); });
  };
  auto zero = [](const auto& words) {
    return std::all_of(words.begin(), words.end(), [](auto w) { return w == 0; });
  };
  return empty(headerTexts) && empty(freeTexts) && empty(headerTexts2) && empty(settingsTexts) && zero(settings) &&
         zero(resultWords) && zero(times) && zero(histogram) && bandBlockCount == 0 && !positionBlock &&
         timeHistory.samples.GetSize() == 0;
}

void CNorvRecord::LoadObjectLists(CArchive& ar) {
  DeleteObjectArrays();
  for (int list = 0; list < 4; ++list) {
    CObArray& target = list == 0 ? infoEntries : notes[static_cast<size_t>(list - 1)];
    uint32_t n = ar.CheckCount(ar.ReadI32(), kMinListElementBytes, CArchive::kMaxElements, "record list element");
    for (uint32_t i = 0; i < n; ++i) {
      std::unique_ptr<CObject> element(list == 0 ? CreateInfoEntry() : CreateNote());
      element->Serialize(ar);
      target.Add(element.release());
    }
  }
}
