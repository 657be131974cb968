// The program's numeric locale. The program sets the C locale to the user's default at
// start-up, so texts formatted with printf follow the user's decimal separator. Formats that
// are not the system's own texts (registry files, XML inside workbooks) use "." always.
#pragma once
#include <string>

namespace platform {

// setlocale(LC_ALL, "") and returns the previous locale name, to restore at exit.
std::string SetUserLocale();
void RestoreLocale(const std::string& saved);
// The current decimal separator ("." or ",").
char DecimalSeparator();
// The list separator: ";" where the decimal separator is ",", "," otherwise.
char ListSeparator();
// Locale-independent number parsing; false when the text is not a number.
bool ParseFloatC(std::string_view text, double* out);
// The number at the start of `text` as the C runtime reads one (leading blanks skipped, the
// longest numeric prefix), with "," taken for the decimal point as "." is, whatever the
// locale: for texts that either decimal symbol may have written, and for a user who types the
// other one. `rest` gets what follows the number (the whole text, and 0 returned, when there is
// none).
double ReadLeadingNumber(std::string_view text, std::string_view* rest = nullptr);

}  // namespace platform
