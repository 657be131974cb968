/*
 * Parses one stored measurement into a RecordSink and can read its time-history items afterwards.
 * ParseBinaryRecord bounds the stored file and runs a Walk: the info header first, then block
 * after block, each handed by Handle to the code for its type. Several layouts depend on what came
 * earlier, namely the firmware version from the info header and the values the sink returns from
 * Control(), so blocks must be taken in file order. Time-history blocks are only measured during
 * the walk; ReadBulkItems fetches such items from a CBinaryFile and turns energy values into
 * levels.
 */
#include "translator/core/block_parser.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>

#include "records/levels/level_format.h"
#include "translator/core/le_bytes.h"

namespace norv {

namespace {

constexpr uint32_t kTagQ47F = 0x51343746;  // 'Q47F'
constexpr uint32_t kTagQ47R = 0x51343752;  // 'Q47R'
// Versions are floats put together from decimal parts, so equal versions can differ in the last
// digits. With the slack, a version within 0.00001 of a threshold passes AtLeast and fails Above:
// firmware 1.059 is at least 1.059 but not above it.
constexpr float kVersionSlack = 1e-5f;

// Read and Skipped both move the walk to the block's end, but only Read sends a progress message.
// Bad means that the counts contradict the block's length, so its end is not trusted either and
// the walk searches on from the next byte.
enum class Handled { Read, Skipped, Bad };

struct BlockHeader {
  int32_t type, length, version, index, count;
};

BlockHeader Decode(const uint8_t* h) { return {GetI32(h), GetI32(h + 4), GetI32(h + 8), GetI32(h + 12), GetI32(h + 16)}; }

std::string TextField(const uint8_t* p, size_t n) {
  size_t k = 0;
  while (k < n && p[k]) ++k;
  return std::string(reinterpret_cast<const char*>(p), k);
}

bool AtLeast(float version, float threshold) { return version >= threshold - kVersionSlack; }
bool Above(float version, float threshold) { return version > threshold + kVersionSlack; }

// The context of one parse: the file, the stored file's end and what the info header said.
class Walk {
 public:
  Walk(ParserState& st, CBinaryFile& f, uint64_t end, RecordSink& rec, const NotifyTarget& n)
      : st_(st), f_(f), end_(end), rec_(rec), notify_(n) {}

  int Run(uint64_t start);

 private:
  bool ReadInfoHeader(uint64_t start, uint64_t* next);
  bool HeaderAt(uint64_t pos, BlockHeader* h);
  bool Acceptable(const BlockHeader& h, uint64_t pos, bool narrow) const;
  Handled Handle(const BlockHeader& h, uint64_t payloadStart, uint64_t blockEnd, uint32_t* counted);

  // Reads up to n bytes into a zero-filled buffer of `size` bytes, never past blockEnd.
  std::vector<uint8_t> ReadUpTo(uint64_t pos, size_t size, size_t n, uint64_t blockEnd);
  bool ReadExact(void* buf, uint64_t n, uint64_t blockEnd) { return f_.ReadWithinLimit(buf, n, blockEnd); }
  bool SkipWithin(uint64_t n, uint64_t blockEnd) {
    const uint64_t p = f_.Position();
    if (p > blockEnd || n > blockEnd - p) return false;
    f_.Seek(p + n);
    return true;
  }

  Handled Preferences(const BlockHeader& h, uint64_t p, uint64_t e);
  Handled Settings(const BlockHeader& h, uint64_t p, uint64_t e);
  Handled Results(const BlockHeader& h, uint64_t p, uint64_t e);
  Handled LogEntries(uint64_t p, uint64_t e);
  Handled Voice(const BlockHeader& h, uint64_t p, uint64_t e);
  Handled Sound(const BlockHeader& h, uint64_t p, uint64_t e);
  Handled EventHistory(const BlockHeader& h, uint64_t p, uint64_t e);
  Handled TimeHistory(const BlockHeader& h, uint64_t p, uint64_t e, uint32_t* counted);
  Handled Intervals(const BlockHeader& h, uint64_t p, uint64_t e, uint32_t* counted);
  Handled Events(const BlockHeader& h, uint64_t p, uint64_t e);
  Handled BandBlocks(uint64_t p, uint64_t e);
  Handled Fft(const BlockHeader& h, uint64_t p, uint64_t e);
  Handled Fixed(FixedBlock kind, const BlockHeader& h, uint64_t p, uint64_t e);

  ParserState& st_;
  CBinaryFile& f_;
  const uint64_t end_;
  RecordSink& rec_;
  const NotifyTarget& notify_;

  InfoHeaderValues info_;
  bool isQ47_ = false;
  // Lags one block behind: while a block is handled this is the type accepted before it, and
  // lastAccepted_ is its own.
  int32_t previousType_ = 0;
  int32_t lastAccepted_ = 0;
  bool anyAccepted_ = false;
  uint64_t historyBytesBefore_ = 0;  // total length of the type-14 blocks so far
  // Kept here and not in LogEntries, so the numbering runs on across the log blocks of one parse.
  uint32_t runningNumber16_ = 0, runningNumber32_ = 0;
};

bool Walk::ReadInfoHeader(uint64_t start, uint64_t* next) {
  // Zero-filled, because a header may be shorter than the fields below: those behind its end come
  // out as 0 or as empty text.
  uint8_t b[kInfoHeaderKeptBytes] = {};
  f_.Seek(start);
  if (f_.Read(b, 4) != 4) return false;
  const int32_t length = GetI32(b);
  // A header shorter than its own length word, or longer than the stored file, cannot be
  // trusted: skipping it would go backwards or out of this measurement.
  if (length < 4 || uint64_t(length) > end_ - start) return false;
  const size_t keep = std::min<size_t>(size_t(length), kInfoHeaderKeptBytes);
  f_.Read(b + 4, keep - 4);
  info_.headerLength = length;
  info_.modelTag = GetU32(b + 8);
  info_.modelVariant = info_.modelTag == kTagQ47F ? 2 : info_.modelTag == kTagQ47R ? 1 : 0;
  info_.serialText = TextField(b + 12, 12);
  uint64_t serial = 0;
  for (char c : info_.serialText) {
    if (c < '0' || c > '9') break;
    serial = std::min<uint64_t>(serial * 10 + uint64_t(c - '0'), 0xFFFFFFFFull);
  }
  info_.serialNumber = uint32_t(serial);
  info_.startTime = GetU32(b + 24);
  info_.stopTime = GetU32(b + 28);
  info_.value32 = GetF32(b + 32);
  info_.headerText = TextField(b + 36, 44);
  info_.modelText = TextField(b + 80, 11);
  info_.firmwareText = TextField(b + 91, 13);
  info_.firmwareVersion = ParseVersionString(info_.firmwareText);
  info_.value104 = GetU32(b + 104);
  isQ47_ = info_.modelText.find("Q47") != std::string::npos;
  rec_.OnInfoHeader(info_);
  *next = start + uint64_t(length);
  return true;
}

bool Walk::HeaderAt(uint64_t pos, BlockHeader* h) {
  if (pos > end_ || end_ - pos < kBlockHeaderBytes) return false;
  uint8_t b[kBlockHeaderBytes];
  f_.Seek(pos);
  if (f_.Read(b, sizeof b) != sizeof b) return false;
  *h = Decode(b);
  return true;
}

// Judges a header by its words and its place in the stored file. With narrow set, as the byte-wise
// search does, the type must also suit previousType_: after 9 or 11 just those two, after 14 also
// 14 itself. This makes it harder for sample data to pass as a header when the search runs through
// it.
bool Walk::Acceptable(const BlockHeader& h, uint64_t pos, bool narrow) const {
  if (h.type < 0 || h.type > st_.highestBlockType) return false;
  if (narrow) {
    if (previousType_ == 9 || previousType_ == 11) {
      if (h.type != 9 && h.type != 11) return false;
    } else if (previousType_ == 14) {
      if (h.type != 14 && h.type != 11 && h.type != 9) return false;
    }
  }
  if (h.length < 1 || uint64_t(h.length) > end_ - pos) return false;  // must end inside this stored file
  if (h.version < 1 || h.version > 49) return false;
  return h.index >= 0 && h.count >= 1;
}

// Answers -1 for an unusable info header and 1 when the blocks end exactly at end_. Otherwise the
// answer is 0, unless the previous type is 9 or 11; then the record is flagged for repair and the
// answer is 1. The inner loop deals with one block and goes round again when that block proves
// Bad.
int Walk::Run(uint64_t start) {
  uint64_t pos;
  if (!ReadInfoHeader(start, &pos)) return -1;
  bool stopped = false;
  while (pos < end_ && !stopped) {
    BlockHeader h{};
    bool ok = HeaderAt(pos, &h) && Acceptable(h, pos, false);
    for (;;) {
      if (!ok) {
        // Search one byte at a time for the next plausible header.
        uint64_t p = pos + 1;
        ok = false;
        // The search starts one byte on, not 20, because a real header may begin inside the
        // refused one.
        for (; p < end_ && end_ - p >= kBlockHeaderBytes; ++p)
          if (HeaderAt(p, &h) && Acceptable(h, p, true)) {
            ok = true;
            break;
          }
        if (!ok) {
          stopped = true;
          break;
        }
        pos = p;
      }
      // Accepted: the previous type names the block accepted before this one.
      const int32_t savedPrevious = previousType_, savedLast = lastAccepted_;
      previousType_ = anyAccepted_ ? lastAccepted_ : 0;
      lastAccepted_ = h.type;
      anyAccepted_ = true;
      // A length of 12 still moves the walk 20 bytes, since a whole header has been read. HeaderAt
      // made sure that 20 bytes were left, so pos cannot pass end_ here.
      if (h.length <= int32_t(kBlockHeaderBytes)) {
        pos += kBlockHeaderBytes;  // no payload: stepped over, not counted
        break;
      }
      const uint64_t payloadStart = pos + kBlockHeaderBytes;
      const uint64_t blockEnd = pos + uint64_t(h.length);
      if (h.type == 14 && previousType_ != 14) st_.eventCursor = 0;
      f_.Seek(payloadStart);
      uint32_t counted = 1;
      const Handled r = Handle(h, payloadStart, blockEnd, &counted);
      if (r == Handled::Bad) {
        // Its counts do not fit its length: treat the header as implausible and search on.
        previousType_ = savedPrevious;
        lastAccepted_ = savedLast;
        ok = false;
        continue;
      }
      // counted stays 1 unless TimeHistory or Intervals sets it to its number of items. The total
      // goes out with TRN_PARSE_DONE.
      if (h.type != 5) st_.blockCounter += counted;
      if (r == Handled::Read) notify_.Send(TRN_PARSE_PROGRESS, static_cast<intptr_t>(blockEnd));
      pos = blockEnd;
      if (pos <= payloadStart) stopped = true;
      break;
    }
  }
  if (!stopped && pos == end_) return 1;
  // The walk ended early. Among recordings the cause can be a wrong length word, which
  // RepairRecordIndex can mend, so this is flagged and not reported as a failure.
  if (previousType_ == 9 || previousType_ == 11) {
    rec_.SetRepairFlag(1);
    return 1;
  }
  return 0;
}

// The result has size bytes whatever the file holds, so callers may index fixed offsets. The read
// stops at the smallest of n, size and the bytes left in the block; the rest stays 0.
std::vector<uint8_t> Walk::ReadUpTo(uint64_t pos, size_t size, size_t n, uint64_t blockEnd) {
  std::vector<uint8_t> b(size, 0);
  if (pos >= blockEnd) return b;
  const size_t take = static_cast<size_t>(std::min<uint64_t>({uint64_t(n), uint64_t(size), blockEnd - pos}));
  f_.Seek(pos);
  f_.Read(b.data(), take);
  return b;
}

Handled Walk::Handle(const BlockHeader& h, uint64_t p, uint64_t e, uint32_t* counted) {
  const uint64_t payload = e - p;
  switch (h.type) {
    case 0: {
      if (h.version < 5) return Handled::Skipped;
      std::vector<uint8_t> b = ReadUpTo(p, 3784, 3784, e);
      const int32_t highest = GetI32(&b[2328]);
      // The payload test is needed because a short block leaves this word at 0, which would cut
      // the accepted types down to type 0.
      if (payload >= 2332 && highest >= 0) st_.highestBlockType = highest;
      return Handled::Read;
    }
    case 1: return Preferences(h, p, e);
    case 2: return Settings(h, p, e);
    case 3: return Fixed(FixedBlock::Calibration, h, p, e);
    case 4: return Results(h, p, e);
    case 6: {
      std::vector<uint8_t> b = ReadUpTo(p, 64, 64, e);
      rec_.OnDoseLevels(PowerToLevel(GetF32(&b[0])), PowerToLevel(GetF32(&b[32])));
      return Handled::Read;
    }
    case 7: {
      std::vector<uint8_t> b = ReadUpTo(p, 8000, 8000, e);
      std::vector<int32_t> bins(2002, 0);
      // Entry 0 stays 0 because word 0 of the block is passed on its own; entries 2000 and 2001
      // have no word in the block and stay 0 too.
      for (size_t i = 1; i <= 1999; ++i) bins[i] = GetI32(&b[4 * i]);
      rec_.OnLnHistogram(GetU32(&b[0]), bins);
      return Handled::Read;
    }
    case 8: return LogEntries(p, e);
    case 9: return Voice(h, p, e);
    case 11: return Sound(h, p, e);
    case 13: {
      const int items = (isQ47_ || AtLeast(info_.firmwareVersion, 1.115f)) ? 5 : 3;
      std::vector<uint8_t> b = ReadUpTo(p, size_t(items) * 24, size_t(items) * 24, e);
      int32_t first[5] = {}, second[5] = {};
      for (int i = 0; i < items; ++i) {
        first[i] = GetI32(&b[size_t(i) * 24]);
        second[i] = GetI32(&b[size_t(i) * 24 + 4]);
      }
      rec_.OnValuePairs(first, second, items);
      return Handled::Read;
    }
    case 14: return EventHistory(h, p, e);
    case 15: return TimeHistory(h, p, e, counted);
    case 16: case 25: return Intervals(h, p, e, counted);
    case 17: case 35: return Events(h, p, e);
    case 18: return Fixed(FixedBlock::FurtherWords, h, p, e);
    case 20: return Fixed(FixedBlock::Overall, h, p, e);
    case 21: return Fixed(FixedBlock::Position, h, p, e);
    case 22: return BandBlocks(p, e);
    case 23: return Fixed(FixedBlock::MeasurementInfo, h, p, e);
    case 24: return h.version >= 3 ? Fixed(FixedBlock::Block140, h, p, e) : Handled::Skipped;
    case 26: return Fixed(FixedBlock::CalHistory, h, p, e);
    case 27: return Fixed(FixedBlock::CalHistoryMore, h, p, e);
    case 29: return Fixed(FixedBlock::TwelveWordsFirst, h, p, e);
    case 30: return Fixed(FixedBlock::TwelveWordsLast, h, p, e);
    case 34: return Fixed(FixedBlock::RoomSetup, h, p, e);
    case 36: return Fixed(FixedBlock::RoomDecays, h, p, e);
    case 37: case 38: return Fft(h, p, e);
    default: return Handled::Skipped;  // 5, 10, 12, 19, 28, 31-33 and announced types above 38
  }
}

// The sink receives exactly FixedBlockSize(kind) bytes: a shorter block is filled up with zeros, a
// longer one is cut.
Handled Walk::Fixed(FixedBlock kind, const BlockHeader& h, uint64_t p, uint64_t e) {
  const size_t size = FixedBlockSize(kind);
  std::vector<uint8_t> b = ReadUpTo(p, size, size, e);
  rec_.OnFixedBlock(kind, b.data(), b.size(), h.version);
  return Handled::Read;
}

Handled Walk::Preferences(const BlockHeader& h, uint64_t p, uint64_t e) {
  const size_t layout = PreferencesLayoutSize(h.version);
  std::vector<uint8_t> old = ReadUpTo(p, layout, layout, e);  // longer payloads: the rest is skipped
  PreferencesBlock block;
  UpgradePreferences(old.data(), h.version, &block);
  rec_.OnPreferences(block, h.version);
  return Handled::Read;
}

Handled Walk::Settings(const BlockHeader& h, uint64_t p, uint64_t e) {
  const uint64_t payload = e - p;
  const size_t layout = SettingsLayoutSize(h.version);
  // The last 16 bytes are held back from the settings whether or not the firmware is new enough
  // for them to be read as text. A payload of 200 bytes thus gives at most 184 to the settings.
  const uint64_t settingsBytes = payload >= 16 ? payload - 16 : 0;
  std::vector<uint8_t> old = ReadUpTo(p, layout, size_t(std::min<uint64_t>(settingsBytes, layout)), e);
  SettingsBlock block;
  UpgradeSettings(old.data(), h.version, &block);
  char text[16] = {};
  const char* textPtr = nullptr;
  if (payload >= 16 && Above(info_.firmwareVersion, 1.059f)) {
    f_.Seek(e - 16);
    if (f_.Read(text, 16) == 16) {
      text[15] = 0;
      textPtr = text;
    }
  }
  rec_.OnSettings(block, h.version, textPtr);
  return Handled::Read;
}

Handled Walk::Results(const BlockHeader& h, uint64_t p, uint64_t e) {
  const uint64_t payload = e - p;
  const size_t layout = h.version == 1 ? kResultsV1Size : kResultsSize;
  // The last word of the payload belongs to the extra level, so it is kept out of the results even
  // when no extra level is read.
  const uint64_t resultBytes = payload >= 4 ? payload - 4 : 0;
  std::vector<uint8_t> old = ReadUpTo(p, layout, size_t(std::min<uint64_t>(resultBytes, layout)), e);
  ResultsBlock block{};
  if (h.version == 1) UpgradeResults1To2(old.data(), block.data());
  else std::memcpy(block.data(), old.data(), kResultsSize);
  float extra = kMissingLevel;
  const bool hasExtra = isQ47_ ? AtLeast(info_.firmwareVersion, 0.913f) : AtLeast(info_.firmwareVersion, 1.115f);
  if (hasExtra && payload >= 4) {
    uint8_t w[4];
    f_.Seek(e - 4);
    if (f_.Read(w, 4) == 4) extra = PowerToLevel(GetF32(w));
  }
  rec_.OnOverallResults(block, h.version, extra);
  return Handled::Read;
}

Handled Walk::LogEntries(uint64_t p, uint64_t e) {
  // Items of 12 bytes; later block versions keep the same item.
  const uint64_t items = (e - p) / 12;
  uint8_t b[12];
  f_.Seek(p);
  for (uint64_t i = 0; i < items; ++i) {
    if (!ReadExact(b, 12, e)) break;
    LogEntryItem it;
    it.time = GetU32(b);
    const uint16_t kindWord = GetU16(b + 4);
    it.kind = uint8_t(kindWord & 0xFF);
    it.flags = uint8_t(kindWord >> 8);
    it.value16 = GetU16(b + 6);
    it.value32 = GetU32(b + 8);
    if (it.kind == 16) it.runningNumber = ++runningNumber16_;
    if (it.kind == 32) it.runningNumber = ++runningNumber32_;
    if (it.kind == 129) it.value32 &= 0xFFFF;
    rec_.OnLogEntry(it);
  }
  return Handled::Read;
}

// Records where the samples lie instead of reading them. A count of 1000 needs 2000 bytes beside
// the leading word, so the payload must have at least 2002. The samples are located from the
// block's end, so bytes between the word and the samples are passed over.
Handled Walk::Voice(const BlockHeader& h, uint64_t p, uint64_t e) {
  const uint64_t payload = e - p;
  const uint64_t sampleBytes = 2ull * uint64_t(h.count);
  if (payload < 2 || sampleBytes > payload - 2) return Handled::Bad;
  uint8_t w[2];
  if (!ReadExact(w, 2, e)) return Handled::Bad;
  RecordingItem r;
  r.kind = 9;
  r.audioWord = GetU16(w);
  r.sampleCount = uint64_t(h.count);
  r.samplesPosition = e - sampleBytes;
  r.blockIndex = uint32_t(h.index);
  rec_.OnRecording(r);
  return Handled::Read;
}

Handled Walk::Sound(const BlockHeader& h, uint64_t p, uint64_t e) {
  uint8_t b[20];
  if (!ReadExact(b, 20, e)) return Handled::Bad;
  RecordingItem r;
  r.kind = 11;
  for (int i = 0; i < 5; ++i) r.words[i] = GetU32(b + 4 * i);
  if (r.words[0] >= kMaxSoundSampleCount || r.words[1] >= kMaxSoundSampleCount) return Handled::Bad;
  r.sampleCount = uint64_t(r.words[0]) + r.words[1];
  const uint64_t sampleBytes = 2 * r.sampleCount;
  // The subtraction cannot wrap, because ReadExact has already shown that the payload holds these
  // 20 bytes.
  if (sampleBytes > (e - p) - 20) return Handled::Bad;
  r.samplesPosition = e - sampleBytes;
  r.blockIndex = uint32_t(h.index);
  rec_.OnRecording(r);
  return Handled::Read;
}

// Finds the event this block belongs to by position: the event's offset must equal the total
// length, headers included, of the type-14 blocks before it. After blocks of 500 and 300 bytes the
// third one belongs to the event with offset 800. A block without a match still adds to the total,
// since later offsets include it.
Handled Walk::EventHistory(const BlockHeader& h, uint64_t p, uint64_t e) {
  const uint64_t before = historyBytesBefore_;
  historyBytesBefore_ += uint64_t(h.length);
  const size_t events = rec_.EventCount();
  size_t match = events;
  for (size_t i = st_.eventCursor; i < events; ++i) {
    int64_t offset = -1;
    uint32_t samples = 0;
    if (rec_.EventHistory(i, &offset, &samples) && offset >= 0 && uint64_t(offset) == before) {
      match = i;
      break;
    }
  }
  if (match == events) return Handled::Skipped;
  st_.eventCursor = uint32_t(match + 1);
  int64_t offset;
  uint32_t samples = 0;
  rec_.EventHistory(match, &offset, &samples);
  const int bands = BandsForMode(rec_.Control().spectrumMode);
  // Each sample is one value plus the bands: 13 floats or 52 bytes in mode 1, 37 floats or 148
  // bytes in modes other than 0 and 1.
  const uint64_t perSample = 4ull * uint64_t(1 + bands);
  const uint64_t fit = (e - p) / perSample;  // never more samples than the block holds
  const uint32_t n = uint32_t(std::min<uint64_t>(samples, fit));
  std::vector<float> levels(size_t(n) * size_t(1 + bands));
  std::vector<uint8_t> raw(levels.size() * 4);
  f_.Seek(p);
  if (!raw.empty() && f_.Read(raw.data(), raw.size()) != raw.size()) return Handled::Read;
  for (size_t i = 0; i < levels.size(); ++i) levels[i] = PowerToLevel(GetF32(&raw[4 * i]));
  rec_.OnEventHistory(match, bands, n, levels);
  return Handled::Read;
}

// Passes on where the items lie and how large they are, without reading them. The last word of an
// item's head is already its first value, hence the minus 4: version 2 with 3 values gives 16 + 12
// - 4 = 24 bytes, so a payload of 100 bytes holds 4 items.
Handled Walk::TimeHistory(const BlockHeader& h, uint64_t p, uint64_t e, uint32_t* counted) {
  const RecordControl c = rec_.Control();
  const uint32_t values = SelectedValueCount(c.masks);
  if (values == 0) return Handled::Skipped;
  TimeHistoryStretch s;
  s.headSize = h.version == 1 ? 12 : 16;
  s.itemSize = s.headSize + 4 * values - 4;
  s.itemCount = uint32_t(std::min<uint64_t>((e - p) / s.itemSize, 0xFFFFFFFFu));
  s.blockVersion = h.version;
  s.firstItemPosition = p;
  s.valuesPerItem = values;
  rec_.OnTimeHistory(s);
  *counted = s.itemCount;
  return Handled::Read;
}

// Reads items whose parts depend on block type, version, flags and firmware, in the order in which
// they are stored. An item reaches the sink once all its parts were read; the first part that
// cannot be read inside the block stops the loop, and that item is dropped.
Handled Walk::Intervals(const BlockHeader& h, uint64_t p, uint64_t e, uint32_t* counted) {
  const RecordControl c = rec_.Control();
  const uint64_t payload = e - p;
  const float fw = info_.firmwareVersion;
  const bool type25 = h.type == 25;
  const int mode = c.spectrumMode;
  const bool sampleBlocks = c.settingsWord14 != 0 && Above(fw, 0.921f);
  uint64_t items = uint64_t(h.count);
  uint64_t k = 0;
  f_.Seek(p);
  *counted = 0;
  auto readVec = [&](std::vector<uint8_t>& v, size_t n) {
    v.assign(n, 0);
    return ReadExact(v.data(), n, e);
  };
  for (; k < items; ++k) {
    const uint64_t itemStart = f_.Position();
    IntervalItem it;
    it.blockType = h.type;
    it.blockVersion = h.version;
    if (!type25) {
      if (!readVec(it.record, 4224)) break;
    } else {
      // Mode 1 gives 92 + 192 = 284 bytes, mode 2 gives 668 and mode 3 gives 860.
      size_t headBytes = 92;
      if (mode == 1 || mode == 3) headBytes += 192;
      if (mode == 2 || mode == 3) headBytes += 576;
      if (!readVec(it.head, headBytes)) break;
    }
    if (!readVec(it.groups, 120 + 16 + 24 + 24 + 480)) break;
    // Type 25 has two words in any version; type 16 has none in version 1, one in version 2 and
    // two from version 3.
    const int words = (type25 || h.version >= 3) ? 2 : (h.version >= 2 ? 1 : 0);
    bool ok = true;
    for (int w = 0; w < words && ok; ++w) {
      uint8_t b[4];
      ok = ReadExact(b, 4, e);
      if (ok) it.words.push_back(GetU32(b));
    }
    if (!ok) break;
    // These 236 bytes are not used, but they have to be passed, or the later parts of the item
    // would be read from the wrong place.
    if ((c.flagWord & 0x400) && fw < 0.911f - kVersionSlack && !SkipWithin(236, e)) break;
    if (sampleBlocks) {
      std::vector<uint8_t> raw;
      if (!readVec(raw, 8000)) break;
      it.sampleBlock.resize(2000);
      for (size_t i = 0; i < 2000; ++i) it.sampleBlock[i] = GetI32(&raw[4 * i]);
    }
    if ((c.flagWord & 0x200) && !readVec(it.flagBlock, h.version < 5 ? 128 : 140)) break;
    if (c.bandBlockFlag) {
      const int bands = BandsForMode(mode);
      std::vector<uint8_t> raw;
      if (!readVec(raw, size_t(bands) * 24)) break;
      it.bandValues.resize(size_t(bands) * 6);
      for (size_t i = 0; i < it.bandValues.size(); ++i) it.bandValues[i] = GetF32(&raw[4 * i]);
      // The item has room for 36 bands, 864 bytes, whatever the mode. In mode 1 the 12 bands in
      // use take 288 bytes and 576 are skipped.
      if (!SkipWithin(uint64_t(36 - bands) * 24, e)) break;
      if (sampleBlocks && !SkipWithin(288000, e)) break;
    }
    if ((c.flagWord & 0x800) && c.preferenceValue5 != 0 && !readVec(it.positionExtra, 32)) break;
    if (h.version >= 6 && !readVec(it.tail, 24)) break;
    rec_.OnInterval(it);
    ++*counted;
    if (k % 10 == 0) notify_.Send(TRN_PARSE_PROGRESS, static_cast<intptr_t>(f_.Position()));
    // From here on the number of items follows from the size of the first one and not from the
    // header's count: a payload of 50000 bytes with a first item of 4224 + 664 = 4888 gives 10.
    if (k == 0) items = payload / (f_.Position() - itemStart);
  }
  return Handled::Read;
}

Handled Walk::Events(const BlockHeader& h, uint64_t p, uint64_t e) {
  const RecordControl c = rec_.Control();
  const size_t headBytes = h.version == 1 ? 44 : h.version == 2 ? 52 : 56;
  size_t room = 0, oct = 0, third = 0;
  if (info_.modelVariant == 1) {
    room = 2164;
  } else {
    if ((c.flagWord & 2) && (c.spectrumMode == 1 || c.spectrumMode == 3)) oct = 96;
    if ((c.flagWord & 1) && (c.spectrumMode == 2 || c.spectrumMode == 3)) third = 288;
  }
  // Version 3 with both flag bits set in mode 3 gives 56 + 96 + 288 = 440 bytes when the model
  // variant is not 1. The division below counts whole items; a remainder at the block's end is
  // ignored.
  const uint64_t itemSize = headBytes + room + oct + third;
  const uint64_t items = (e - p) / itemSize;
  f_.Seek(p);
  for (uint64_t k = 0; k < items; ++k) {
    EventItem it;
    it.blockType = h.type;
    it.blockVersion = h.version;
    it.head.resize(headBytes);
    it.roomAcoustics.resize(room);
    it.octaves.resize(oct);
    it.thirdOctaves.resize(third);
    if (!ReadExact(it.head.data(), headBytes, e)) break;
    // The size test comes first because ReadExact answers false for 0 bytes, which would end the
    // loop at an item without this part.
    if (room && !ReadExact(it.roomAcoustics.data(), room, e)) break;
    if (oct && !ReadExact(it.octaves.data(), oct, e)) break;
    if (third && !ReadExact(it.thirdOctaves.data(), third, e)) break;
    rec_.OnEvent(it);
  }
  return Handled::Read;
}

Handled Walk::BandBlocks(uint64_t p, uint64_t e) {
  const RecordControl c = rec_.Control();
  if (!c.bandBlockFlag) return Handled::Skipped;
  const int count = BandsForMode(c.spectrumMode);
  rec_.OnBandBlockCount(count);
  std::vector<uint8_t> raw(8000);
  std::vector<int32_t> values(2000);
  f_.Seek(p);
  for (int k = 0; k < count; ++k) {
    if (!ReadExact(raw.data(), raw.size(), e)) break;
    for (size_t i = 0; i < 2000; ++i) values[i] = GetI32(&raw[4 * i]);
    rec_.OnBandBlock(k, values);
  }
  return Handled::Read;
}

// The 40-byte header is followed by two arrays of lineCount floats each. Both are read from
// wherever the last read stopped, so nothing may move the file position between ReadUpTo and the
// loop.
Handled Walk::Fft(const BlockHeader& h, uint64_t p, uint64_t e) {
  FftItem it;
  it.append = h.type == 38;
  std::vector<uint8_t> head = ReadUpTo(p, 40, 40, e);
  std::memcpy(it.header.data(), head.data(), 40);
  it.lineCount = GetU32(&it.header[36]);
  // The limit keeps a damaged count from asking for a huge buffer. Outside it the header still
  // goes to the sink, with both arrays empty.
  if (it.lineCount >= 1 && it.lineCount <= kMaxFftLines) {
    std::vector<uint8_t> raw(size_t(it.lineCount) * 4);
    for (std::vector<float>* arr : {&it.first, &it.second}) {
      arr->assign(it.lineCount, 0.f);
      // Cleared for each array, so that a block that ends early gives zeros and not lines left
      // over from the first array.
      std::fill(raw.begin(), raw.end(), 0);
      if (f_.Position() <= e) {
        const size_t take = size_t(std::min<uint64_t>(raw.size(), e - f_.Position()));
        f_.Read(raw.data(), take);
      }
      for (size_t i = 0; i < it.lineCount; ++i) (*arr)[i] = GetF32(&raw[4 * i]);
    }
  }
  rec_.OnFft(it);
  return Handled::Read;
}

}  // namespace

// Mode 0 has no bands and mode 1 has 12; any other value counts as 36, so mode 3 gives 36 and not
// 48.
int BandsForMode(int32_t mode) { return mode == 1 ? 12 : mode != 0 ? 36 : 0; }

size_t FixedBlockSize(FixedBlock b) {
  switch (b) {
    case FixedBlock::Calibration: return 440;
    case FixedBlock::FurtherWords: return 16;
    case FixedBlock::Overall: return 236;
    case FixedBlock::Position: return 32;
    case FixedBlock::MeasurementInfo: return 428;
    case FixedBlock::Block140: return 140;
    case FixedBlock::CalHistory: return 8800;
    case FixedBlock::CalHistoryMore: return 1804;
    case FixedBlock::TwelveWordsFirst: return 24;
    case FixedBlock::TwelveWordsLast: return 24;
    case FixedBlock::RoomSetup: return 1704;
    case FixedBlock::RoomDecays: return 288000;
  }
  return 0;
}

// Parses from the file's current position, so the caller must seek to the stored file first. The
// counters in state belong to the caller and are not reset here. TRN_PARSE_DONE closes the call
// even after an I/O failure, while TRN_PARSE_BEGIN is sent just when there is something to parse.
int ParseBinaryRecord(ParserState& state, CBinaryFile& file, uint64_t length, RecordSink* record,
                      const NotifyTarget& notify) {
  if (!record || length < 1) {
    notify.Send(TRN_PARSE_DONE, 0);
    return 0;
  }
  notify.Send(TRN_PARSE_BEGIN, static_cast<intptr_t>(length));
  const uint64_t start = file.Position();
  // A stored file that claims more bytes than the data file holds ends at the file's end.
  const uint64_t available = file.Length() > start ? file.Length() - start : 0;
  const uint64_t end = start + std::min(length, available);
  int result = 0;
  try {
    Walk walk(state, file, end, *record, notify);
    const int r = walk.Run(start);
    result = r > 0 ? 1 : 0;
  } catch (const std::exception&) {
    result = 0;  // an I/O failure of the data file ends the parse as a failure
  }
  notify.Send(TRN_PARSE_DONE, static_cast<intptr_t>(state.blockCounter));
  return result;
}

// A text with one point or none is read as a plain number, so 1.059 stays 1.059. With two points
// the parts are weighted 1, 1/10 and 1/100, so 1.1.5 gives 1.15; a fourth part is ignored. A part
// without a leading number counts as 0.
float ParseVersionString(std::string_view text) {
  auto number = [](std::string_view s) {
    double v = 0;
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    std::from_chars(s.data() + i, s.data() + s.size(), v);
    return v;
  };
  const size_t first = text.find('.');
  const size_t second = first == std::string_view::npos ? first : text.find('.', first + 1);
  if (second == std::string_view::npos) return float(number(text));
  const size_t third = text.find('.', second + 1);
  const double a = number(text.substr(0, first));
  const double b = number(text.substr(first + 1, second - first - 1));
  const double c = number(text.substr(second + 1, third == std::string_view::npos ? std::string_view::npos : third - second - 1));
  return float(a + b / 10.0 + c / 100.0);
}

// The same code means different things for the two model groups: 1 is KLPQ47 for a model with Q47
// in its name and KLPVyx1 for others. Codes outside the table in use give Other.
CString PreampTypeName(const CString& model, int32_t code) {
  static const char* const kVyx[] = {"Direct", "KLPVyx1", "KLPVyx1L", "KLPVyx2", "KLPVyx2L", "KLPVyx2B"};
  static const char* const kQ47[] = {"Direct",  "KLPQ47",   "IEPE",    "Other",    "918C40",   "KLP5500",
                                     "KLPVyx1", "KLPVyx1L", "KLPVyx2", "KLPVyx2L", "KLPVyx2B", "KLP5503"};
  const bool q47 = model.find(u"Q47") != CString::npos;
  const char* name = "Other";
  if (q47 && code >= 0 && code < 12) name = kQ47[code];
  if (!q47 && code >= 0 && code < 6) name = kVyx[code];
  return platform::FromUtf8(name);
}

namespace {

// Set bits of a word: the processor's own instruction where it has one, the portable count
// elsewhere; both give the same answer.
[[gnu::target("popcnt")]] int PopCountInstruction(uint32_t v) { return __builtin_popcount(v); }
int PopCountPortable(uint32_t v) { return std::popcount(v); }

// The choice is made once, at the first call, because PopCountInstruction must not run on a
// processor without that instruction.
int PopCount(uint32_t v) {
  static const auto count = __builtin_cpu_supports("popcnt") ? PopCountInstruction : PopCountPortable;
  return count(v);
}

// The values a selected channel yields: channels 56-59 an octave spectrum, 60-63 a
// third-octave spectrum, every other one a single value.
uint32_t ValuesOfChannel(int ch) { return (ch >= 56 && ch <= 59) ? 12 : (ch >= 60 && ch <= 63) ? 36 : 1; }

// Splits the selected values into sections and lists the stretches that hold energies. Values lie
// in channel order, lowest bit first, and at counts them. Adjacent energy channels merge into one
// run: channels 0, 1 and 2 selected, with 0 and 1 as energies, give the single run (0, 2).
void MakeLayout(const uint32_t masks[3], const uint32_t energyMasks[3], TimeHistoryLayout& layout) {
  layout.known = true;
  std::copy_n(masks, 3, layout.masks);
  std::copy_n(energyMasks, 3, layout.energyMasks);
  layout.values = SelectedValueCount(masks);
  layout.singlesBefore = uint32_t(PopCount(masks[0]) + PopCount(masks[1] & 0x00FFFFFFu));
  layout.octaveValues = 12 * uint32_t(PopCount(masks[1] & 0x0F000000u));
  layout.thirdValues = 36 * uint32_t(PopCount(masks[1] & 0xF0000000u));
  layout.singlesAfter = uint32_t(PopCount(masks[2]));
  layout.energyRuns.clear();
  uint32_t at = 0;
  for (int w = 0; w < 3; ++w) {
    for (uint32_t m = masks[w]; m != 0; m &= m - 1) {
      const int b = std::countr_zero(m);
      const uint32_t n = ValuesOfChannel(32 * w + b);
      if ((energyMasks[w] >> b) & 1u) {
        if (!layout.energyRuns.empty() && layout.energyRuns.back().first + layout.energyRuns.back().second == at)
          layout.energyRuns.back().second += n;
        else
          layout.energyRuns.emplace_back(at, n);
      }
      at += n;
    }
  }
}

}  // namespace

// With masks 1, 0x01000000 and 0 there are two set bits; one is an octave channel, so the result
// is 1 + 12 = 13.
uint32_t SelectedValueCount(const uint32_t masks[3]) {
  uint32_t total = 0;
  for (int w = 0; w < 3; ++w) total += uint32_t(PopCount(masks[w]));
  const uint32_t octaves = uint32_t(PopCount(masks[1] & 0x0F000000u));
  const uint32_t thirds = uint32_t(PopCount(masks[1] & 0xF0000000u));
  return (total - octaves - thirds) + 12 * octaves + 36 * thirds;
}

namespace {

// Bytes of an item's head: three words in the first block version, at least four after it.
uint32_t ItemHeadBytes(int32_t blockVersion, uint32_t headSize) {
  return blockVersion < 2 ? 12 : std::max<uint32_t>(headSize, 16);
}

// Bytes after the head: the head's last word is the first value.
uint64_t ItemRestBytes(uint32_t values) { return values ? 4ull * values - 4 : 0; }

}  // namespace

// Version 1 with 3 selected single values gives 12 + 8 = 20 bytes, because the first value lies
// inside the head.
uint64_t BulkItemBytes(int32_t blockVersion, uint32_t headSize, const uint32_t masks[3]) {
  return ItemHeadBytes(blockVersion, headSize) + ItemRestBytes(SelectedValueCount(masks));
}

namespace {

// One item's head and values from its bytes: the head's first words (at most four are kept),
// the head's last kept word as the first value, the other values after the whole head.
void TakeItem(const uint8_t* p, uint32_t head, uint32_t kept, uint32_t values, int32_t* heads, float* out) {
  // Head slots that the item lacks become 0: version 1 fills three of the four, and its third word
  // is at the same time the first value.
  for (uint32_t i = 0; i < 4; ++i) heads[i] = i < kept / 4 ? GetI32(p + 4 * i) : 0;
  if (values == 0) return;
  if (!ItemHasValues(heads)) {
    std::memset(out, 0, 4 * size_t(values));
    return;
  }
  // When no head bytes were cut off, the first value and the others are adjacent and one copy
  // suffices. With a head of 24 bytes the first value is at byte 12 and the others start at byte
  // 24.
  if (head == kept) {
    std::memcpy(out, p + kept - 4, 4 * size_t(values));
  } else {
    std::memcpy(out, p + kept - 4, 4);
    std::memcpy(out + 1, p + head, 4 * size_t(values - 1));
  }
}

}  // namespace

// Reads up to count items from the current position and returns how many were complete. The same
// items object can be passed in again: its layout is rebuilt when the masks differ, and its
// buffers are resized. A failed read ends the loop, and items->count then says how many entries
// are valid.
uint32_t ReadBulkItems(CBinaryFile& file, int32_t blockVersion, uint32_t headSize, const uint32_t masks[3],
                       const uint32_t energyMasks[3], uint32_t count, TimeHistoryItems* items) {
  if (!items) return 0;
  TimeHistoryLayout& layout = items->layout;
  if (!layout.known || !std::equal(masks, masks + 3, layout.masks) ||
      !std::equal(energyMasks, energyMasks + 3, layout.energyMasks))
    MakeLayout(masks, energyMasks, layout);
  const uint32_t values = layout.values;
  const uint32_t head = ItemHeadBytes(blockVersion, headSize);
  const uint32_t kept = std::min<uint32_t>(head, 16);
  const uint64_t restBytes = ItemRestBytes(values);
  const uint64_t itemBytes = head + restBytes;
  items->heads.resize(4 * size_t(count));
  items->values.resize(size_t(values) * count);
  // Whole runs of items straight from the read window; an item the window cannot give (the
  // file's end, a mended word, an item larger than the window) is read on its own.
  const uint32_t perView = uint32_t(std::max<uint64_t>(1, CBinaryFile::kMaxView / itemBytes));
  uint32_t k = 0;
  while (k < count) {
    // With items of 24 bytes, 32768 / 24 gives 1365 items per view. View leaves the position alone
    // when it refuses, so the single read below starts at the same item.
    const uint32_t run = std::min(count - k, perView);
    if (const uint8_t* p = file.View(size_t(run * itemBytes))) {
      for (uint32_t i = 0; i < run; ++i, ++k, p += itemBytes)
        TakeItem(p, head, kept, values, items->heads.data() + 4 * size_t(k), items->values.data() + size_t(values) * k);
      continue;
    }
    uint8_t h[16] = {};
    if (file.Read(h, kept) != kept) break;
    if (head > kept) file.Seek(file.Position() + (head - kept));
    int32_t* heads = items->heads.data() + 4 * size_t(k);
    float* out = items->values.data() + size_t(values) * k;
    TakeItem(h, kept, kept, std::min<uint32_t>(values, 1), heads, out);
    if (values > 1) {
      if (!ItemHasValues(heads)) {
        std::memset(out, 0, 4 * size_t(values));
        // The position must pass the unread values, or the next item would start in the middle of
        // this one.
        file.Seek(file.Position() + restBytes);
      } else if (file.Read(out + 1, size_t(restBytes)) != restBytes) {
        break;
      }
    }
    ++k;
  }
  items->count = k;
  // Energy channels become levels, the others stay as stored: one pass over the whole run when
  // every value is a level, else run by run.
  float* all = items->values.data();
  if (layout.energyRuns.size() == 1 && layout.energyRuns[0] == std::pair<uint32_t, uint32_t>(0, values)) {
    PowersToLevels(all, all, size_t(values) * k);
  } else {
    for (uint32_t i = 0; i < k; ++i)
      if (items->HasValues(i))
        for (const auto& [from, n] : layout.energyRuns) PowersToLevels(all + size_t(values) * i + from, all + size_t(values) * i + from, n);
  }
  return k;
}

// The run inside item keeps its layout between calls, so reading item after item with the same
// masks does not rebuild it. An item without values succeeds with an empty vector.
bool ReadBulkItem(CBinaryFile& file, int32_t blockVersion, uint32_t headSize, const uint32_t masks[3],
                  const uint32_t energyMasks[3], TimeHistoryItem* item) {
  if (!item || ReadBulkItems(file, blockVersion, headSize, masks, energyMasks, 1, &item->run) != 1) return false;
  std::copy_n(item->run.Head(0), 4, item->head);
  if (item->run.HasValues(0))
    item->values.assign(item->run.Values(0), item->run.Values(0) + item->run.layout.values);
  else
    item->values.clear();
  return true;
}

}  // namespace norv
