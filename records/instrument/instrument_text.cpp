/*
 * Turns instrument data into display text and back: model names become family codes, which select
 * product and preamplifier names, and strings pass between Unicode and the instrument's character
 * set. Preamplifier lookups all end in GetPreampName, whichever form of the record the caller
 * holds. The string conversions share one helper that takes the direction as a function pointer,
 * while the byte form fills a per-thread buffer.
 */
#include "records/instrument/instrument_text.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "platform/resources.h"
#include "records/support/record_strings.h"
#include "records/instrument/runeset.h"

namespace {

using platform::StartsWith;

CString Other() { return platform::LoadResString(IDS_PREAMP_OTHER); }
CString Direct() { return platform::LoadResString(IDS_PREAMP_DIRECT); }

// Maps one UTF-16 unit to one unit, so the result has the length of the input.
CString Convert(const CString& text, char16_t (*map)(char16_t)) {
  CString out(text.size(), u'\0');
  std::transform(text.begin(), text.end(), out.begin(), map);
  return out;
}

char16_t ToDevice(char16_t c) { return static_cast<char16_t>(CharToInstrument(c)); }
char16_t FromDevice(char16_t c) { return CharFromInstrument(static_cast<uint16_t>(c)); }

// A null string stays null. The old string is freed once its text is copied, so other copies of
// the pointer become invalid.
void ReplaceBstr(BSTR& value, char16_t (*map)(char16_t)) {
  if (!value) return;
  CString text(value, SysStringLen(value));
  CString converted = Convert(text, map);
  SysFreeString(value);
  value = SysAllocStringLen(converted.data(), static_cast<uint32_t>(converted.size()));
}

}  // namespace

int GetInstrumentFamily(const CString& model) {
  if (model.empty()) return kFamilyNone;
  // The exact name must be tested before the shorter prefix below, which it matches too.
  if (model == u"Vyx SE") return kFamilyVyxSE;
  if (StartsWith(model, u"Vyx")) return kFamilyVyx;
  if (StartsWith(model, u"Q47")) return kFamilyQ47;
  return kFamilyNone;
}

CString GetProductName(int family) {
  switch (family) {
    case kFamilyVyx: return u"Tidewell Vyx\u00AE";
    case kFamilyVyxSE: return u"Pellacord\u2122 Vyx";
    case kFamilyQ47: return u"Model Q47";
    default: return {};
  }
}

bool IsSupportedModelName(const CString& model) {
  return StartsWith(model, u"Q47") || StartsWith(model, u"Vyx");
}

// Skips leading ASCII letters, then reads digits up to the first other character: "AB0012-3" gives
// 12, and text without digits there gives 0.
int SerialNumberOf(const CString& serialText) {
  size_t i = 0;
  while (i < serialText.size() && ((serialText[i] >= u'A' && serialText[i] <= u'Z') ||
                                   (serialText[i] >= u'a' && serialText[i] <= u'z')))
    ++i;
  long long n = 0;
  for (; i < serialText.size() && serialText[i] >= u'0' && serialText[i] <= u'9'; ++i) {
    n = n * 10 + (serialText[i] - u'0');
    // Checking after each digit caps the result at the largest int and keeps n far from
    // overflowing.
    if (n > 0x7FFFFFFF) return 0x7FFFFFFF;
  }
  return static_cast<int>(n);
}

bool IsMakerManufacturer(const CString& manufacturer) {
  return manufacturer == u"Trevik, Inc" || manufacturer == u"Halvard, Inc";
}

CString GetPreampName(int family, int code, bool restrict) {
  EnsureRecordStrings();
  code &= 0x0F;  // only the low four bits name the preamplifier (also for negative codes)
  if (family == kFamilyVyx || family == kFamilyVyxSE) {
    static constexpr const char16_t* kVyx[] = {nullptr, u"KLPVyx1", u"KLPVyx1L", u"KLPVyx2", u"KLPVyx2L", u"KLPVyx2B"};
    if (code == 0) return Direct();
    if (code < static_cast<int>(std::size(kVyx))) return kVyx[code];
    return Other();
  }
  if (family == kFamilyQ47) {
    // With restrict set, codes from 5 up give the generic name although the table names some of
    // them.
    if (restrict && code >= 5) return Other();
    static constexpr const char16_t* kQ47[] = {nullptr,      u"KLPQ47",   u"IEPE",     nullptr,
                                               u"918C40",    u"KLP5500",  u"KLPVyx1",  u"KLPVyx1L",
                                               u"KLPVyx2",   u"KLPVyx2L", u"KLPVyx2B", u"KLP5503"};
    if (code == 0) return Direct();
    // Code 3 has a null entry and codes 12 to 15 lie past the table; both fall through to the
    // generic name.
    if (code < static_cast<int>(std::size(kQ47)) && kQ47[code]) return kQ47[code];
    return Other();
  }
  return Other();
}

CString GetPreampNameForModel(const CString& model, int code, bool restrict) {
  return GetPreampName(GetInstrumentFamily(model), code, restrict);
}

CString GetCalEntryPreampName(const CString* recordModel, const CalHistoryEntry* entry, bool restrict) {
  if (!recordModel || !entry) return {};
  return GetPreampNameForModel(*recordModel, entry->preampCode, restrict);
}

// The next call on the same thread overwrites the returned bytes, so use or copy them first.
// Longer text is cut at kDeviceBytesLength, and the extra last byte stays zero.
const BYTE* UnicodeToDeviceBytes(const CString& text) {
  thread_local std::array<BYTE, kDeviceBytesLength + 1> buffer;
  buffer.fill(0);
  size_t n = std::min(text.size(), kDeviceBytesLength);
  for (size_t i = 0; i < n; ++i) buffer[i] = CharToInstrument(text[i]);
  return buffer.data();
}

CString UnicodeToDeviceString(const CString& text) { return Convert(text, ToDevice); }

CString DeviceToUnicodeString(const CString& deviceText) { return Convert(deviceText, FromDevice); }

void UnicodeToDeviceBstr(BSTR& value) { ReplaceBstr(value, ToDevice); }

void DeviceToUnicodeBstr(BSTR& value) { ReplaceBstr(value, FromDevice); }
