#include "records/histories/event_time_history.h"

#include "records/histories/time_history_rec.h"

IMPLEMENT_SERIAL(CEventTimeHistManager, CObject, VERSIONABLE_SCHEMA | 2000)
IMPLEMENT_SERIAL(CETHMngr, CEventTimeHistManager, VERSIONABLE_SCHEMA | 1)

namespace {
constexpr int32_t kVersion = 1;
}

CEventTimeHistManager::CEventTimeHistManager(const CETHMngr& old) {
  m_nRows = old.m_nRows;
  m_nColumns = old.m_nColumns;
  if (!old.m_pRows.empty()) {
    SetSize(old.m_nRows, old.m_nColumns);
    m_pRows = old.m_pRows;
  }
}

void CEventTimeHistManager::SetSize(int rows, int columns) {
  m_pRows.clear();
  m_nRows = rows > 0 ? rows : 0;
  m_nColumns = columns > 0 ? columns : 0;
  if (m_nRows == 0) return;
  EventTimeHistRow row;
  row.values.assign(static_cast<size_t>(m_nColumns), 0.0f);
  m_pRows.assign(static_cast<size_t>(m_nRows), row);
}

void CEventTimeHistManager::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    // The counts written are those of the rows held, and each row gets exactly m_nColumns
    // values, so the stored table always reads back as written.
    int32_t columns = m_nColumns > 0 ? m_nColumns : 0;
    ar << kVersion << static_cast<int32_t>(m_pRows.size()) << columns;
    for (const EventTimeHistRow& row : m_pRows) {
      ar << row.key;
      size_t have = row.values.size() < static_cast<size_t>(columns) ? row.values.size() : static_cast<size_t>(columns);
      if (have) ar.WriteF32Array(row.values.data(), have);
      for (size_t i = have; i < static_cast<size_t>(columns); ++i) ar.WriteF32(0.0f);
    }
    return;
  }
  if (ar.GetObjectSchema() >= kArchiveSchema2000) ar.ReadI32();  // version; one layout so far
  LoadRows(ar);
}

void CEventTimeHistManager::LoadRows(CArchive& ar) {
  int32_t rows = ar.ReadI32();
  int32_t columns = ar.ReadI32();
  // Both counts come from the file and are checked before anything is allocated. Each row needs
  // its key and its values, so rows and columns together must fit in the bytes left. Without
  // rows no byte stands behind the column count: it can be no more than the bands a row
  // carries.
  uint32_t n = ar.CheckCount(rows, 4, CArchive::kMaxElements, "event time-history row");
  uint32_t cols = ar.CheckCount(columns, n ? 4 : 0, n ? CArchive::kMaxElements : kMaxColumns, "event time-history column");
  if (n) ar.CheckCount(rows, 4 + 4 * static_cast<uint64_t>(cols), CArchive::kMaxElements, "event time-history row");
  SetSize(static_cast<int>(n), static_cast<int>(cols));
  for (EventTimeHistRow& row : m_pRows) {
    ar >> row.key;
    if (!row.values.empty()) ar.ReadF32Array(row.values.data(), row.values.size());
  }
}

void CETHMngr::Serialize(CArchive& ar) {
  if (ar.IsStoring()) throw CArchiveException(CArchiveException::generic, "the older event time-history layout is read only");
  LoadRows(ar);
}
