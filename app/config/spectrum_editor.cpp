/*
 * Stateless helpers that label a reference spectrum's bands, check its name and convert its levels
 * between text and float.
 */
#include "config/spectrum_editor.h"

#include "platform/locale.h"
#include "records/support/fixed_decimals.h"

const char16_t kSpectrumNameMessage[] = u"Name cannot be empty and must contain fewer than 13 characters";
const char16_t kSpectrumRangeMessage[] = u"Not all values are in the range [-999.9...369.0]";

std::vector<std::string> SpectrumBandLabels(int bands) {
  static const char* const kThird[36] = {"6.3",  "8.0",  "10.0", "12.5", "16.0",  "20.0",  "25.0",  "31.5",  "40.0",
                                         "50.0", "63.0", "80.0", "100",  "125",   "160",   "200",   "250",   "315",
                                         "400",  "500",  "630",  "800",  "1000",  "1250",  "1600",  "2000",  "2500",
                                         "3150", "4000", "5000", "6300", "8000",  "10000", "12500", "16000", "20000"};
  std::vector<std::string> labels;
  // For 12 bands the index runs 1, 4, 7 ... 34, giving 8.0, 16.0, 31.5 ... 16000; other counts get
  // all 36 labels.
  for (int k = bands == 12 ? 1 : 0; k < 36; k += bands == 12 ? 3 : 1) labels.push_back(kThird[k]);
  return labels;
}

bool IsValidSpectrumName(const CString& name) { return !name.empty() && name.size() <= 12; }

std::string FormatSpectrumLevel(float level) { return FormatFixedA(level, 1); }

bool ReadSpectrumLevel(const std::string& text, float* level) {
  // Empty text would otherwise read as 0, which is in range.
  if (text.empty()) return false;
  // Either decimal symbol: "12,5" and "12.5" are both 12.5, whatever the user's locale says.
  const float v = static_cast<float>(platform::ReadLeadingNumber(text));
  const double d = v;
  // Typed -999.9 becomes about -999.90002 as a float, so the lower limit leaves slack. The negated
  // test also refuses NaN; a refusal leaves *level untouched.
  if (!(d >= -999.91 && d <= 369.0)) return false;
  *level = v;
  return true;
}
