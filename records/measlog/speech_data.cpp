#include "records/measlog/speech_data.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

IMPLEMENT_SERIAL(CSpeechData, CObject, 1)
IMPLEMENT_SERIAL(SPEECHDATA, CObject, VERSIONABLE_SCHEMA | 1)

namespace {

// The description fields that every stored form of a recording shares. The older form has
// itemNumber only from version 2 on.
template <class T>
void ReadDescription(CArchive& ar, T& r, bool withItemNumber) {
  r.sampleCount = ar.ReadI32();
  r.type = ar.ReadI32();
  r.sampleRate = ar.ReadI32();
  r.bitsPerSample = ar.ReadI32();
  r.channels = ar.ReadI32();
  r.byteSize = ar.ReadI32();
  if (withItemNumber) r.itemNumber = ar.ReadI32();
}

// Reads the inline samples whose size the archive gives, after checking that it holds them.
std::vector<uint8_t> ReadInlineSamples(CArchive& ar, int32_t byteSize) {
  const uint32_t n = ar.CheckCount(byteSize, 1, CAudioSideFile::kMaxSize, "recording byte");
  std::vector<uint8_t> bytes(n);
  ar.ReadExact(bytes.data(), n);
  return bytes;
}

// Data bytes plus wrap bytes; -1 (no usable audio) when the two cannot make a size.
int32_t TotalBytes(int32_t dataBytes, int32_t wrapBytes) {
  const int64_t total = static_cast<int64_t>(dataBytes) + wrapBytes;
  return total >= 0 && total <= INT32_MAX ? static_cast<int32_t>(total) : -1;
}

}  // namespace

CSpeechData::CSpeechData(CAudioSideFile& side, int32_t sampleCount_, int32_t type_, int32_t sampleRate_,
                         int32_t dataBytes, const void* samples_, int32_t itemNumber_, int32_t wrapBytes_,
                         float gainLimit_, int32_t bitsPerSample_, int32_t channels_)
    // The same recording as one whose samples are still in a data file, without that file.
    : CSpeechData(sampleCount_, type_, sampleRate_, dataBytes, nullptr, itemNumber_, wrapBytes_, gainLimit_,
                  bitsPerSample_, channels_) {
  SaveSamples(side, samples_, byteSize);
}

CSpeechData::CSpeechData(int32_t sampleCount_, int32_t type_, int32_t sampleRate_, int32_t dataBytes,
                         platform::ByteStream* dataFile, int32_t itemNumber_, int32_t wrapBytes_,
                         float gainLimit_, int32_t bitsPerSample_, int32_t channels_)
    : sampleCount(sampleCount_),
      type(type_),
      sampleRate(sampleRate_),
      bitsPerSample(bitsPerSample_),
      channels(channels_),
      byteSize(TotalBytes(dataBytes, wrapBytes_)),
      itemNumber(itemNumber_),
      inSideFile(0),
      sideFileOffset(0),
      wrapBytes(wrapBytes_),
      gainLimit(gainLimit_) {
  if (dataFile) {
    const uint64_t pos = dataFile->Position();
    sideFileOffset = pos <= static_cast<uint64_t>(INT32_MAX) ? static_cast<int32_t>(pos) : -1;
  }
}

CSpeechData::CSpeechData(const SPEECHDATA& old)
    : sampleCount(old.sampleCount),
      type(old.type),
      sampleRate(old.sampleRate),
      bitsPerSample(old.bitsPerSample),
      channels(old.channels),
      byteSize(old.byteSize),
      itemNumber(old.itemNumber),
      inSideFile(0),
      sideFileOffset(old.sideFileOffset),
      wrapBytes(old.wrapBytes),
      gainLimit(old.gainLimit) {
  if (old.samples) {
    const size_t n = std::min<size_t>(old.samples->size(), static_cast<size_t>(std::max(byteSize, 0)));
    samples.emplace(old.samples->begin(), old.samples->begin() + static_cast<std::ptrdiff_t>(n));
    samples->resize(static_cast<size_t>(std::max(byteSize, 0)), 0);
  }
}

void CSpeechData::Fail(const std::string& why) {
  audioMissing_ = true;
  lastError_ = why;
}

int CSpeechData::SaveSamples(CAudioSideFile& side, const void* data, int32_t length) {
  if (!data || length < 1) return 0;
  try {
    const int64_t offset = side.Append(data, static_cast<size_t>(length));
    sideFileOffset = static_cast<int32_t>(offset);
    inSideFile = 1;
    audioMissing_ = false;
    lastError_.clear();
    return 1;
  } catch (const SideFileError& e) {
    Fail(e.what());
    return 0;
  }
}

bool CSpeechData::LoadRawSamples(const CAudioSideFile& side, bool silence) {
  samples.reset();
  if (byteSize < 0) {
    Fail("the recording's size is damaged");
    samples.emplace();
    return false;
  }
  auto failed = [&](const char* why) {
    if (why) Fail(why);
    if (silence) samples.emplace(static_cast<size_t>(byteSize), 0);
    else samples.emplace();
    return false;
  };
  if (byteSize == 0) {
    samples.emplace();
    return true;
  }
  if (!inSideFile || sideFileOffset < 0) return failed(audioMissing_ ? nullptr : "the recording's audio was never kept");
  // Read only what the side file says it holds: a damaged size never allocates past it.
  if (static_cast<uint64_t>(sideFileOffset) + static_cast<uint64_t>(byteSize) > side.Size())
    return failed("the recording's audio is shorter than its size");
  samples.emplace(static_cast<size_t>(byteSize), 0);
  try {
    side.ReadAt(sideFileOffset, samples->data(), samples->size());
    return true;
  } catch (const SideFileError& e) {
    return failed(e.what());
  }
}

int CSpeechData::LoadSamples(const CAudioSideFile& side) {
  if (!LoadRawSamples(side)) return 0;
  if (type == kTypeNormalised) Normalize(gainLimit > 0.0f ? gainLimit : kLoadedGainLimit);
  return 1;
}

int32_t CSpeechData::UsableSampleCount() const {
  if (!samples || sampleCount <= 0 || byteSize <= 0) return 0;
  const size_t bySize = std::min<size_t>(static_cast<size_t>(byteSize), samples->size()) / 2;
  return static_cast<int32_t>(std::min<size_t>(static_cast<size_t>(sampleCount), bySize));
}

void CSpeechData::Normalize(float limit) {
  if (!samples) return;
  const int32_t n = UsableSampleCount();
  if (n <= 0) return;
  uint8_t* bytes = samples->data();
  auto sampleAt = [bytes](int32_t i) {
    int16_t s;
    std::memcpy(&s, bytes + 2 * static_cast<size_t>(i), 2);
    return s;
  };
  // The first 1 % (the instrument's start-up click) does not take part in the peak search.
  const auto start = static_cast<int32_t>(static_cast<double>(n) * 0.01);
  int32_t peak = -9999;
  for (int32_t i = start; i < n; ++i) peak = std::max(peak, std::abs(static_cast<int32_t>(sampleAt(i))));
  float gain;
  if (peak >= 32768)
    gain = 1.0f;
  else if (peak <= 0)
    gain = limit;  // silence: 32768 / 0 is above any limit
  else
    gain = 32768.0f / static_cast<float>(peak);
  if (gain > limit) gain = limit;
  for (int32_t i = 0; i < n; ++i) {
    // Clamped rather than wrapped: a loud sample inside the first 1 % must not flip sign.
    double v = std::trunc(static_cast<double>(sampleAt(i)) * gain - 0.5);
    v = std::clamp(v, -32768.0, 32767.0);
    const auto s = static_cast<int16_t>(v);
    std::memcpy(bytes + 2 * static_cast<size_t>(i), &s, 2);
  }
}

int CSpeechData::ReadFromDataFile(platform::ByteStream* dataFile) {
  if (!dataFile) return 0;
  samples.reset();
  if (byteSize < 0 || wrapBytes < 0 || wrapBytes > byteSize || sideFileOffset < 0) {
    Fail("the recording's position in the data file is damaged");
    samples.emplace();
    return 0;
  }
  // The data file holds the later part first; the last wrapBytes bytes come first in time.
  const uint64_t start = static_cast<uint64_t>(sideFileOffset);
  const uint64_t head = static_cast<uint64_t>(byteSize - wrapBytes);
  // A size the data file cannot hold is damaged: nothing is allocated for it.
  if (start + static_cast<uint64_t>(byteSize) > dataFile->Length()) {
    Fail("the recording runs past the end of the data file");
    samples.emplace();
    return 0;
  }
  try {
    samples.emplace(static_cast<size_t>(byteSize), 0);
  } catch (const std::bad_alloc&) {
    samples.reset();
    return 0;
  }
  bool ok = true;
  try {
    if (ok) {
      dataFile->Seek(start + head);
      ok = dataFile->Read(samples->data(), static_cast<size_t>(wrapBytes)) == static_cast<size_t>(wrapBytes);
    }
    if (ok) {
      dataFile->Seek(start);
      ok = dataFile->Read(samples->data() + wrapBytes, static_cast<size_t>(head)) == head;
    }
  } catch (const platform::FileError&) {
    ok = false;
  }
  if (!ok) {
    std::fill(samples->begin(), samples->end(), 0);
    Fail("the recording's audio is not complete in the data file");
    return 0;
  }
  if (type == kTypeNormalised) Normalize(gainLimit > 0.0f ? gainLimit : kDefaultGainLimit);
  return 1;
}

void CSpeechData::SerializeWithSideFile(CArchive& ar, CAudioSideFile& side) {
  if (ar.IsStoring()) {
    // A damaged negative size is stored as no audio, so the archive stays loadable.
    const int32_t size = std::max(byteSize, 0);
    ar.WriteI32(kVersion);
    ar.WriteI32(sampleCount);
    ar.WriteI32(type);
    ar.WriteI32(sampleRate);
    ar.WriteI32(bitsPerSample);
    ar.WriteI32(channels);
    ar.WriteI32(size);
    ar.WriteI32(itemNumber);
    // The samples as they were recorded: normalisation is for playback only and is not
    // repeatable (the gain limit is not stored). Unreadable audio is written as silence of
    // the same size and the recording reported as missing.
    LoadRawSamples(side, false);
    const size_t have = std::min(samples->size(), static_cast<size_t>(size));
    ar.Write(samples->data(), have);
    static constexpr uint8_t kSilence[65536] = {};
    for (size_t left = static_cast<size_t>(size) - have; left > 0;) {
      const size_t n = std::min(left, sizeof kSilence);
      ar.Write(kSilence, n);
      left -= n;
    }
    FreeSamples();
    return;
  }
  const int32_t version = ar.ReadI32();
  ReadDescription(ar, *this, ar.GetObjectSchema() >= 2000 || version > 1);
  std::vector<uint8_t> bytes = ReadInlineSamples(ar, byteSize);
  inSideFile = 0;
  sideFileOffset = -1;
  audioMissing_ = false;
  lastError_.clear();
  SaveSamples(side, bytes.data(), byteSize);
}

void SPEECHDATA::Serialize(CArchive& ar) {
  if (ar.IsStoring())
    throw CArchiveException(CArchiveException::generic, "the older recording layout is only read");
  const int32_t version = ar.ReadI32();
  ReadDescription(ar, *this, version > 1);
  samples = ReadInlineSamples(ar, byteSize);
}

void CAudioArray::SerializeWithSideFile(CArchive& ar, CAudioSideFile& side) {
  if (ar.IsStoring()) {
    int32_t present = 0;
    for (CObject* p : *this) present += p ? 1 : 0;
    ar.WriteI32(kVersion);
    ar.WriteI32(present);
    for (CObject* p : *this)
      if (p) static_cast<CSpeechData*>(p)->SerializeWithSideFile(ar, side);
    return;
  }
  if (ar.GetObjectSchema() >= 2000) {
    ar.ReadI32();  // version, not tested
    // The smallest stored recording is its eight words.
    const uint32_t count = ar.CheckCount(ar.ReadI32(), 32, CArchive::kMaxElements, "recording");
    for (uint32_t i = 0; i < count; ++i) {
      auto rec = std::make_unique<CSpeechData>();
      rec->SerializeWithSideFile(ar, side);
      Add(rec.release());
    }
    return;
  }
  const uint64_t n = ar.ReadCount();
  const uint32_t count =
      ar.CheckCount(static_cast<int64_t>(std::min<uint64_t>(n, INT64_MAX)), 2, CArchive::kMaxElements, "recording");
  for (uint32_t i = 0; i < count; ++i) {
    std::unique_ptr<SPEECHDATA> old(static_cast<SPEECHDATA*>(ar.ReadObject(RUNTIME_CLASS(SPEECHDATA))));
    if (!old) continue;
    auto rec = std::make_unique<CSpeechData>(*old);
    old.reset();
    rec->inSideFile = 0;
    rec->sideFileOffset = -1;
    if (rec->samples) rec->SaveSamples(side, rec->samples->data(), static_cast<int32_t>(rec->samples->size()));
    rec->FreeSamples();
    Add(rec.release());
  }
}
