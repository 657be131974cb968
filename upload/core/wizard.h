// The firmware-upgrade wizard: chooses an image, checks it before anything touches the
// instrument, asks, sends it over the network link or programs it block by block over USB,
// waits for the instrument to come back and says how it ended. Its windows go through the
// platform's user-interface hook; it holds nothing but the server's interface.
//
// Result: -1 when the instrument was not touched (no file, a refused image, No, a link that
// cannot upgrade); 1 after an upgrade that finished; 0 when it was touched and did not finish
// (the instrument kept its firmware or waits in ROM mode: the wizard said which). The caller
// connects again for any result but -1.
#pragma once
#include "commserver/server/inorvcomm.h"

namespace upload {

// Connection types as the program passes them.
constexpr int kLinkUsb = 1;
constexpr int kLinkNetwork = 6;

// Operations and system information of the upgrade (the instrument's boot loader).
constexpr long kOpEnterRomMode = 33186;  // normal mode: restart into the boot loader
constexpr long kOpFinishRom = 33185;     // ROM mode: check what was programmed and run it
constexpr long kOpRomBlock = 0x30003;
constexpr long kOpUploadRomFile = 517;
constexpr long kOpApplyRomFile = 519;
constexpr long kInfoRomMode = 0x20A04;
constexpr long kInfoStatusWords = 0x20007;
constexpr long kInfoFirmwareText = 0x20000;
constexpr long kInfoModel = 0x20001;
constexpr int kRomBlockSize = 1024;
constexpr int kIdentityBlock = 8191;  // never written by an upgrade

// How long the wizard waits for the instrument (seconds); tests shorten nothing.
struct WizardTimes {
  int romEntrySeconds = 20;
  int leaveRomSeconds = 15;  // a boot loader that refused the image stays in ROM mode
  int comeBackSeconds = 120;
};

int RunWizard(norv::Inorvcomm* comm, int connectionType, const WizardTimes& times = {});

}  // namespace upload
