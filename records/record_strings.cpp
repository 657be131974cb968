/*
 * Holds the English month abbreviations, calibration-date messages and preamp labels, and
 * registers them as string resources on the first EnsureRecordStrings call, which ParseDateText
 * makes before loading any.
 */
#include "records/record_strings.h"

#include "platform/resources.h"

namespace {
// Month order matters: ParseDateText compares with IDS_MONTH_JAN + m and takes month m + 1, so
// "MAR" at + 2 gives 3. It also replaces the %s with the rejected date text.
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
};
}  // namespace

// Called by the functions that need the texts, so the table is linked wherever they are.
void EnsureRecordStrings() {
  // A function-local static is constructed once, even with concurrent first calls, so later calls
  // register nothing again.
  static const platform::StringTableRegistrar registrar(kRecordStrings, sizeof kRecordStrings / sizeof kRecordStrings[0]);
}
