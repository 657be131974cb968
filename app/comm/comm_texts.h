// Texts of the instrument facade (string resources by id).
#pragma once
#include "platform/text.h"
#include "platform/ui/dialog_services.h"

namespace comm {

enum CommTextId : int {
  IDS_COMM_REMOTE_EXISTS = 431,
  IDS_COMM_NO_AGGREGATION = 528,
  IDS_COMM_NO_INTERFACE = 529,
  IDS_COMM_UNSAVED_DATA = 1179,
  IDS_COMM_SETTINGS_EDITED = 1187,
  IDS_LOG_RUN = 1188,
  IDS_COMM_MUST_STOP_FORMAT = 1189,
  IDS_LOG_STOP = 1193,
  IDS_COMM_RUNNING_RESET = 1194,
  IDS_LOG_DATA_RESET = 1197,
  IDS_PREAMP_DIRECT = 1200,
  IDS_PREAMP_OTHER = 1455,
  IDS_COMM_INSTRUMENT = 1679,
};

// The message shown when the server's object cannot be created for another reason.
constexpr const char* kServerMissingText =
    "libNorvServer.so was not found!\nPlease disconnnect any attached instruments and reinstall.\n";
inline CString CommText(const char* utf8) { return platform::FromUtf8(utf8); }

// Shows a message through the dialog services. A process without a GUI application (a tool,
// a test that installed no services) gets the platform's plain report instead of a window it
// could not show.
int ShowCommMessage(const QString& text, unsigned type, int stringId = 0);

}  // namespace comm
