// The Setup Manager's work without its window: the setups stored on the instrument (data group
// 1) beside the user setups of the PC's settings array, copied either way and deleted on
// either side; and the naming rules of the save dialog. Questions and reports go through the
// dialog services; the window (config_dialogs.*) only shows the two lists and their selection.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "config/config.h"
#include "platform/text.h"

class CConfigSettings;
class CNorvCommMngr;
class QWidget;

// A setup file on the instrument is a 36-byte header and the settings block.
constexpr size_t kSetupFileHeader = 36;
constexpr size_t kSetupFileSize = 6824;

// One setup stored on the instrument, as listed.
struct InstrumentSetup {
  CString name;          // display name (without the mode extension)
  int32_t kind = 0;      // the setup's instrument mode: 0 sound level, 1 RT-60, 2 FFT
  std::string fileName;  // as the instrument stores it, with its extension
  uint32_t size = 0;
  int32_t index = 0;     // on the instrument
};

class SetupManager {
 public:
  // The array and the current id are the caller's; `mngr` may be null (no connection).
  SetupManager(CConfigArray* setups, int32_t* currentId, CNorvCommMngr* mngr, QWidget* parent = nullptr);

  // Q47 from firmware 2.0 and Vyx from 2.1 store a setup as its name and ".s", ".r" or ".f".
  static bool UsesModeExtensions();
  // Mode 0 always; RT-60 and FFT setups only where the instrument and the "<Instrument
  // Settings>" record's option mask offer them.
  bool ModeAllowed(int32_t mode) const;

  // Reloads the instrument's setups (nothing without a connection).
  void LoadInstrumentList();
  // Renumbers the PC setups by position (the current id follows) and lists them.
  void FillPcList();
  const std::vector<InstrumentSetup>& InstrumentList() const { return instrument_; }
  // Array positions of the listed PC setups, in list order.
  const std::vector<int>& PcList() const { return pc_; }
  CConfigArray* Setups() const { return setups_; }

  // The buttons, each with the selected list rows in list order.
  void CopyToPc(const std::vector<int>& rows);
  void CopyToInstrument(const std::vector<int>& rows);
  void DeleteInstrumentSetups(const std::vector<int>& rows);
  void DeletePcSetups(const std::vector<int>& rows);

  // A setup file read from the instrument into the PC array: added, or replacing the listed
  // setup of that name; false when it could not be (a file of the wrong size included).
  bool AddReadSetup(const InstrumentSetup& entry, const std::vector<uint8_t>& file);

 private:
  CConfigArray* setups_;
  int32_t* currentId_;
  CNorvCommMngr* mngr_;
  QWidget* parent_;
  std::vector<InstrumentSetup> instrument_;
  std::vector<int> pc_;
};

// The save dialog's verdict on a name for a record of this mode: no text when the name may be
// taken; else the refusal to show (a warning for the two standard records and bad characters),
// or, with `confirm`, the question whether to overwrite another setup of that name.
struct SaveNameCheck {
  CString text;
  bool warning = false;
  bool confirm = false;
  bool Accepted() const { return text.empty(); }
};
SaveNameCheck CheckSaveName(const CConfigArray& setups, const CString& name, int32_t mode, int32_t currentId);
