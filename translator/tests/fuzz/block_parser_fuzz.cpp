// Fuzz target: the data-file block parser over arbitrary bytes, with record values (flags,
// spectrum mode, channel masks, events) taken from the input's first bytes, followed by the
// on-demand time-history reader, the record-index repair over the same bytes, and one more
// parse into a real record (the values then come from the file's own settings blocks).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "platform/file.h"
#include "records/record/norv_record.h"
#include "translator/core/block_parser.h"
#include "translator/core/record_builder.h"

namespace {

struct FuzzSink : norv::RecordSink {
  norv::RecordControl control;
  std::vector<std::pair<int64_t, uint32_t>> events;
  norv::TimeHistoryStretch stretch;
  bool haveStretch = false;
  norv::RecordControl Control() const override { return control; }
  void OnEvent(const norv::EventItem&) override {
    if (events.size() < 64) events.push_back({int64_t(events.size()) * 72, uint32_t(events.size() * 1000003u)});
  }
  size_t EventCount() const override { return events.size(); }
  bool EventHistory(size_t i, int64_t* offset, uint32_t* samples) const override {
    if (i >= events.size()) return false;
    *offset = events[i].first;
    *samples = events[i].second;
    return true;
  }
  void OnTimeHistory(const norv::TimeHistoryStretch& s) override {
    stretch = s;
    haveStretch = true;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 8) return 0;
  FuzzSink sink;
  sink.control.flagWord = data[0] | (data[1] << 8);
  sink.control.spectrumMode = data[2] & 3;
  sink.control.bandBlockFlag = data[3] & 1;
  sink.control.settingsWord14 = data[3] & 2;
  sink.control.preferenceValue5 = data[3] & 4;
  sink.control.masks[0] = uint32_t(data[4]) * 0x01010101u;
  sink.control.masks[1] = uint32_t(data[5]) << 24 | data[6];
  sink.control.masks[2] = data[7];
  const uint8_t* file = data + 8;
  const size_t n = size - 8;
  norv::CBinaryFile f;
  f.Attach(std::make_unique<platform::SpanFile>(file, n));
  norv::ParserState state;
  norv::ParseBinaryRecord(state, f, n, &sink, {});
  if (sink.haveStretch) {
    f.Seek(sink.stretch.firstItemPosition);
    norv::TimeHistoryItem item;
    for (uint32_t i = 0; i < std::min<uint32_t>(sink.stretch.itemCount, 4); ++i)
      if (!norv::ReadBulkItem(f, sink.stretch.blockVersion, sink.stretch.headSize, sink.control.masks,
                              sink.control.masks, &item))
        break;
    // The same stretch in one run, as the bulk readers take it.
    f.Seek(sink.stretch.firstItemPosition);
    norv::TimeHistoryItems run;
    norv::ReadBulkItems(f, sink.stretch.blockVersion, sink.stretch.headSize, sink.control.masks, sink.control.masks,
                        std::min<uint32_t>(sink.stretch.itemCount, 64), &run);
  }
  f.RepairRecordIndex(0, n, 0);
  norv::ParserState again;
  f.Seek(0);
  norv::ParseBinaryRecord(again, f, n, &sink, {});
  CNorvRecord record;
  norv::RecordBuilder builder(record, f);
  norv::ParserState third;
  f.Seek(0);
  norv::ParseBinaryRecord(third, f, n, &builder, {});
  return 0;
}
