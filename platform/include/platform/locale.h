// The program's numeric locale. The program sets the C locale to the user's default at
// start-up, so texts formatted with printf follow the user's decimal separator. Formats that
// are not the system's own texts (registry files, XML inside workbooks) use "." always.
#pragma once
#include <string>
#include <string_view>

namespace platform {

// setlocale(LC_ALL, "") and returns the previous locale name, to restore at exit. Where the
// user's decimal symbol is no single ASCII character (the Arabic U+066B of Pashto), numbers
// keep the C forms: the program's texts, files and list separator carry the symbol as one byte.
std::string SetUserLocale();
void RestoreLocale(const std::string& saved);
// The current decimal separator ("." or ",").
char DecimalSeparator();
// The list separator: ";" where the decimal separator is ",", "," otherwise.
char ListSeparator();
// Locale-independent number parsing; false when the text is not a number.
bool ParseFloatC(std::string_view text, double* out);
// A number as a user types it (UTF-8), in the C form strtod reads under the "C" locale
// ("-1234.5e3"); empty when the text is no such number. Taken beside ASCII digits: the
// Arabic-Indic, Persian and Devanagari digits; the locale's decimal symbol (and the Arabic
// one, U+066B); the locale's thousands separator between digits of the whole part where it
// groups them as the locale does ("1 234,5" in French, "1'234.5" in Swiss German, "12,34,567"
// in Indian English), with a blank or no-break space for a space-like separator and either
// apostrophe for an apostrophe. A group of another size ("12.5" in German, where "." groups)
// makes the text no number rather than a different one. Blanks around the number are allowed.
std::string UserNumberToC(std::string_view text);
// The number at the start of `text` as the C runtime reads one (leading blanks skipped, the
// longest numeric prefix), with "," taken for the decimal point as "." is, whatever the
// locale: for texts that either decimal symbol may have written, and for a user who types the
// other one. `rest` gets what follows the number (the whole text, and 0 returned, when there is
// none).
double ReadLeadingNumber(std::string_view text, std::string_view* rest = nullptr);

}  // namespace platform
