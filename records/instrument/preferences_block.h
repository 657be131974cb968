// The instrument's preferences block: all its preferences as one block of 6652 bytes,
// exchanged with the instrument in one request (control "CO02") and found, in this layout or an
// older one that the translator upgrades, inside every instrument data file.
//
// This is the one description of the block's places, used by the translator, the fixtures, the
// communication server's mirror and the program's configuration records. Names are those of the
// preferences record's fields; Unused entries are stretches the program does not map (the one
// at 12 is the word the server's mirror gives out for the keypad-lock control "LK03").
#pragma once
#include "records/instrument/block_field.h"

namespace norv::preferences_block {

using blocks::BlockField;
using blocks::FieldType;

// The end of the last entry: NetworkPassword starts at 6388 and takes 264 bytes, 6388 + 264 =
// 6652. Inserting or resizing an entry moves every later offset and this size with it.
constexpr uint32_t kSize = 6652;

// Reference spectra: four octave spectra of 12 floats and four third-octave spectra of 36,
// with their names; DisplayOptions 8 words; SMSOutType/SMSOutNumber 3 entries.
inline constexpr BlockField CalWhileLocked{"CalWhileLocked", 0, FieldType::Int, 4};
// A single 4-byte value takes 12 bytes of the block, because the offsets advance by the element
// size plus 8. That is why this entry starts at 12 and LockMode at 24. The same 8 bytes are added
// to each text and each float array. The number in an Unused name is the entry's offset.
inline constexpr BlockField Unused12{"Unused12", 12, FieldType::Unused, 4};
inline constexpr BlockField LockMode{"LockMode", 24, FieldType::Int, 4};
inline constexpr BlockField LockCombination{"LockCombination", 36, FieldType::Int, 4};
inline constexpr BlockField DateFormat{"DateFormat", 48, FieldType::Int, 4};
inline constexpr BlockField AutoSyncDateTime{"AutoSyncDateTime", 60, FieldType::Int, 4};
inline constexpr BlockField DecimalFormat{"DecimalFormat", 72, FieldType::Int, 4};
inline constexpr BlockField AutoStore{"AutoStore", 84, FieldType::Int, 4};
inline constexpr BlockField ResetPrompt{"ResetPrompt", 96, FieldType::Int, 4};
inline constexpr BlockField Language{"Language", 108, FieldType::Int, 4};
inline constexpr BlockField PwrSaveTime{"PwrSaveTime", 120, FieldType::Int, 4};
inline constexpr BlockField PwrAutoOffTime{"PwrAutoOffTime", 132, FieldType::Int, 4};
inline constexpr BlockField BackLiteState{"BackLiteState", 144, FieldType::Int, 4};
inline constexpr BlockField PwrBackLiteTime{"PwrBackLiteTime", 156, FieldType::Int, 4};
inline constexpr BlockField BatteryType{"BatteryType", 168, FieldType::Int, 4};
inline constexpr BlockField JackFunction{"JackFunction", 180, FieldType::Int, 4};
inline constexpr BlockField DispContrast{"DispContrast", 192, FieldType::Int, 4};
inline constexpr BlockField VoiceCompression{"VoiceCompression", 204, FieldType::Int, 4};
inline constexpr BlockField OverWrite{"OverWrite", 216, FieldType::Int, 4};
inline constexpr BlockField TactEnable{"TactEnable", 228, FieldType::Int, 4};
inline constexpr BlockField Unused240{"Unused240", 240, FieldType::Unused, 4};
inline constexpr BlockField USBStorage{"USBStorage", 252, FieldType::Int, 4};
// The size is that of one whole spectrum, 12 floats of 4 bytes, and the 4 counts spectra, so the
// element index picks a spectrum and not a band. Spectra are 48 + 8 = 56 bytes apart: 264, 320,
// 376 and 432, ending at 488.
inline constexpr BlockField OctaveRefSpectrum{"OctaveRefSpectrum", 264, FieldType::FloatArray, 48, 4};
// One element is 36 floats, 144 bytes, and the step is 152, so the four spectra end at 488 + 4 *
// 152 = 1096.
inline constexpr BlockField ThirdOctaveRefSpectrum{"ThirdOctaveRefSpectrum", 488, FieldType::FloatArray, 144, 4};
inline constexpr BlockField StartupTab{"StartupTab", 1096, FieldType::Int, 4};
// Eight separate elements 12 bytes apart, from 1108 to 1192, unlike a FloatArray, whose floats lie
// together inside one element.
inline constexpr BlockField DisplayOptions{"DisplayOptions", 1108, FieldType::Int, 4, 8};
// Six unmapped words held as one entry: 6 * 12 = 72 bytes, which brings the next offset to 1276.
// Without it the table would have a gap here.
inline constexpr BlockField Unused1204{"Unused1204", 1204, FieldType::Unused, 4, 6};
// A text element is 256 bytes with a step of 264. Writing stores at most 255 characters and a
// zero, while a stored text with no zero reads back as all 256 bytes.
inline constexpr BlockField PhoneNumber{"PhoneNumber", 1276, FieldType::Text, 256};
inline constexpr BlockField Password{"Password", 1540, FieldType::Text, 256};
inline constexpr BlockField MonitorNumber{"MonitorNumber", 1804, FieldType::Int, 4};
inline constexpr BlockField ModemInit{"ModemInit", 1816, FieldType::Text, 256};
inline constexpr BlockField ModemMode{"ModemMode", 2080, FieldType::Int, 4};
inline constexpr BlockField DialoutSettings{"DialoutSettings", 2092, FieldType::Int, 4};
inline constexpr BlockField WirelessMode{"WirelessMode", 2104, FieldType::Int, 4};
inline constexpr BlockField EdgeApn{"EdgeApn", 2116, FieldType::Text, 256};
inline constexpr BlockField EdgeApnUsername{"EdgeApnUsername", 2380, FieldType::Text, 256};
inline constexpr BlockField EdgeApnPassword{"EdgeApnPassword", 2644, FieldType::Text, 256};
inline constexpr BlockField EdgePassword{"EdgePassword", 2908, FieldType::Text, 256};
// Holds the place between EdgePassword and UnitConv, so that the entries still cover the block
// without a gap.
inline constexpr BlockField Unused3172{"Unused3172", 3172, FieldType::Unused, 4};
inline constexpr BlockField UnitConv{"UnitConv", 3184, FieldType::Int, 4};
inline constexpr BlockField GPSMode{"GPSMode", 3196, FieldType::Int, 4};
inline constexpr BlockField RandomCorrection{"RandomCorrection", 3208, FieldType::Int, 4};
inline constexpr BlockField USBHostPortOnOff{"USBHostPortOnOff", 3220, FieldType::Int, 4};
inline constexpr BlockField TimezoneHours{"TimezoneHours", 3232, FieldType::Int, 4};
inline constexpr BlockField TimezoneMinutes{"TimezoneMinutes", 3244, FieldType::Int, 4};
inline constexpr BlockField LogicIn{"LogicIn", 3256, FieldType::Int, 4};
inline constexpr BlockField LogicOut{"LogicOut", 3268, FieldType::Int, 4};
// The same index, 0 to 3, selects a spectrum in OctaveRefSpectrum and its name here, though the
// two entries lie some 3000 bytes apart. The name for index 3 is at 3280 + 3 * 264 = 4072.
inline constexpr BlockField OctaveRefName{"OctaveRefName", 3280, FieldType::Text, 256, 4};
inline constexpr BlockField ThirdOctaveRefName{"ThirdOctaveRefName", 4336, FieldType::Text, 256, 4};
inline constexpr BlockField RS232Mode{"RS232Mode", 5392, FieldType::Int, 4};
inline constexpr BlockField BaudRate{"BaudRate", 5404, FieldType::Int, 4};
inline constexpr BlockField Unused5416{"Unused5416", 5416, FieldType::Unused, 4};
// The one single value in this block stored as a float; reading its four bytes as an integer would
// give the bit pattern, not the number.
inline constexpr BlockField ExtShutoffVoltage{"ExtShutoffVoltage", 5428, FieldType::Float, 4};
inline constexpr BlockField Unused5440{"Unused5440", 5440, FieldType::Unused, 4, 2};
// Types and numbers are two parallel arrays, not interleaved records: index 1 is at 5476 here and
// at 5500 + 264 = 5764 in SMSOutNumber. Both must keep the same count.
inline constexpr BlockField SMSOutType{"SMSOutType", 5464, FieldType::Int, 4, 3};
inline constexpr BlockField SMSOutNumber{"SMSOutNumber", 5500, FieldType::Text, 256, 3};
inline constexpr BlockField OptionMask{"OptionMask", 6292, FieldType::Int, 4};
// Typed Int and not Unused, so it counts as a mapped field. The 4 in its name is not its offset,
// unlike the numbers in the Unused names.
inline constexpr BlockField Reserved4{"Reserved4", 6304, FieldType::Int, 4};
inline constexpr BlockField Unused6316{"Unused6316", 6316, FieldType::Unused, 4, 4};
inline constexpr BlockField CommunicationsWatchdog{"CommunicationsWatchdog", 6364, FieldType::Int, 4};
inline constexpr BlockField KLP5503HeaterState{"KLP5503HeaterState", 6376, FieldType::Int, 4};
inline constexpr BlockField NetworkPassword{"NetworkPassword", 6388, FieldType::Text, 256};
// Every entry, in block order; together they cover the block exactly.
inline constexpr BlockField kFields[] = {
    CalWhileLocked,
    Unused12,
    LockMode,
    LockCombination,
    DateFormat,
    AutoSyncDateTime,
    DecimalFormat,
    AutoStore,
    ResetPrompt,
    Language,
    PwrSaveTime,
    PwrAutoOffTime,
    BackLiteState,
    PwrBackLiteTime,
    BatteryType,
    JackFunction,
    DispContrast,
    VoiceCompression,
    OverWrite,
    TactEnable,
    Unused240,
    USBStorage,
    OctaveRefSpectrum,
    ThirdOctaveRefSpectrum,
    StartupTab,
    DisplayOptions,
    Unused1204,
    PhoneNumber,
    Password,
    MonitorNumber,
    ModemInit,
    ModemMode,
    DialoutSettings,
    WirelessMode,
    EdgeApn,
    EdgeApnUsername,
    EdgeApnPassword,
    EdgePassword,
    Unused3172,
    UnitConv,
    GPSMode,
    RandomCorrection,
    USBHostPortOnOff,
    TimezoneHours,
    TimezoneMinutes,
    LogicIn,
    LogicOut,
    OctaveRefName,
    ThirdOctaveRefName,
    RS232Mode,
    BaudRate,
    Unused5416,
    ExtShutoffVoltage,
    Unused5440,
    SMSOutType,
    SMSOutNumber,
    OptionMask,
    Reserved4,
    Unused6316,
    CommunicationsWatchdog,
    KLP5503HeaterState,
    NetworkPassword};

// The count comes from the array itself, so a new entry reaches the layout once it is listed in
// kFields; declaring the constant alone is not enough.
inline constexpr blocks::BlockLayout kLayout{kFields, sizeof kFields / sizeof kFields[0], kSize};
// Checked while compiling, so an offset, size or count that breaks the coverage stops the build
// before any block is read or written with it.
static_assert(blocks::CoversBlock(kFields, sizeof kFields / sizeof kFields[0], kSize));

}  // namespace norv::preferences_block
