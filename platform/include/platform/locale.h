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

}  // namespace platform
