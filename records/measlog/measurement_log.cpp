/*
 * Collects log entries and audio recordings, and moves both through an archive. Entries refer to
 * recordings by list position: AddEntry takes the next number from lastVoiceIndex or
 * lastSoundIndex, while the recording itself is added by a separate call. Callers must therefore
 * add recordings in the same order as their entries. Loading sets both counters from the list
 * sizes, so later entries continue the numbering.
 */
#include "records/measlog/measurement_log.h"

#include <memory>

#include "records/record/record_schema.h"

IMPLEMENT_DYNCREATE(CMeasLog, CObject)

namespace {

// Takes each pointer out of the list before deleting it, so the list does not hold a dangling
// pointer.
void DeleteFromFront(CAudioArray& list) {
  while (!list.IsEmpty()) {
    CObject* p = list.CObArray::GetAt(0);
    list.RemoveAt(0);
    delete p;
  }
}

// Voice annotations carry this gain limit for read-back normalisation.
constexpr float kVoiceGainLimit = 10.0f;

}  // namespace

CMeasLog::~CMeasLog() { DeleteRecordings(); }

void CMeasLog::DeleteRecordings() {
  DeleteFromFront(voiceAnnotations);
  DeleteFromFront(soundRecordings);
  entries.DeleteAll();
}

void CMeasLog::AddLogEntry(int32_t code, int64_t time, int32_t value1, int32_t value2) {
  // For example, code 0x0210 gives kind 16 (voice annotation) and flags 0x0200, which is 512 and
  // not 2.
  int32_t kind = code & 0xFF;
  if (kind == kLogTimeSync) value2 &= 0xFFFF;
  AddEntry(kind, code & 0xFF00, time, value1, value2);
}

void CMeasLog::AddEntry(int32_t kind, int32_t flags, int64_t time, int32_t value1, int32_t value2) {
  int32_t index = -1;
  // The counters start at -1, so the first entry of either kind gets index 0; other kinds keep -1.
  if (kind == kLogVoiceAnnotation) index = ++lastVoiceIndex;
  if (kind == kLogSound) index = ++lastSoundIndex;
  entries.Add(new CRunRecord(kind, flags, time, index, value1, value2));
}

void CMeasLog::AddTypedRecording(CAudioSideFile& side, int32_t sampleCount, int32_t type, int32_t sampleRate,
                                 int32_t dataBytes, const void* samples, int32_t bitsPerSample, int32_t channels) {
  // A failed save to the side file does not throw: the recording notes the error and is still
  // added, which keeps the indexes of later entries matched to the list.
  auto rec = std::make_unique<CSpeechData>(side, sampleCount, type, sampleRate, dataBytes, samples, -1, 0,
                                           kVoiceGainLimit, bitsPerSample, channels);
  voiceAnnotations.Add(rec.release());
}

void CMeasLog::AddRecording(CAudioSideFile& side, int32_t sampleCount, int32_t sampleRate, int32_t dataBytes,
                            const void* samples, int32_t itemNumber, float gainLimit, int32_t wrapBytes,
                            int32_t bitsPerSample, int32_t channels) {
  auto rec = std::make_unique<CSpeechData>(side, sampleCount, CSpeechData::kTypeSound, sampleRate, dataBytes, samples,
                                           itemNumber, wrapBytes, gainLimit, bitsPerSample, channels);
  soundRecordings.Add(rec.release());
}

void CMeasLog::AddTypedRecording(platform::ByteStream* dataFile, int32_t sampleCount, int32_t type,
                                 int32_t sampleRate, int32_t dataBytes, int32_t bitsPerSample, int32_t channels) {
  // No samples are read here. The stream must already stand at the audio, since the constructor
  // notes its position; one above INT32_MAX becomes -1.
  auto rec = std::make_unique<CSpeechData>(sampleCount, type, sampleRate, dataBytes, dataFile, -1, 0,
                                           kVoiceGainLimit, bitsPerSample, channels);
  voiceAnnotations.Add(rec.release());
}

void CMeasLog::AddRecording(platform::ByteStream* dataFile, int32_t sampleCount, int32_t sampleRate,
                            int32_t dataBytes, int32_t itemNumber, float gainLimit, int32_t wrapBytes,
                            int32_t bitsPerSample, int32_t channels) {
  auto rec = std::make_unique<CSpeechData>(sampleCount, CSpeechData::kTypeSound, sampleRate, dataBytes, dataFile,
                                           itemNumber, wrapBytes, gainLimit, bitsPerSample, channels);
  soundRecordings.Add(rec.release());
}

int CMeasLog::CountLogEntriesOfKind32() const {
  int n = 0;
  for (CObject* p : entries)
    if (p && static_cast<const CRunRecord*>(p)->kind == kLogSound) ++n;
  return n;
}

void CMeasLog::SerializeWithSideFile(CArchive& ar, CAudioSideFile& side) {
  if (ar.IsStoring()) {
    ar.WriteI32(kVersion);
    entries.Serialize(ar);
    soundRecordings.SerializeWithSideFile(ar, side);
    voiceAnnotations.SerializeWithSideFile(ar, side);
    return;
  }
  // The old layout puts voice annotations first, and its sound list is optional. Nothing here
  // reads hasSoundList from the archive, so it must be set before this call.
  if (IsOldSchema(ar)) {
    voiceAnnotations.SerializeWithSideFile(ar, side);
    entries.Serialize(ar);
    if (hasSoundList == 1) soundRecordings.SerializeWithSideFile(ar, side);
  } else {
    ar.ReadI32();  // version, not tested
    entries.Serialize(ar);
    soundRecordings.SerializeWithSideFile(ar, side);
    voiceAnnotations.SerializeWithSideFile(ar, side);
  }
  // Three loaded annotations give 2, so the next one gets index 3; an empty list gives -1.
  lastVoiceIndex = voiceAnnotations.GetSize() - 1;
  lastSoundIndex = soundRecordings.GetSize() - 1;
}
