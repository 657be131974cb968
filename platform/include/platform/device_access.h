// What a user needs on this system to open an instrument's device, in the words the program
// tells it: the USB link and the USB connect dialog say the same.
#pragma once
#include <string>

namespace platform {

// The udev rule that lets the logged-in user open the instruments on USB.
inline constexpr const char* kUdevRuleName = "70-corvane-instrument.rules";

// An instrument is on USB but this user may not open it: where the rule goes and how udev reads
// it again; serial lines and modems need the dialout group instead.
inline std::string UsbAccessDeniedText() {
  return std::string("The instrument is attached to USB, but this user is not allowed to open it.\n"
                     "The udev rule ") +
         kUdevRuleName +
         " grants access: installing Corvane puts it into\n"
         "<prefix>/lib/udev/rules.d (udev reads /usr/lib/udev/rules.d and /usr/local/lib/udev/rules.d;\n"
         "for another prefix, or from the source tree's tools/udev/, copy it into /etc/udev/rules.d). Run\n"
         "  sudo udevadm control --reload-rules && sudo udevadm trigger\n"
         "and plug the instrument in again. Instruments on a serial line or modem need the user in\n"
         "the group dialout instead (sudo usermod -aG dialout $USER, then log in again).";
}

}  // namespace platform
