// The section writers: one part of the loaded record into a section window (section_out.h),
// and the walk that hands the record out section by section. The bulk readers write their
// items with the same writers, through windows that start at the section's byte 4.
#pragma once
#include <cstddef>
#include <cstdint>

#include "translator/api/norv_translator.h"
#include "translator/api/section_out.h"
#include "translator/core/translator_app.h"

class CEventInfo;
class CIntervalInfo;
class CRunRecord;
class CSpeechData;

namespace norv::api {

constexpr size_t kSectionExBytes = 288004;
constexpr size_t kSectionBytes = 10616;
constexpr uint32_t kLastSection = 16;
constexpr uint32_t kLastOlderSection = 12;

// Heap blocks: `replace` frees a non-null pointer found in the field before allocating (the
// walk's buffers are reused); bulk item arrays are fresh and never freed from.
struct BlockPolicy {
  bool replace = true;
};

void WriteSpectra(const CNorvRecord& r, const SectionOut& out, bool older);
void WriteGeneral(const CNorvRecord& r, const SectionOut& out);
void WriteMeasurement(const CNorvRecord& r, const SectionOut& out, BlockPolicy heap);
void WriteHistogram(const CNorvRecord& r, const SectionOut& out);
void WriteLogEntry(const CRunRecord& e, const SectionOut& out);
// The recording's audio comes from the recording, else from the record's audio side file
// (archive source) or from the data file (container source).
void WriteRecording(CNorvTranslatorApp& app, CSpeechData& s, const SectionOut& out, BlockPolicy heap);
// Sample k of the record (k below SampleCount); false when it cannot be read.
bool WriteSample(CNorvTranslatorApp& app, uint32_t k, const SectionOut& out);
void WriteInterval(const CIntervalInfo& in, const SectionOut& out);
void WriteEvent(const CNorvRecord& r, const CEventInfo& ev, const SectionOut& out, BlockPolicy heap);
void WriteCalibration(const CNorvRecord& r, const SectionOut& out);
void WriteBandSummary(const CNorvRecord& r, const SectionOut& out);
void WriteCalHistory(const CNorvRecord& r, const SectionOut& out);
void WriteRepairFlag(const CNorvRecord& r, const SectionOut& out, bool older);
void WriteRt60(const CNorvRecord& r, const SectionOut& out);
void WriteFft(const CMeasureFft& m, const SectionOut& out, BlockPolicy heap);

// Time-history samples of the loaded record: those left in the data file for a container
// source, those held by the record for an archive source.
uint32_t SampleCount(const CNorvTranslatorApp& app);

// One call of the walk. section 0..16 (older: 0..12) asks for that section, a larger value
// for the next one by the walk's cursor. 1 when a section was delivered, 0 when none was or
// the notify window asked to stop. A record must be loaded.
int NextSection(CNorvTranslatorApp& app, uint8_t* buffer, uint32_t section, bool older);

}  // namespace norv::api
