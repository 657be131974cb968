// What the configuration records need to know of the running program: the connected model,
// family, instrument mode and firmware, the facade, and where a message goes. The program
// installs its own context; tests install one with the values they need. Without one the
// records read the facade's globals (mode 0, messages to the standard error).
#pragma once
#include "platform/text.h"

class CNorvCommMngr;

class ConfigContext {
 public:
  virtual ~ConfigContext() = default;
  // The connected instrument's model text (its first three characters name the model).
  virtual CString InstrumentModel() const = 0;
  // 0 none, 1 Vyx, 2 Vyx SE, 3 Q47.
  virtual int InstrumentFamily() const = 0;
  // 0 sound level meter, 1 RT-60, 2 FFT.
  virtual int InstrumentMode() const = 0;
  // The facade's firmware version; 0.0 without a facade.
  virtual float FirmwareVersion() const = 0;
  // The facade (null when there is none) and whether it reports itself connected.
  virtual CNorvCommMngr* CommMngr() const = 0;
  virtual bool IsConnected() const = 0;
  // Shows a message to the user (a warning box in the program).
  virtual void ShowMessage(const CString& text) = 0;
  // The name shown for the connected model (the model text unless the program knows better).
  virtual CString InstrumentDisplayName() const { return InstrumentModel(); }

  bool IsQ47() const { return InstrumentModel().compare(0, 3, u"Q47") == 0; }
  // Model Q47 with at least this firmware; float against float, as the instrument reports it.
  bool IsQ47FirmwareAtLeast(float version) const { return IsQ47() && FirmwareVersion() >= version; }
  bool IsVyx() const { return InstrumentModel().compare(0, 3, u"Vyx") == 0; }
  bool IsVyxFirmwareAtLeast(float version) const { return IsVyx() && FirmwareVersion() >= version; }
};

// The context in use; never null.
ConfigContext& GetConfigContext();
// Installs a context (not owned); null restores the one that reads the facade's globals.
void SetConfigContext(ConfigContext* context);

// The values shared between the settings and preferences records; 99 means "not read yet".
// Every construction of a record sets all three to 99.
extern int g_nLastRs232Mode;
extern int g_nLastUsbHostPower;
extern int g_nLastWeatherOption;
constexpr int kNotReadYet = 99;
