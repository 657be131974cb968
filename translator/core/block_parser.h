// The block parser: one instrument data file (an information header, then a run of typed
// 20-byte-headed blocks) read into one measurement record.
//
// The parser does not know the record's classes: it hands every block it has read and checked
// to a RecordSink, and asks the sink for the few record values that steer the reading of later
// blocks (flag word, spectrum mode, channel masks, ...). The adapter onto the record model
// implements the sink; tests and fuzzing use small sinks of their own.
//
// Tolerance: a block header that cannot be trusted is stepped over by a byte-wise search for
// the next plausible header. Hostile input: every count and length is checked against the
// block and the stored file before anything is read or sized by it; nothing is read past the
// stored file's end (a neighbouring measurement in the container is never read into this one).
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/text.h"
#include "translator/core/binary_file.h"
#include "translator/core/layout_upgrade.h"
#include "translator/core/notify.h"

namespace norv {

constexpr int32_t kDefaultHighestBlockType = 38;
constexpr uint32_t kInfoHeaderKeptBytes = 196;
constexpr uint32_t kMaxSoundSampleCount = 0x7FFDF000u;
constexpr uint32_t kMaxFftLines = 6401;

// One parse: made fresh by the caller for each stored file.
struct ParserState {
  uint32_t blockCounter = 0;
  int32_t highestBlockType = kDefaultHighestBlockType;
  uint32_t eventCursor = 0;
};

// Record values that steer the parse of later blocks; the sink answers them from the record
// as the blocks read so far have filled it.
struct RecordControl {
  int32_t flagWord = 0;        // settings word 1
  int32_t spectrumMode = 0;    // settings word 8: 1 octaves, 2 third octaves, 3 both
  int32_t settingsWord14 = 0;  // nonzero: intervals carry sample blocks
  int32_t bandBlockFlag = 0;
  int32_t preferenceValue5 = 0;  // the fifth of the seven preference values
  uint32_t masks[3] = {0, 0, 0};  // time-history channel-selection masks
};

// The band-set rule: spectrum mode 1 gives 12 bands, any other nonzero mode 36, 0 none.
int BandsForMode(int32_t mode);

struct InfoHeaderValues {
  int32_t headerLength = 0;
  uint32_t modelTag = 0;
  int modelVariant = 0;  // 2 for Q47F, 1 for Q47R, 0 otherwise
  std::string serialText;  // instrument bytes, up to 12
  uint32_t serialNumber = 0;  // the leading decimal digits of the serial text
  uint32_t startTime = 0;
  uint32_t stopTime = 0;
  float value32 = 0;
  std::string headerText;    // up to 44 bytes
  std::string modelText;     // up to 11 bytes
  std::string firmwareText;  // up to 13 bytes
  float firmwareVersion = 0;
  uint32_t value104 = 0;
};

struct LogEntryItem {
  uint32_t time = 0;
  uint8_t kind = 0;
  uint8_t flags = 0;
  uint16_t value16 = 0;
  uint32_t value32 = 0;       // kind 129 keeps only its low 16 bits
  uint32_t runningNumber = 0; // kinds 16 and 32 number their own entries from 1; else 0
};

struct RecordingItem {
  int kind = 0;  // 9 voice message, 11 sound recording
  uint32_t words[5] = {0, 0, 0, 0, 0};  // type 11: two sample counts, three parameters (the fifth a float)
  uint16_t audioWord = 0;               // type 9
  uint64_t sampleCount = 0;             // 16-bit samples in the data file
  uint64_t samplesPosition = 0;         // where the samples start in the data file
  uint32_t blockIndex = 0;              // the block header's index word
};

struct TimeHistoryStretch {
  uint32_t itemCount = 0;
  uint32_t headSize = 0;   // 12 for version 1, 16 later
  uint32_t itemSize = 0;
  int32_t blockVersion = 0;
  uint64_t firstItemPosition = 0;
  uint32_t valuesPerItem = 0;
};

// One event item of a type-17/35 block, as stored: the head (44, 52 or 56 bytes by version)
// and its optional extensions.
struct EventItem {
  int32_t blockType = 0;
  int32_t blockVersion = 0;
  std::vector<uint8_t> head;
  std::vector<uint8_t> roomAcoustics;  // 2164 bytes for model variant 1
  std::vector<uint8_t> octaves;        // 96 bytes
  std::vector<uint8_t> thirdOctaves;   // 288 bytes
};

// One interval item of a type-16/25 block, in its stored parts.
struct IntervalItem {
  int32_t blockType = 0;
  int32_t blockVersion = 0;
  std::vector<uint8_t> record;  // type 16: the 4224-byte stored interval record
  std::vector<uint8_t> head;    // type 25: 92-byte head, then 192 and/or 576 spectrum bytes
  std::vector<uint8_t> groups;  // 120 + 16 + 24 + 24 + 480 bytes
  std::vector<uint32_t> words;  // one or two further words by version
  std::vector<int32_t> sampleBlock;  // 2000 values when present
  std::vector<uint8_t> flagBlock;    // 128 or 140 bytes when flag 0x200
  std::vector<float> bandValues;     // bands x 6 values when the band-block flag is set
  std::vector<uint8_t> positionExtra;  // 32 bytes when flag 0x800 and preference value 5
  std::vector<uint8_t> tail;           // 24 bytes from block version 6
};

struct FftItem {
  bool append = false;  // type 38: a further measure
  std::array<uint8_t, 40> header{};
  uint32_t lineCount = 0;
  std::vector<float> first, second;  // empty unless 1..6401 lines
};

// Fixed-size blocks copied as they stand (zero-filled when shorter).
enum class FixedBlock {
  Calibration,       // type 3, 440 bytes
  FurtherWords,      // type 18, 16 bytes
  Overall,           // type 20, 236 bytes
  Position,          // type 21, 32 bytes
  MeasurementInfo,   // type 23, 428 bytes
  Block140,          // type 24, 140 bytes
  CalHistory,        // type 26, 8800 bytes
  CalHistoryMore,    // type 27, 1804 bytes
  TwelveWordsFirst,  // type 29, 24 bytes
  TwelveWordsLast,   // type 30, 24 bytes
  RoomSetup,         // type 34, 1704 bytes
  RoomDecays,        // type 36, up to 288000 bytes
};
size_t FixedBlockSize(FixedBlock b);

class RecordSink {
 public:
  virtual ~RecordSink() = default;
  virtual RecordControl Control() const = 0;

  virtual void OnInfoHeader(const InfoHeaderValues&) {}
  virtual void OnPreferences(const PreferencesBlock&, int32_t /*version*/) {}
  // text: the 16-byte text behind the settings when the firmware is above 1.059, else null.
  virtual void OnSettings(const SettingsBlock&, int32_t /*version*/, const char* /*text16*/) {}
  // extraLevel: the level from the block's last 4 bytes, or -99.94 where the firmware has none.
  virtual void OnOverallResults(const ResultsBlock&, int32_t /*version*/, float /*extraLevel*/) {}
  virtual void OnFixedBlock(FixedBlock, const uint8_t* /*bytes*/, size_t /*size*/, int32_t /*version*/) {}
  virtual void OnDoseLevels(float /*first*/, float /*second*/) {}
  // bins: 2002 counts of 0.1-dB bins (the first 0); base level 0 and the word after it 1.
  virtual void OnLnHistogram(uint32_t /*total*/, const std::vector<int32_t>& /*bins*/) {}
  virtual void OnLogEntry(const LogEntryItem&) {}
  virtual void OnRecording(const RecordingItem&) {}
  // count items of two five-entry arrays.
  virtual void OnValuePairs(const int32_t* /*first*/, const int32_t* /*second*/, int /*count*/) {}
  virtual void OnTimeHistory(const TimeHistoryStretch&) {}
  virtual void OnInterval(const IntervalItem&) {}
  virtual void OnEvent(const EventItem&) {}
  // The events the record holds so far: their time-history offset and sample count.
  virtual size_t EventCount() const { return 0; }
  virtual bool EventHistory(size_t /*index*/, int64_t* /*offset*/, uint32_t* /*samples*/) const { return false; }
  // levels: samples x (1 + bands) levels, each sample's overall level first.
  virtual void OnEventHistory(size_t /*event*/, int /*bands*/, uint32_t /*samples*/, const std::vector<float>& /*levels*/) {}
  // The band-block count (12 or 36) and block k of 2000 values.
  virtual void OnBandBlockCount(int /*count*/) {}
  virtual void OnBandBlock(int /*k*/, const std::vector<int32_t>& /*values*/) {}
  virtual void OnFft(const FftItem&) {}
  virtual void SetRepairFlag(int /*flag*/) {}
};

// Parses the stored file that starts at the data file's position and is `length` bytes long.
// Nonzero when the walk ended cleanly, or ended early in a run of recordings (then the sink's
// repair flag is set to 1); 0 otherwise.
int ParseBinaryRecord(ParserState& state, CBinaryFile& file, uint64_t length, RecordSink* record,
                      const NotifyTarget& notify);

// "a.b.c" -> a + b/10 + c/100; with fewer than two points the text as one decimal number.
// Independent of the process's numeric locale.
float ParseVersionString(std::string_view text);

// The preamplifier name of a type code for a model text.
CString PreampTypeName(const CString& model, int32_t code);

// Number of values per time-history item selected by the three masks.
uint32_t SelectedValueCount(const uint32_t masks[3]);

// Where the levels are among an item's values, worked out once for the masks a run of items
// is read with.
struct TimeHistoryLayout {
  bool known = false;
  uint32_t masks[3] = {};
  uint32_t energyMasks[3] = {};
  uint32_t values = 0;
  std::vector<std::pair<uint32_t, uint32_t>> energyRuns;  // first value, count
  // The values in channel order: single values of channels 0-55, the octave spectra of
  // channels 56-59, the third-octave spectra of 60-63, then single values of 64-95.
  uint32_t singlesBefore = 0, octaveValues = 0, thirdValues = 0, singlesAfter = 0;
};

// Whether an item's channel values are wanted, by its head: an item whose flag word (the head's
// second word, bit 31) is set stands for a measurement-log entry and carries only its head. The
// first word is the item's time, which the instrument counts unsigned: a sample from
// 2038-01-19 03:14:08 on keeps its values.
inline bool ItemHasValues(const int32_t* head) { return head[1] >= 0; }

// A run of time-history items read in one go: per item its head (time, flag value and two
// further words; the head's last word is also the first channel value) and its channel values.
// Channels whose bit is set in energyMasks become levels, the others are copied as stored. An
// item without wanted values (ItemHasValues) carries only its head (HasValues is false and its
// slots in `values` hold nothing of it).
struct TimeHistoryItems {
  TimeHistoryLayout layout;
  uint32_t count = 0;
  std::vector<int32_t> heads;  // four words per item
  std::vector<float> values;   // layout.values per item

  const int32_t* Head(uint32_t k) const { return heads.data() + 4 * size_t(k); }
  bool HasValues(uint32_t k) const { return layout.values != 0 && ItemHasValues(Head(k)); }
  const float* Values(uint32_t k) const { return values.data() + size_t(layout.values) * k; }
};

// Bytes of one item in the file for the block version, head size and masks.
uint64_t BulkItemBytes(int32_t blockVersion, uint32_t headSize, const uint32_t masks[3]);

// Reads up to `count` items from the file's position on into `items` (the file moves past
// them): whole runs of items from the file's bytes in place, all their levels converted
// together. The number read: fewer than count when the file ends or a read fails first.
uint32_t ReadBulkItems(CBinaryFile& file, int32_t blockVersion, uint32_t headSize, const uint32_t masks[3],
                       const uint32_t energyMasks[3], uint32_t count, TimeHistoryItems* items);

// One item read on demand, as ReadBulkItems reads each.
struct TimeHistoryItem {
  int32_t head[4] = {0, 0, 0, 0};
  std::vector<float> values;  // empty for an item that carries only its head
  TimeHistoryItems run;       // kept between reads so that its arrays are reused
};
bool ReadBulkItem(CBinaryFile& file, int32_t blockVersion, uint32_t headSize, const uint32_t masks[3],
                  const uint32_t energyMasks[3], TimeHistoryItem* item);

}  // namespace norv
