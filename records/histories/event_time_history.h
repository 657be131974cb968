// The time history of one event: a table of rows, each a 32-bit row key (the broadband level
// in dB) followed by a fixed number of band values. CETHMngr is its older stored layout, read
// only to convert archives older than schema 2000.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/archive.h"

struct EventTimeHistRow {
  float key = 0.0f;           // the row's broadband level in dB
  std::vector<float> values;  // m_nColumns band values; empty when there are no columns
};

class CETHMngr;

class CEventTimeHistManager : public CObject {
  DECLARE_SERIAL(CEventTimeHistManager)
 public:
  // A row carries one value per band: at most the 36 third-octave bands.
  static constexpr int32_t kMaxColumns = 36;

  int32_t m_nRows = 0;
  int32_t m_nColumns = 0;
  std::vector<EventTimeHistRow> m_pRows;

  CEventTimeHistManager() = default;
  explicit CEventTimeHistManager(const CETHMngr& old);

  // Drops every row and makes rows rows of columns values each (values 0.0; the caller fills
  // them). Negative counts count as 0; no rows allocate nothing, whatever columns says.
  void SetSize(int rows, int columns);

  void Serialize(CArchive& ar) override;

 protected:
  // The row table without a version word: rows, columns, then each row's key and values.
  void LoadRows(CArchive& ar);
};

class CETHMngr : public CEventTimeHistManager {
  DECLARE_SERIAL(CETHMngr)
 public:
  // Load only; the older layout is never written.
  void Serialize(CArchive& ar) override;
};
