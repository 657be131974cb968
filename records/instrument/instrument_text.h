// Free-standing helpers for the instrument itself: the family of a model text, preamplifier
// names, the maker's USB devices, and text conversion between the instrument's 8-bit
// character set (records/instrument/runeset.h) and UTF-16.
//
// The converters keep no shared state: each call returns its own result (the byte buffer is
// per thread), so the UI thread and a worker can convert at the same time.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/com.h"
#include "platform/text.h"
#include "platform/types.h"
#include "records/support/folders_cal.h"

// 0 none or not supported, 1 Vyx, 2 Vyx SE, 3 Q47.
enum InstrumentFamily : int { kFamilyNone = 0, kFamilyVyx = 1, kFamilyVyxSE = 2, kFamilyQ47 = 3 };

int GetInstrumentFamily(const CString& model);
// The product name of a family: 1 "Tidewell Vyx®", 2 "Pellacord™ Vyx", 3 "Model Q47", else empty.
CString GetProductName(int family);
bool IsSupportedModelName(const CString& model);
// The serial number in an instrument's serial text: the digits after its leading letters
// ("Q4700123" -> 4700123, "AB01234" -> 1234); 0 when none follow, INT32_MAX past it.
int SerialNumberOf(const CString& serialText);
bool IsMakerManufacturer(const CString& manufacturer);

// The preamplifier name of a code (taken modulo 16) for an instrument family; with restrict
// set, codes from 5 up read "Other" on the Q47.
CString GetPreampName(int family, int code, bool restrict);
CString GetPreampNameForModel(const CString& model, int code, bool restrict);
// The name for a calibration-history entry of a record (given by its model text): empty when
// either is missing (null).
CString GetCalEntryPreampName(const CString* recordModel, const CalHistoryEntry* entry, bool restrict);

// Size of the text part of the UnicodeToDeviceBytes buffer.
constexpr size_t kDeviceBytesLength = 256;

// The first 256 characters of text as instrument bytes in a zeroed buffer of this thread,
// valid until the thread's next call. The buffer has one byte more than the 256 text bytes,
// always 0, so it reads as a terminated C string even for a 256-character text.
const BYTE* UnicodeToDeviceBytes(const CString& text);
// Each character replaced by its instrument byte value (one character per byte).
CString UnicodeToDeviceString(const CString& text);
// Each character (holding one instrument byte) replaced by its UTF-16 character.
CString DeviceToUnicodeString(const CString& deviceText);
// Replace a BSTR by a newly allocated one holding the converted text; the old one is freed.
// A null BSTR stays null.
void UnicodeToDeviceBstr(BSTR& value);
void DeviceToUnicodeBstr(BSTR& value);
