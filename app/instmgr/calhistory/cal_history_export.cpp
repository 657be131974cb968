/*
 * Turns the history map into text, one line per entry under a heading, and writes it to disk. Each
 * line is first joined with a single separator and then passes through one finishing step, which
 * lays it out in fixed columns for mode 2 and adds the line end. The view type decides whether a
 * reference level or a spectrum is included.
 */
#include "instmgr/calhistory/cal_history_export.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "instmgr/calhistory/calibration_entries.h"
#include "platform/file.h"
#include "platform/resources.h"
#include "records/levels/level_format.h"

namespace calhistory {
namespace {

// Each %s stands for the separator and is filled by plain text replacement, not by a formatting
// call.
const platform::StringResource kCalHistoryExportStrings[] = {
    {IDS_HEADING_CHECKS, "S/N%sPreamp%sType%sLevel%sOffset%sDev.%sDate%sSpectra"},
    {IDS_HEADING_CALIBRATIONS, "S/N%sPreamp%sType%sOffset%sDev.%sDate%sSpectra"},
};
const platform::StringTableRegistrar kCalHistoryExportRegistrar(kCalHistoryExportStrings,
                                                                std::size(kCalHistoryExportStrings));

// The search goes on after the inserted text, so a replacement that contains the searched text is
// not replaced again.
CString ReplaceAll(CString text, const CString& what, const CString& with) {
  for (size_t at = text.find(what); at != CString::npos; at = text.find(what, at + with.size()))
    text.replace(at, what.size(), with);
  return text;
}

}  // namespace

std::string ExportText(const CCalibrationEntryMap& map, int viewType, int mode, char16_t listSeparator) {
  // Mode 2 also starts with tabs, because its fixed columns are made from them.
  const CString sep(1, mode == 1 ? listSeparator : u'\t');
  auto finish = [&](const CString& line) {
    const CString out = mode == 2 ? TabsToFixedColumns(line, 25) : line;
    return platform::ToUtf8(out) + "\r\n";
  };
  std::string text = finish(ReplaceAll(
      platform::LoadResString(viewType == 2 ? IDS_HEADING_CHECKS : IDS_HEADING_CALIBRATIONS), u"%s", sep));
  for (const CString& key : map.Keys()) {
    const CCalibrationEntryArray* array = map.Lookup(key);
    for (int i = 0; i < array->GetSize(); ++i) {
      const CCalibrationEntry& e = *array->GetAt(i);
      // A delimited field that holds the separator or a quote (a level with the decimal comma of
      // a log written where ";" separates) is quoted; the fixed columns take every text as it is.
      auto field = [&](const CString& text) { return mode == 2 ? text : platform::QuoteDelimitedField(text, sep); };
      CString line = field(e.serialText) + sep + field(e.preampText) + sep + e.GetKindText() + sep;
      if (viewType == 2) line += field(e.referenceLevelText) + sep;
      // No deviation (a level never measured) is a blank, as the missing level beside it is.
      const CString deviation = std::isnan(e.deviation) ? CString(u" ") : FormatFixed(e.deviation, 2);
      line += field(e.levelText) + sep + deviation + sep + field(e.dateText) + sep;
      // The count precedes the levels: a spectrum of twelve values adds "12" and then twelve
      // fields with one decimal.
      if (viewType != 2 && e.spectrumCount > 0) {
        line += platform::Format("%d", e.spectrumCount) + sep;
        for (int k = 0; k < std::min(e.spectrumCount, CCalibrationEntry::kMaxSpectrum); ++k)
          line += FormatFixed(e.spectrum[k], 1) + sep;
      }
      text += finish(ReplaceAll(line, u"--- dB", u" "));
    }
  }
  return text;
}

// A missing map or a failed write gives false. An empty map is still written, as a heading alone.
bool WriteExport(const CCalibrationEntryMap* map, int viewType, int mode, const CString& path, char16_t listSeparator) {
  if (!map) return false;
  const std::string text = ExportText(*map, viewType, mode, listSeparator);
  try {
    platform::WriteFileAtomically(std::filesystem::path(platform::ToUtf8(path)), text.data(), text.size());
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

}  // namespace calhistory
