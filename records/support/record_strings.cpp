/*
 * Holds the texts behind the record model's string ids and hands them to the platform's string
 * registry as one table, on the first call of EnsureRecordStrings.
 */
#include "records/support/record_strings.h"

#include "platform/resources.h"

namespace {
// Ids are computed from a base, so the offsets must stay without gaps. Pressure is weather row 4,
// so its texts sit at + 8 and + 9, and both are present although they are equal. The degree sign
// is written as its two UTF-8 bytes, in a literal split before C and F: both letters are hex
// digits and would otherwise be read as part of the escape.
const platform::StringResource kRecordStrings[] = {
    {IDS_MONTH_JAN + 0, "JAN"},  {IDS_MONTH_JAN + 1, "FEB"},  {IDS_MONTH_JAN + 2, "MAR"},
    {IDS_MONTH_JAN + 3, "APR"},  {IDS_MONTH_JAN + 4, "MAY"},  {IDS_MONTH_JAN + 5, "JUN"},
    {IDS_MONTH_JAN + 6, "JUL"},  {IDS_MONTH_JAN + 7, "AUG"},  {IDS_MONTH_JAN + 8, "SEP"},
    {IDS_MONTH_JAN + 9, "OCT"},  {IDS_MONTH_JAN + 10, "NOV"}, {IDS_MONTH_JAN + 11, "DEC"},
    {IDS_CAL_DATE_LANGUAGE,
     "The cal history dates are in a different language \nthan the program. Check the cal history log \nand "
     "using a simple text editor such as wordpad,\nchange the month abbreviation appropriately. Or there may be "
     "just a bad date string in the log."},
    {IDS_BAD_CAL_DATE, "Bad Calibration date %s."},
    {IDS_PREAMP_DIRECT, "Direct"},
    {IDS_PREAMP_OTHER, "Other"},
    // Rows: wind speed (firmware 2 and later), wind speed (older firmware), temperature,
    // humidity, pressure, rain, rain rate, hail, hail rate, height.
    {IDS_WEATHER_UNIT + 0, "m/s"},                {IDS_WEATHER_UNIT + 1, "mi/h"},
    {IDS_WEATHER_UNIT + 2, "km/h"},               {IDS_WEATHER_UNIT + 3, "MPH"},
    {IDS_WEATHER_UNIT + 4, "\xC2\xB0" "C"},       {IDS_WEATHER_UNIT + 5, "\xC2\xB0" "F"},
    {IDS_WEATHER_UNIT + 6, "%RH"},                {IDS_WEATHER_UNIT + 7, "%RH"},
    {IDS_WEATHER_UNIT + 8, "hPa"},                {IDS_WEATHER_UNIT + 9, "hPa"},
    {IDS_WEATHER_UNIT + 10, "mm"},                {IDS_WEATHER_UNIT + 11, "in"},
    {IDS_WEATHER_UNIT + 12, "mm/hr"},             {IDS_WEATHER_UNIT + 13, "in/hr"},
    {IDS_WEATHER_UNIT + 14, "hits/cm\xC2\xB2"},   {IDS_WEATHER_UNIT + 15, "hits/in\xC2\xB2"},
    {IDS_WEATHER_UNIT + 16, "hits/cm\xC2\xB2h"},  {IDS_WEATHER_UNIT + 17, "hits/in\xC2\xB2h"},
    {IDS_WEATHER_UNIT + 18, "m"},                 {IDS_WEATHER_UNIT + 19, "ft"},
};
}  // namespace

// Called by the functions that need the texts, so the table is linked wherever they are.
void EnsureRecordStrings() {
  // A function-local static is constructed once, by the first caller, even when threads race. The
  // count comes from the array, so an added row is registered without a change here.
  static const platform::StringTableRegistrar registrar(kRecordStrings, sizeof kRecordStrings / sizeof kRecordStrings[0]);
}
