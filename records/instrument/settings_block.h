// The instrument's settings block: its whole measurement setup as one block of 6788 bytes,
// exchanged with the instrument in one request (control "CO01") and found, in this layout or an
// older one that the translator upgrades, inside every instrument data file.
//
// This is the one description of the block's places: the translator's readers, the fixtures
// that write data files, the communication server's mirror and the program's configuration
// records all go through these entries. Names are those of the configuration record's fields;
// the conversions between a stored value and its field (weighting indices to codes, seconds of
// day to hhmm, exchange rate minus 3, ...) belong to the code that takes the value.
#pragma once
#include "records/instrument/block_field.h"

namespace norv::settings_block {

using blocks::BlockField;
using blocks::FieldType;

// The end of the last entry, 6776 + 12 = 6788. Data files and the instrument use these places, so
// an offset may change only together with the block format itself.
constexpr uint32_t kSize = 6788;

// Indexed entries: MarkerText/MarkerEnable 10 markers; DoseName and the five dose criteria two
// sets; ExceedGroupA/B and ExceedenceTriggerLevel five trigger levels. DoseExchangeRate holds
// the exchange rate minus 3 (0 is 3 dB); RMSWeighting, PeakWeighting and Detector hold display
// indices (0 A/I, 1 C/F, 2 Z/S); DayTime, EveningTime and NightTime seconds of the day. The
// entries from InstrumentMode on are filled only by instruments with the room-acoustics, FFT
// and heater features; others leave them as they are.
inline constexpr BlockField BlockHeader{"BlockHeader", 0, FieldType::Int, 4};
// Takes 264 bytes, the 256 of the text and 8 more, so StableTime follows at 276. Writing a shorter
// text leaves the bytes behind its zero as they were, so two blocks with equal titles can still
// differ byte for byte.
inline constexpr BlockField OverallTitle{"OverallTitle", 12, FieldType::Text, 256};
inline constexpr BlockField StableTime{"StableTime", 276, FieldType::Int, 4};
inline constexpr BlockField MeasurementTime{"MeasurementTime", 288, FieldType::Int, 4};
inline constexpr BlockField MeasurementControl{"MeasurementControl", 300, FieldType::Int, 4};
inline constexpr BlockField DeltadB{"DeltadB", 312, FieldType::Float, 4};
inline constexpr BlockField MeasHistEnable{"MeasHistEnable", 324, FieldType::Int, 4};
inline constexpr BlockField MeasCounts{"MeasCounts", 336, FieldType::Int, 4};
inline constexpr BlockField IntervalTime{"IntervalTime", 348, FieldType::Int, 4};
inline constexpr BlockField ClockSynchEnable{"ClockSynchEnable", 360, FieldType::Int, 4};
inline constexpr BlockField DailyStoreEnable{"DailyStoreEnable", 372, FieldType::Int, 4};
inline constexpr BlockField DailyStoreTime{"DailyStoreTime", 384, FieldType::Int, 4};
inline constexpr BlockField DailyAutoCalCheckEnable{"DailyAutoCalCheckEnable", 396, FieldType::Int, 4};
inline constexpr BlockField DailyAutoCalTime{"DailyAutoCalTime", 408, FieldType::Int, 4};
// Dates are unsigned, unlike the times around them, so a value with the top bit set must not be
// taken as negative. EndDate follows the same rule.
inline constexpr BlockField StartDate{"StartDate", 420, FieldType::UInt, 4};
inline constexpr BlockField EndDate{"EndDate", 432, FieldType::UInt, 4};
// The three start and end pairs are separate entries, not one indexed entry, so code handling them
// has to name each one. Pairs two and three have an On entry in front, while this first pair has
// none. Start times are 36 bytes apart: 444, 480 and 516.
inline constexpr BlockField StartTime1{"StartTime1", 444, FieldType::Int, 4};
inline constexpr BlockField EndTime1{"EndTime1", 456, FieldType::Int, 4};
inline constexpr BlockField Timer2On{"Timer2On", 468, FieldType::Int, 4};
inline constexpr BlockField StartTime2{"StartTime2", 480, FieldType::Int, 4};
inline constexpr BlockField EndTime2{"EndTime2", 492, FieldType::Int, 4};
inline constexpr BlockField Timer3On{"Timer3On", 504, FieldType::Int, 4};
inline constexpr BlockField StartTime3{"StartTime3", 516, FieldType::Int, 4};
inline constexpr BlockField EndTime3{"EndTime3", 528, FieldType::Int, 4};
// Keeps the 12 bytes between EndTime3 and TimeHistoryEnable accounted for; the coverage check
// would otherwise find a gap at 540.
inline constexpr BlockField Unused540{"Unused540", 540, FieldType::Unused, 4};
inline constexpr BlockField TimeHistoryEnable{"TimeHistoryEnable", 552, FieldType::Int, 4};
inline constexpr BlockField TimeHistoryPeriod{"TimeHistoryPeriod", 564, FieldType::Int, 4};
// This word and THMiscFlags are unsigned, so bit 31 can be tested like the other bits. THFlags3 is
// the same kind of entry but lies far behind, at 6344, so the three cannot be read as one run.
inline constexpr BlockField THACZFlags{"THACZFlags", 576, FieldType::UInt, 4};
inline constexpr BlockField THMiscFlags{"THMiscFlags", 588, FieldType::UInt, 4};
// Reserved entries are typed Int and belong to the mapped fields, unlike the Unused ones. The
// number in the name is not the offset, which is 600 here.
inline constexpr BlockField Reserved196{"Reserved196", 600, FieldType::Int, 4};
inline constexpr BlockField Reserved200{"Reserved200", 612, FieldType::Int, 4};
inline constexpr BlockField ExceedHistEnable{"ExceedHistEnable", 624, FieldType::Int, 4};
inline constexpr BlockField ExceedTHEnable{"ExceedTHEnable", 636, FieldType::Int, 4};
inline constexpr BlockField ExceedSpectraLn{"ExceedSpectraLn", 648, FieldType::Int, 4};
inline constexpr BlockField ExceedMinDur{"ExceedMinDur", 660, FieldType::Float, 4};
inline constexpr BlockField TriggerMethod{"TriggerMethod", 672, FieldType::Int, 4};
inline constexpr BlockField ExceedContPeriod{"ExceedContPeriod", 684, FieldType::Int, 4};
inline constexpr BlockField ExceedTHPeriod{"ExceedTHPeriod", 696, FieldType::Int, 4};
// Ten texts with a step of 264, valid indices 0 to 9. The last starts at 708 + 9 * 264 = 3084 and
// ends where MarkerEnable begins, at 3348.
inline constexpr BlockField MarkerText{"MarkerText", 708, FieldType::Text, 256, 10};
// A parallel array: index i here belongs to index i of MarkerText, but the step is 12 instead of
// 264. Marker 9 is at 3348 + 108 = 3456.
inline constexpr BlockField MarkerEnable{"MarkerEnable", 3348, FieldType::Int, 4, 10};
// One value and not ten: this and MarkerPrePeriod have no count, so they take no marker index.
inline constexpr BlockField MarkerAudioTime{"MarkerAudioTime", 3468, FieldType::UInt, 4};
inline constexpr BlockField MarkerPrePeriod{"MarkerPrePeriod", 3480, FieldType::Int, 4};
// Seven in the morning is stored as 7 * 3600 = 25200, while the record's hhmm form of it is 700.
// Copying one into the other without the conversion gives a number that still looks like a
// plausible time.
inline constexpr BlockField DayTime{"DayTime", 3492, FieldType::Int, 4};
inline constexpr BlockField EveningTime{"EveningTime", 3504, FieldType::Int, 4};
inline constexpr BlockField NightTime{"NightTime", 3516, FieldType::Int, 4};
inline constexpr BlockField EveningPenalty{"EveningPenalty", 3528, FieldType::Float, 4};
inline constexpr BlockField NightPenalty{"NightPenalty", 3540, FieldType::Float, 4};
inline constexpr BlockField SaveSnpShtEnable{"SaveSnpShtEnable", 3552, FieldType::Int, 4};
inline constexpr BlockField SnapShotPeriod{"SnapShotPeriod", 3564, FieldType::Int, 4};
inline constexpr BlockField PreTrigPeriod{"PreTrigPeriod", 3576, FieldType::Int, 4};
inline constexpr BlockField AudioSnpShtEnable{"AudioSnpShtEnable", 3588, FieldType::Int, 4};
inline constexpr BlockField AudioSnpShtPeriod{"AudioSnpShtPeriod", 3600, FieldType::UInt, 4};
inline constexpr BlockField SaveDistTbleEnable{"SaveDistTbleEnable", 3612, FieldType::Int, 4};
inline constexpr BlockField DefaultName{"DefaultName", 3624, FieldType::Text, 256};
// The stored index follows the display order A, C, Z. It is not the code the record uses and has
// to be converted in both directions.
inline constexpr BlockField RMSWeighting{"RMSWeighting", 3888, FieldType::Int, 4};
inline constexpr BlockField PeakWeighting{"PeakWeighting", 3900, FieldType::Int, 4};
// Shares the 0 to 2 range with the weightings but not the meaning: 1 is F here and C in
// RMSWeighting, so one conversion cannot serve both.
inline constexpr BlockField Detector{"Detector", 3912, FieldType::Int, 4};
inline constexpr BlockField Gain20dB{"Gain20dB", 3924, FieldType::Int, 4};
inline constexpr BlockField Integration{"Integration", 3936, FieldType::Int, 4};
inline constexpr BlockField Reserved436{"Reserved436", 3948, FieldType::Int, 4};
// One element of 24 bytes, that is six floats side by side. The element index is always 0, and the
// six values are reached inside the element. The step of 32 puts OBARange at 3992.
inline constexpr BlockField LNPercentage{"LNPercentage", 3960, FieldType::FloatArray, 24};
inline constexpr BlockField OBARange{"OBARange", 3992, FieldType::Int, 4};
inline constexpr BlockField OBABandWidth{"OBABandWidth", 4004, FieldType::Int, 4};
inline constexpr BlockField OBASpectraMax{"OBASpectraMax", 4016, FieldType::Int, 4};
inline constexpr BlockField OBAFreqWeighting{"OBAFreqWeighting", 4028, FieldType::Int, 4};
// Index 0 or 1 selects the dose set here and in the five entries that follow. The second name is
// at 4040 + 264 = 4304.
inline constexpr BlockField DoseName{"DoseName", 4040, FieldType::Text, 256, 2};
inline constexpr BlockField DoseThreshold{"DoseThreshold", 4568, FieldType::Float, 4, 2};
inline constexpr BlockField DoseThreshEnable{"DoseThreshEnable", 4592, FieldType::Int, 4, 2};
// An exchange rate of 5 dB is stored as 2. Since a stored 0 is a real setting, 3 dB, and an entry
// that lies beyond a short block also reads as 0, a reader cannot tell the two apart by the value.
inline constexpr BlockField DoseExchangeRate{"DoseExchangeRate", 4616, FieldType::Int, 4, 2};
// The sets are at 4640 and 4652. An index of 2 would fall on 4664, the first
// DoseCriterionDuration, so the accessors ignore an index past the count: such a read gives 0 and
// such a write changes nothing.
inline constexpr BlockField DoseCriterionLevel{"DoseCriterionLevel", 4640, FieldType::Float, 4, 2};
inline constexpr BlockField DoseCriterionDuration{"DoseCriterionDuration", 4664, FieldType::Float, 4, 2};
// Five elements 12 bytes apart, 4688 to 4736. The same index 0 to 4 selects the trigger level
// here, in ExceedGroupB and in ExceedenceTriggerLevel.
inline constexpr BlockField ExceedGroupA{"ExceedGroupA", 4688, FieldType::Int, 4, 5};
inline constexpr BlockField ExceedGroupB{"ExceedGroupB", 4748, FieldType::Int, 4, 5};
// Floats, while the two groups with the same index are integers. The fifth level is at 4808 + 48 =
// 4856.
inline constexpr BlockField ExceedenceTriggerLevel{"ExceedenceTriggerLevel", 4808, FieldType::Float, 4, 5};
inline constexpr BlockField DynamicTrigOffset{"DynamicTrigOffset", 4868, FieldType::Float, 4};
inline constexpr BlockField DynamicResponse{"DynamicResponse", 4880, FieldType::Int, 4};
inline constexpr BlockField WindScale{"WindScale", 4892, FieldType::Float, 4};
// A text among single values: the next entry is 264 bytes on, at 5168, and not 12.
inline constexpr BlockField WindUnits{"WindUnits", 4904, FieldType::Text, 256};
inline constexpr BlockField WindDirection{"WindDirection", 5168, FieldType::Int, 4};
inline constexpr BlockField WindThreshold{"WindThreshold", 5180, FieldType::Float, 4};
inline constexpr BlockField WindExcdLevel{"WindExcdLevel", 5192, FieldType::Float, 4};
inline constexpr BlockField WindHysteresis{"WindHysteresis", 5204, FieldType::Float, 4};
inline constexpr BlockField WindPause{"WindPause", 5216, FieldType::Int, 4};
// The ADC1 and ADC2 entries have the same four parts in the same order, scale, offset, units and
// description, but are separate names and not one entry with a count. Each ADC2 entry lies 12 + 12
// + 264 + 264 = 552 bytes behind its ADC1 partner.
inline constexpr BlockField ADC1Scale{"ADC1Scale", 5228, FieldType::Float, 4};
inline constexpr BlockField ADC1Offset{"ADC1Offset", 5240, FieldType::Float, 4};
inline constexpr BlockField ADC1Units{"ADC1Units", 5252, FieldType::Text, 256};
inline constexpr BlockField ADC1Description{"ADC1Description", 5516, FieldType::Text, 256};
inline constexpr BlockField ADC2Scale{"ADC2Scale", 5780, FieldType::Float, 4};
inline constexpr BlockField ADC2Offset{"ADC2Offset", 5792, FieldType::Float, 4};
inline constexpr BlockField ADC2Units{"ADC2Units", 5804, FieldType::Text, 256};
inline constexpr BlockField ADC2Description{"ADC2Description", 6068, FieldType::Text, 256};
inline constexpr BlockField AudioSampleRate{"AudioSampleRate", 6332, FieldType::UInt, 4};
// In a block cut off inside this entry it reads as 0, and a write leaves the bytes that are there
// untouched, because an entry is handled whole or not at all.
inline constexpr BlockField THFlags3{"THFlags3", 6344, FieldType::UInt, 4};
inline constexpr BlockField SpectralLnMode{"SpectralLnMode", 6356, FieldType::Int, 4};
inline constexpr BlockField ExceedThMaxCount{"ExceedThMaxCount", 6368, FieldType::Int, 4};
inline constexpr BlockField ExceedThPreRecordCnt{"ExceedThPreRecordCnt", 6380, FieldType::Int, 4};
inline constexpr BlockField SoundRange{"SoundRange", 6392, FieldType::Int, 4};
inline constexpr BlockField Reserved740{"Reserved740", 6404, FieldType::Int, 4};
// Stands apart from ExceedThPreRecordCnt, with SoundRange and Reserved740 in between: entries
// follow the order of the block, not their subject, and must not be regrouped.
inline constexpr BlockField ExceedThPostRecordCount{"ExceedThPostRecordCount", 6416, FieldType::Int, 4};
inline constexpr BlockField WeatherOption{"WeatherOption", 6428, FieldType::Int, 4};
// As not all instruments fill the entries from here on, a value found in them is a setting only
// when the instrument has the feature; a zero or an odd number alone proves nothing.
inline constexpr BlockField InstrumentMode{"InstrumentMode", 6440, FieldType::Int, 4};
inline constexpr BlockField RAExitTime{"RAExitTime", 6452, FieldType::Int, 4};
inline constexpr BlockField RALowestFreq{"RALowestFreq", 6464, FieldType::Int, 4};
inline constexpr BlockField RAHighestFreq{"RAHighestFreq", 6476, FieldType::Int, 4};
inline constexpr BlockField Unused6488{"Unused6488", 6488, FieldType::Unused, 4};
inline constexpr BlockField RT60NoiseType{"RT60NoiseType", 6500, FieldType::Int, 4};
inline constexpr BlockField Unused6512{"Unused6512", 6512, FieldType::Unused, 4};
// This and RT60TriggerLevel are the only floats among the entries from InstrumentMode on; their
// neighbours are integers of the same size, so a mixed-up type would not show in the offsets.
inline constexpr BlockField RT60NoiseAttenuation{"RT60NoiseAttenuation", 6524, FieldType::Float, 4};
inline constexpr BlockField RT60Method{"RT60Method", 6536, FieldType::Int, 4};
inline constexpr BlockField RT60TriggerSource{"RT60TriggerSource", 6548, FieldType::Int, 4};
inline constexpr BlockField RT60TriggerLevel{"RT60TriggerLevel", 6560, FieldType::Float, 4};
inline constexpr BlockField RT60Bandwidth{"RT60Bandwidth", 6572, FieldType::Int, 4};
inline constexpr BlockField RT60BuildTime{"RT60BuildTime", 6584, FieldType::Int, 4};
inline constexpr BlockField RT60RunTime{"RT60RunTime", 6596, FieldType::Int, 4};
inline constexpr BlockField RT60RunCount{"RT60RunCount", 6608, FieldType::Int, 4};
inline constexpr BlockField RT60SamplePeriod{"RT60SamplePeriod", 6620, FieldType::Int, 4};
inline constexpr BlockField RT60SaveAverage{"RT60SaveAverage", 6632, FieldType::Int, 4};
inline constexpr BlockField RT60SaveAll{"RT60SaveAll", 6644, FieldType::Int, 4};
inline constexpr BlockField FFTWindow{"FFTWindow", 6656, FieldType::Int, 4};
inline constexpr BlockField FFTBandwidth{"FFTBandwidth", 6668, FieldType::Int, 4};
inline constexpr BlockField FFTNumLines{"FFTNumLines", 6680, FieldType::Int, 4};
inline constexpr BlockField FFTRunMode{"FFTRunMode", 6692, FieldType::Int, 4};
inline constexpr BlockField FFTTonality{"FFTTonality", 6704, FieldType::Int, 4};
inline constexpr BlockField ToneSeekDelta{"ToneSeekDelta", 6716, FieldType::Int, 4};
inline constexpr BlockField RegressionRange{"RegressionRange", 6728, FieldType::Int, 4};
inline constexpr BlockField HeaterState{"HeaterState", 6740, FieldType::Int, 4};
inline constexpr BlockField HeaterEnaTime{"HeaterEnaTime", 6752, FieldType::Int, 4};
inline constexpr BlockField HeaterDisTime{"HeaterDisTime", 6764, FieldType::Int, 4};
// Closes the block. Although nothing is mapped here, dropping it would end the entries at 6776, 12
// bytes short of kSize.
inline constexpr BlockField Unused6776{"Unused6776", 6776, FieldType::Unused, 4};
// Every entry, in block order; together they cover the block exactly.
inline constexpr BlockField kFields[] = {
    BlockHeader,
    OverallTitle,
    StableTime,
    MeasurementTime,
    MeasurementControl,
    DeltadB,
    MeasHistEnable,
    MeasCounts,
    IntervalTime,
    ClockSynchEnable,
    DailyStoreEnable,
    DailyStoreTime,
    DailyAutoCalCheckEnable,
    DailyAutoCalTime,
    StartDate,
    EndDate,
    StartTime1,
    EndTime1,
    Timer2On,
    StartTime2,
    EndTime2,
    Timer3On,
    StartTime3,
    EndTime3,
    Unused540,
    TimeHistoryEnable,
    TimeHistoryPeriod,
    THACZFlags,
    THMiscFlags,
    Reserved196,
    Reserved200,
    ExceedHistEnable,
    ExceedTHEnable,
    ExceedSpectraLn,
    ExceedMinDur,
    TriggerMethod,
    ExceedContPeriod,
    ExceedTHPeriod,
    MarkerText,
    MarkerEnable,
    MarkerAudioTime,
    MarkerPrePeriod,
    DayTime,
    EveningTime,
    NightTime,
    EveningPenalty,
    NightPenalty,
    SaveSnpShtEnable,
    SnapShotPeriod,
    PreTrigPeriod,
    AudioSnpShtEnable,
    AudioSnpShtPeriod,
    SaveDistTbleEnable,
    DefaultName,
    RMSWeighting,
    PeakWeighting,
    Detector,
    Gain20dB,
    Integration,
    Reserved436,
    LNPercentage,
    OBARange,
    OBABandWidth,
    OBASpectraMax,
    OBAFreqWeighting,
    DoseName,
    DoseThreshold,
    DoseThreshEnable,
    DoseExchangeRate,
    DoseCriterionLevel,
    DoseCriterionDuration,
    ExceedGroupA,
    ExceedGroupB,
    ExceedenceTriggerLevel,
    DynamicTrigOffset,
    DynamicResponse,
    WindScale,
    WindUnits,
    WindDirection,
    WindThreshold,
    WindExcdLevel,
    WindHysteresis,
    WindPause,
    ADC1Scale,
    ADC1Offset,
    ADC1Units,
    ADC1Description,
    ADC2Scale,
    ADC2Offset,
    ADC2Units,
    ADC2Description,
    AudioSampleRate,
    THFlags3,
    SpectralLnMode,
    ExceedThMaxCount,
    ExceedThPreRecordCnt,
    SoundRange,
    Reserved740,
    ExceedThPostRecordCount,
    WeatherOption,
    InstrumentMode,
    RAExitTime,
    RALowestFreq,
    RAHighestFreq,
    Unused6488,
    RT60NoiseType,
    Unused6512,
    RT60NoiseAttenuation,
    RT60Method,
    RT60TriggerSource,
    RT60TriggerLevel,
    RT60Bandwidth,
    RT60BuildTime,
    RT60RunTime,
    RT60RunCount,
    RT60SamplePeriod,
    RT60SaveAverage,
    RT60SaveAll,
    FFTWindow,
    FFTBandwidth,
    FFTNumLines,
    FFTRunMode,
    FFTTonality,
    ToneSeekDelta,
    RegressionRange,
    HeaterState,
    HeaterEnaTime,
    HeaterDisTime,
    Unused6776};

// Built from kFields, so code that walks the layout sees just the entries listed there, in that
// order. A new entry needs both its constant and its line in the list.
inline constexpr blocks::BlockLayout kLayout{kFields, sizeof kFields / sizeof kFields[0], kSize};
// Fails the build when the listed entries do not cover kSize exactly. It looks at places only:
// swapping the names of two neighbours of equal size, or giving a wrong type of the same size,
// leaves the coverage intact.
static_assert(blocks::CoversBlock(kFields, sizeof kFields / sizeof kFields[0], kSize));

}  // namespace norv::settings_block
