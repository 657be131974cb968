/*
 * Supplies what the history tables share: which band kinds a record has, the headings for them,
 * the threshold rules and the worksheets. Rules are made with `new` and collected in three queues
 * on the export context, and a queue entry refers to its column by number. A heading list
 * therefore has to be built from left to right, and the queues emptied between tables.
 */
#include "export/soundlevel/history_columns.h"

#include "controls/cond_format.h"
#include "export/export_data.h"
#include "export/soundlevel/table_text.h"
#include "records/levels/level_labels.h"
#include "records/record/record_helpers.h"

// Both the flag bit and the record's own switch must be set; either alone yields no band columns.
bool RecordHasOctaveBands(const CNorvRecord& r) { return (r.FlagWord() & 0x2) && r.HasOctaveBands(); }
bool RecordHasThirdOctaveBands(const CNorvRecord& r) { return (r.FlagWord() & 0x1) && r.HasThirdOctaveBands(); }

std::vector<int> Rt60WindowBands(const CNorvRecord& r) {
  const bool third = r.GetRt60Bandwidth() == 2;
  const int start = third ? 0 : 1, step = third ? 1 : 3, count = third ? 36 : 12;
  // The record's band numbers lie 2 above the third-octave index. Numbers 10 to 14 mean indices 8
  // to 12: bands 8 to 12 in thirds, but only octave band 3, whose index is 1 + 3 * 3 = 10.
  const int first = r.Rt60FirstBand() - 2, last = r.Rt60LastBand() - 2;
  std::vector<int> bands;
  for (int c = 0; c < count; ++c)
    if (const int index = start + c * step; index >= first && index <= last) bands.push_back(c);
  return bands;
}

void ClearValueRuleQueues(CExportDataContext& c) {
  for (size_t q = 0; q < 3; ++q) {
    auto& queue = c.m_arrCondFormats[q];
    // The queues hold owning raw pointers, so each rule is deleted before the array is emptied.
    for (int i = 0; i < queue.GetSize(); ++i) delete queue.GetAt(i);
    queue.RemoveAll();
  }
}

CString MetricName(int weighting, int detector, const char16_t* suffix) {
  CString out;
  GetMetricName(out, weighting, detector, suffix);
  return out;
}

void QueueLevelRule(CExportDataContext& c, int column, float threshold) {
  auto* rule = new CMyCondFormat;
  rule->m_nFirstColumn = rule->m_nLastColumn = column;
  rule->m_fThreshold1 = threshold;
  c.m_arrCondFormats[0].Add(rule);
}

// `band` indexes the limit array without a check, so it must be a valid octave or third-octave
// band for the kind given.
void QueueBandRule(CExportDataContext& c, bool octave, int band, int column) {
  auto* rule = new CMyCondFormat;
  rule->m_nFirstColumn = rule->m_nLastColumn = column;
  rule->m_fThreshold1 = octave ? c.m_fOctaveUnderRangeLimit[band] : c.m_fThirdOctaveUnderRangeLimit[band];
  c.m_arrCondFormats[octave ? 1 : 2].Add(rule);
}

int AppendObaHeadings(CExportDataContext& c, const CNorvRecord& r, int sets, std::vector<CString>& h,
                      bool queueRules) {
  static const char16_t* kOctave[3] = {u"1/1 L@*eq", u"1/1 L@#max", u"1/1 L@#min"};
  static const char16_t* kThird[3] = {u"1/3 L@*eq", u"1/3 L@#max", u"1/3 L@#min"};
  const size_t before = h.size();
  for (int octave = 1; octave >= 0; --octave) {
    // Octave runs 1, then 0: octave headings come first, and writers must supply their values in
    // that order.
    if (octave ? !RecordHasOctaveBands(r) : !RecordHasThirdOctaveBands(r)) continue;
    const int bands = octave ? 12 : 36;
    for (int j = 0; j < sets; ++j) {
      const CString label = FormatChannelLabel(&r, (octave ? kOctave : kThird)[j % 3]);
      for (int b = 0; b < bands; ++b) {
        const CString band = c.LocalizeDecimal(ThirdOctaveBandLabel(octave ? 3 * b + 1 : b));
        h.push_back(b == 0 ? label + u" " + band : band);
        // The column is the list's size, so `h` must already hold a heading for each column to the
        // left.
        if (queueRules) QueueBandRule(c, octave != 0, b, static_cast<int>(h.size()));
      }
    }
  }
  return static_cast<int>(h.size() - before);
}

bool AddNumberedSheet(CExportDataContext& c, const CString& name, int sheets, int index,
                      const std::vector<CString>& headings) {
  // Numbering starts at 0: three sheets of "Event TH" are "Event TH 0", "Event TH 1" and "Event TH
  // 2".
  const CString sheet = sheets > 1 ? name + platform::Format(" %d", index) : name;
  if (!c.TakeSheet(sheet)) return false;
  for (size_t i = 0; i < headings.size(); ++i)
    c.m_pExcel->SetCellText(CExcelAutomation::CellNameAt(static_cast<int>(i) + 1, 1), headings[i]);
  return true;
}
