/*
 * Supplies the report's fixed English wording, looked up by string identifier. The wording sits in
 * one constant table, and the lookup function hands that table to the platform's string resources
 * the first time it is called, then reads every text back through the shared resource loader. An
 * identifier can therefore also resolve to text that another table supplies.
 */
#include "shell/report_texts.h"

#include <iterator>

namespace shell {
namespace {

// IDS_EXCEEDANCE is a printf-style pattern: whoever formats it must pass a string and then a
// floating-point value, in that order. Static storage keeps the array alive for as long as the
// registrar may refer to it.
const platform::StringResource kReportStrings[] = {
    {IDS_FIRMWARE_VERSION, "Firmware Version"}, {IDS_START_TIME, "Start Time"},
    {IDS_MEAS_DESCRIPTION, "Measurement Description"}, {IDS_UNIT_SECONDS, "s"}, {IDS_NONE, "None"},
    {IDS_DOSE_NAME, "Name"}, {IDS_SECONDS, "s"}, {IDS_DOSE, "Dose"}, {IDS_USER, "User"},
    {IDS_LOCATION, "Location"}, {IDS_NOTE, "Note"}, {IDS_GENERAL_INFO, "General Information"},
    {IDS_SERIAL, "Serial Number"}, {IDS_MODEL, "Model"}, {IDS_JOB, "Job Description"}, {IDS_FILENAME, "Filename"},
    {IDS_STOP_TIME, "Stop Time"}, {IDS_RUN_TIME, "Run Time"}, {IDS_PRE_CAL, "Pre Calibration"},
    {IDS_POST_CAL, "Post Calibration"}, {IDS_CAL_DEVIATION, "Calibration Deviation"},
    {IDS_OVERALL_DATA, "Overall Data"}, {IDS_STATISTICS, "Statistics"},
    {IDS_EXCEEDANCE, "%s > %.1f dB (Exceedence Counts / Duration)"}, {IDS_SCREEN_DOSE, "Screen Dose"},
    {IDS_PROJECTED_DOSE, "Projected Dose"}, {IDS_TWA_PROJECTED, "TWA (Projected)"}, {IDS_SUFFIX_MAX, "max"},
    {IDS_SUFFIX_MIN, "min"}, {IDS_SUFFIX_PEAK_MAX, "peak (max)"}, {IDS_PAUSE, "Pause"}, {IDS_DURATION, "Duration"},
    {IDS_OVERLOAD_DURATION, "Overload Duration"}, {IDS_OBA_OVERLOAD_DURATION, "OBA Overload Duration"},
    {IDS_OVERLOADS, "# Overloads"}, {IDS_OBA_OVERLOADS, "# OBA Overloads"},
    {IDS_NO_DATA, "No Data to display. Runtime is less than or equal to 0."}, {IDS_LATITUDE, "Latitude"},
    {IDS_LONGITUDE, "Longitude"}, {IDS_ALTITUDE, "Altitude"}, {IDS_SHOW_DOSE1, "Show Dose 1"},
    {IDS_SHOW_DOSE2, "Show Dose 2"},
};
// "Other" (1455) belongs to the record model's table.

}  // namespace

// The function-local static is built once, on the first call and before that call's lookup, so no
// start-up order between source files matters.
QString ReportText(int id) {
  static const platform::StringTableRegistrar registrar(kReportStrings, std::size(kReportStrings));
  return QString::fromStdU16String(platform::LoadResString(id));
}

}  // namespace shell
