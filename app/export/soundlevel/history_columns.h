// Columns and sheets of the history tables (time history, events, measurement history): the
// octave-band headings (per band set the set's label on the first band, "1/1 LAeq 8.0", the
// band labels after it) with a rule per column against the band's under-range limit (queue 2
// octave bands, queue 3 third-octave bands), and the numbered sheets of a long table. No
// widget code.
#pragma once
#include <vector>

#include "platform/text.h"

class CExportDataContext;
class CNorvRecord;

// Appends `sets` sets of octave headings when the record has octave bands, then `sets` sets of
// third-octave headings when it has third-octave bands (set j takes the Leq, max, min label j
// modulo 3). With queueRules each heading's column (its 1-based place in headings) gets a
// rule. Returns the number of headings appended.
// The record holds octave (third-octave) band data: its flag bit 0x2 (0x1) and its switch.
bool RecordHasOctaveBands(const CNorvRecord& record);
bool RecordHasThirdOctaveBands(const CNorvRecord& record);
// The bands of an RT-60 record's measured range: the band arguments of the record's getters
// (octave band i, or third-octave band k) whose third-octave index lies inside the range.
std::vector<int> Rt60WindowBands(const CNorvRecord& record);
// Deletes the rules of the value-column queues 1 to 3 (single values, octave, third-octave).
void ClearValueRuleQueues(CExportDataContext& context);
// GetMetricName as a value: "L", the weighting letter, the detector letter (none for -1), suffix.
CString MetricName(int weighting, int detector, const char16_t* suffix);
// Queues the rule of one level column (queue 1) against the threshold.
void QueueLevelRule(CExportDataContext& context, int column, float threshold);
// Queues the rule of one band column: band `band` of an octave (queue 2) or third-octave
// (queue 3) column at the 1-based column, against the band's under-range limit.
void QueueBandRule(CExportDataContext& context, bool octave, int band, int column);
int AppendObaHeadings(CExportDataContext& context, const CNorvRecord& record, int sets,
                      std::vector<CString>& headings, bool queueRules);

// Takes the next worksheet for sheet `index` (0-based) of a series of `sheets`: the name alone
// for one sheet, else "name %d" of the index; writes the headings into row 1. False when the
// sheet could not be made.
bool AddNumberedSheet(CExportDataContext& context, const CString& name, int sheets, int index,
                      const std::vector<CString>& headings);
