// The stored connection choices: one table of "RecordDefaults" keys and defaults, written by
// the connect dialogs and read by the connection-string builder, so the two always agree.
// Widget-free. Value names compare without case in the registry, so "Analog Phone NUmber"
// and "Analog Phone Number" are the same value.
#pragma once
#include <string>

#include "platform/registry.h"

namespace connect_profile {

inline constexpr const char* kSection = "RecordDefaults";

struct IntKey {
  const char* name;
  int defaultValue;
  int Read() const { return platform::Profile::GetInt(kSection, name, defaultValue); }
  bool Write(int v) const { return platform::Profile::WriteInt(kSection, name, v); }
};

struct TextKey {
  const char* name;
  const char16_t* defaultValue;
  std::u16string Read() const { return platform::Profile::GetString(kSection, name, defaultValue); }
  bool Write(std::u16string_view v) const { return platform::Profile::WriteString(kSection, name, v); }
};

// Direct serial link.
inline constexpr IntKey kDirectPort{"Direct Port", 1};
inline constexpr IntKey kDirectBaudRate{"Direct BaudRate", 115200};

// Analog modem (a COM port or a TAPI line).
inline constexpr IntKey kAnalogCommPort{"Analog Comm Port", 1};
inline constexpr IntKey kAnalogPassword{"Analog Password", 52960374};
inline constexpr IntKey kAnalogBaudRate{"Analog BaudRate", 57600};
inline constexpr TextKey kAnalogModemInit{"Analog ModemInit", u"X4V0E0Q0M1S0=0S10=100"};
inline constexpr TextKey kAnalogPhoneNumber{"Analog Phone Number", u""};
inline constexpr TextKey kAnalogSaveFile{"Analog Save File", u"RemotePhones.dat"};
inline constexpr IntKey kAnalogUseTapi{"Analog Use TAPI", 1};
inline constexpr IntKey kAnalogTapiId{"Analog TAPI Id", 0};

// Network link to a remote site.
inline constexpr TextKey kSbcHostAddress{"SBC Host Address", u"192.168.1.10"};
inline constexpr IntKey kSbcIpAddress{"SBC IP Address", 0};
inline constexpr IntKey kSbcPort{"SBC Port", 2001};
inline constexpr IntKey kSbcTimeout{"SBC Timeout", 1};
inline constexpr TextKey kSbcNetworkPassword{"SBC Network Password", u""};

// Wireless modem that calls back.
inline constexpr IntKey kWirelessCommPort{"Wireless Comm Port", 0};
inline constexpr IntKey kWirelessPort{"Wireless Port", 19576};
inline constexpr IntKey kWirelessTimeout{"Wireless Timeout", 600};
inline constexpr IntKey kWirelessAddress{"Wireless Address", 0};
inline constexpr IntKey kWirelessPassword{"Wireless Password", 52960374};
inline constexpr TextKey kWirelessEmail{"Wireless Email", u"sms@example.invalid"};
inline constexpr TextKey kWirelessSaveFile{"Wireless Save File", u"RemoteSites.dat"};
inline constexpr TextKey kWirelessSmsMode{"Wireless SMS Mode", u"UNKNOWN"};

// One-time merges of the list files shipped beside the program.
inline constexpr const char* kConversions = "Conversions";
inline constexpr const char* kRemotePhones = "Remote Phones";
inline constexpr const char* kRemoteSites = "Remote Sites";

// The connection strings carry user text between ";" separators and the server's parser has
// no escape, so a field holding ";" would shift every later field.
inline bool IsSafeField(std::u16string_view text) { return text.find(u';') == std::u16string_view::npos; }

}  // namespace connect_profile
