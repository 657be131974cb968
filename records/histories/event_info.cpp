/*
 * Stores and loads one event record, and converts the older layout into the current one. Serialize
 * writes the current form and, on loading, picks LoadCurrent or LoadOld by the archive's schema.
 * EventInfo reads through the same LoadOld into its values member, and the converting constructor
 * then builds a CEventInfo from it. The fields carry no tags, so the order of the calls is the
 * format.
 */
#include "records/histories/event_info.h"

#include "records/histories/time_history_rec.h"

IMPLEMENT_SERIAL(CEventInfo, CObject, VERSIONABLE_SCHEMA | 2000)
IMPLEMENT_SERIAL(EventInfo, CObject, VERSIONABLE_SCHEMA | 1)

namespace {

// Writes a presence byte of 1 or 0, then the values without a count: the block type fixes how many
// LoadOptional reads back.
template <class Block>
void StoreOptional(CArchive& ar, const std::optional<Block>& block) {
  ar.WriteU8(block ? 1 : 0);
  if (block) ar.WriteF32Array(block->data(), block->size());
}

template <class Block>
void LoadOptional(CArchive& ar, std::optional<Block>& block) {
  // Reset first, so that loading into an object already in use does not keep an old spectrum when
  // the archive has none.
  block.reset();
  if (ar.ReadU8() == 0) return;
  block.emplace();
  ar.ReadF32Array(block->data(), block->size());
}

}  // namespace

// The history is a member apart from values, so it is still whole after values has been moved
// from.
CEventInfo::CEventInfo(EventInfo& old) : CEventInfo(std::move(old.values)) {
  timeHistory = CEventTimeHistManager(old.history);
  rt60 = CMeasureRt60();
}

// Any change to the write order here must be matched in LoadCurrent, including the place of rt60
// between eventWord12 and the spectra.
void CEventInfo::Serialize(CArchive& ar) {
  if (ar.IsLoading()) {
    if (ar.GetObjectSchema() >= kArchiveSchema2000)
      LoadCurrent(ar);
    else
      LoadOld(ar, timeHistory);
    return;
  }
  ar.WriteI32(kVersion);
  ar.WriteTimeText(startTime);
  ar.WriteTimeText(eventTime2);
  for (int32_t w : {eventWord1, eventWord2, eventWord3, eventWord4, eventWord5, eventWord6, eventWord7}) ar.WriteI32(w);
  for (float f : {eventWord8, eventWord9, eventWord10, eventWord11, eventWord12}) ar.WriteF32(f);
  rt60.Serialize(ar);
  StoreOptional(ar, octaveBlockA);
  StoreOptional(ar, octaveBlockB);
  StoreOptional(ar, thirdBlockA);
  StoreOptional(ar, thirdBlockB);
  for (int32_t w : {eventWord13, eventWord14, eventWord15, eventWord16}) ar.WriteI32(w);
  // Without rows just the zero byte is written; the row and column counts are then not stored.
  const bool hasRows = !timeHistory.m_pRows.empty();
  ar.WriteU8(hasRows ? 1 : 0);
  if (hasRows) timeHistory.Serialize(ar);
}

void CEventInfo::LoadCurrent(CArchive& ar) {
  ar.ReadI32();  // version, not tested
  startTime = ar.ReadTimeText();
  eventTime2 = ar.ReadTimeText();
  for (int32_t* w : {&eventWord1, &eventWord2, &eventWord3, &eventWord4, &eventWord5, &eventWord6, &eventWord7})
    *w = ar.ReadI32();
  for (float* f : {&eventWord8, &eventWord9, &eventWord10, &eventWord11, &eventWord12}) *f = ar.ReadF32();
  rt60.Serialize(ar);
  LoadOptional(ar, octaveBlockA);
  LoadOptional(ar, octaveBlockB);
  LoadOptional(ar, thirdBlockA);
  LoadOptional(ar, thirdBlockB);
  for (int32_t* w : {&eventWord13, &eventWord14, &eventWord15, &eventWord16}) *w = ar.ReadI32();
  if (ar.ReadU8() != 0)
    timeHistory.Serialize(ar);
  else
    timeHistory.m_pRows.clear();  // the counts stay as they were
}

// The first word is either eventWord1 itself or, when negative, a marker for extra fields. A first
// word of 12 sets eventWord1 to 12 and leaves the marker 0. With -2, eventWord1 follows and
// eventWord2 is read later; with -3, eventWord7 is read as well. Fields that are not read keep
// their earlier values, and eventWord4 is one of them in each case.
void CEventInfo::LoadOld(CArchive& ar, CEventTimeHistManager& history) {
  const int32_t first = ar.ReadI32();
  int32_t marker = 0;
  if (first >= 0) {
    eventWord1 = first;
  } else {
    marker = first;
    eventWord1 = ar.ReadI32();
  }
  eventWord3 = ar.ReadI32();
  startTime = ar.ReadTimeText();
  eventWord8 = ar.ReadF32();
  eventWord9 = ar.ReadF32();
  eventWord10 = ar.ReadF32();
  eventTime2 = ar.ReadTimeText();
  eventWord11 = ar.ReadF32();
  LoadOptional(ar, octaveBlockA);
  LoadOptional(ar, octaveBlockB);
  LoadOptional(ar, thirdBlockA);
  LoadOptional(ar, thirdBlockB);
  for (int32_t* w : {&eventWord13, &eventWord14, &eventWord15, &eventWord16}) *w = ar.ReadI32();
  eventWord5 = ar.ReadI32();
  eventWord6 = ar.ReadI32();
  eventWord12 = ar.ReadF32();
  if (marker < -1) eventWord2 = ar.ReadI32();
  // The call is virtual: CETHMngr reads the rows directly, while CEventTimeHistManager leaves out
  // the version word because the schema is below 2000.
  if (ar.ReadU8() != 0) history.Serialize(ar);  // the versionless form of archives before 2000
  if (marker <= -3) eventWord7 = ar.ReadI32();
}

void EventInfo::Serialize(CArchive& ar) {
  if (ar.IsStoring()) throw CArchiveException(CArchiveException::generic, "the older event layout is only read");
  values.LoadOld(ar, history);
}
