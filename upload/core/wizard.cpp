/*
 * Carries one firmware upgrade from the user's choice of file to the final message and turns the
 * outcome into -1, 0 or 1. RunWizard builds a Wizard for a single call. Run reads the instrument's
 * state first, then has the image checked and the user's consent given, and only then branches to
 * the network or the USB path. Both paths send the bytes held in image_ since the check, run slow
 * calls through RunBeside so the window stays alive, and end in WaitUntilBack, whose answer
 * decides between success and a message about the state the instrument is left in.
 */
#include "upload/core/wizard.h"

#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/text.h"
#include "platform/uihook.h"
#include "upload/core/firmware_image.h"

namespace upload {
namespace {

namespace fs = std::filesystem;
using platform::FromUtf8;
using platform::ToUtf8;

const char16_t kCaption[] = u"Firmware Upgrade";
const char16_t kProgressTitle[] = u"Upgrading Firmware";

int Say(const std::string& text, unsigned type = platform::MB_OK | platform::MB_ICONINFORMATION) {
  return platform::ShowMessage(FromUtf8(text), kCaption, type);
}

void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// A VARIANT that frees what it holds.
struct Var {
  VARIANT v;
  // Initialised to empty, so the destructor can clear it even when the call meant to fill it
  // failed.
  Var() { VariantInit(&v); }
  ~Var() { VariantClear(&v); }
  Var(const Var&) = delete;
  Var& operator=(const Var&) = delete;
};

// Runs `work` on a thread of its own while this thread keeps the window alive: the
// window's Cancel stays pressable and the program's other windows repaint.
void RunBeside(platform::ProgressUi* progress, const std::function<void()>& work) {
  // Without a window there is nothing to pump, so the work runs on the calling thread. Callers get
  // the same guarantee either way: the work is complete when RunBeside returns.
  if (!progress) {
    work();
    return;
  }
  std::atomic<bool> done{false};
  std::thread worker([&] {
    work();
    done = true;
  });
  while (!done) {
    progress->Pump();
    SleepMs(20);
  }
  // The join is what lets callers read plain variables the work has written, such as `sent`,
  // `back` or `cancelled`, without a lock.
  worker.join();
}

class Wizard {
 public:
  Wizard(norv::Inorvcomm* comm, int type, const WizardTimes& times) : comm_(comm), type_(type), times_(times) {}
  int Run();

 private:
  bool RomMode(bool* known = nullptr);
  std::string Text(long info);
  bool Ready();
  bool ChooseImage();
  int OverNetwork();
  int OverUsb();
  // Waits until the instrument has left ROM mode and says it is ready; false on time-out.
  bool WaitUntilBack(int seconds, platform::ProgressUi* progress);
  int LeftInRomMode(const std::string& why);
  std::string CurrentText() const;

  // Borrowed: the wizard calls neither AddRef nor Release, so the caller keeps it alive for the
  // whole run.
  norv::Inorvcomm* comm_;
  int type_;
  WizardTimes times_;
  // Set once in Run. When true, model_ and firmware_ were not asked for and stay empty, which
  // ChooseImage and CurrentText depend on.
  bool romAtStart_ = false;
  std::string model_, firmware_;
  std::string path_;
  // Filled by ParseImage in ChooseImage. Sending works from these bytes and does not read the
  // chosen file again, so a later change to that file has no effect.
  FirmwareImage image_;
};

// False means either normal mode or no answer. A caller that must tell the two apart passes
// `known`, which is false when the read itself failed.
bool Wizard::RomMode(bool* known) {
  Var v;
  const HRESULT hr = comm_->GetSystemInfo(kInfoRomMode, 0, &v.v);
  if (known) *known = SUCCEEDED(hr);
  return SUCCEEDED(hr) && v.v.ulVal == 1;
}

// A failed read, a value that is not a string and a null string all come back as an empty string,
// which the callers take as unknown.
std::string Wizard::Text(long info) {
  Var v;
  if (FAILED(comm_->GetSystemInfo(info, 0, &v.v)) || v.v.vt != VT_BSTR || !v.v.bstrVal) return std::string();
  return ToUtf8(std::u16string_view(v.v.bstrVal, SysStringLen(v.v.bstrVal)));
}

// Ready as the server's own wait sees it: word 1 bit 0x80000, word 2 bit 0x80 and not 0x1000000.
bool Wizard::Ready() {
  Var v;
  // The three-element array is supplied by the caller for GetSystemInfo to fill; Var frees it on
  // every return.
  v.v.vt = VT_ARRAY | VT_UI4;
  v.v.parray = SafeArrayCreateVector(VT_UI4, 0, 3);
  if (!v.v.parray) return false;
  if (FAILED(comm_->GetSystemInfo(kInfoStatusWords, 0, &v.v))) return false;
  void* data = nullptr;
  if (FAILED(SafeArrayAccessData(v.v.parray, &data)) || !data) return false;
  uint32_t w[3];
  std::memcpy(w, data, sizeof w);
  // Unlocked before Var's destructor runs, because a locked array cannot be destroyed.
  SafeArrayUnaccessData(v.v.parray);
  // With w[1] = 0x80000, w[2] = 0x80 passes and w[2] = 0x1000080 does not.
  return (w[1] & 0x80000) && (w[2] & 0x80) && !(w[2] & 0x1000000);
}

std::string Wizard::CurrentText() const {
  if (romAtStart_) return "version unknown (ROM mode)";
  return firmware_.empty() ? std::string("version unknown") : firmware_;
}

// `why` holds the first reason for refusal, and each later check runs only while it is empty. A
// dismissed file dialog returns false silently; a refusal shows its reason first.
bool Wizard::ChooseImage() {
  const std::u16string chosen = platform::ChooseOpenFile(u"Choose a Firmware Image", u"Firmware images (*.nvfw)");
  if (chosen.empty()) return false;
  path_ = ToUtf8(chosen);
  std::vector<uint8_t> bytes;
  std::string why;
  std::error_code ec;
  if (!fs::is_regular_file(path_, ec)) {
    why = "The file cannot be read.";
  } else if (fs::file_size(path_, ec) > kMaxImageSize + 1) {
    why = ImageErrorText(ImageError::kTooLarge);
  } else {
    std::ifstream in(path_, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
    if (!in.good() && !in.eof()) why = "The file cannot be read.";
  }
  // The flow relies on ImageErrorText giving an empty string for kNone; any other text would
  // refuse a good image.
  if (why.empty()) why = ImageErrorText(ParseImage(bytes, &image_));
  // Outside ROM mode an instrument that does not name its model may be of any family; only the
  // boot loader of an unfinished upgrade is taken on trust, as it checks the family itself.
  if (why.empty() && model_.empty() && !romAtStart_)
    why = "The instrument's model could not be read, so this image cannot be matched to it.\nCheck the "
          "connection and try again.";
  // A Q47 image chosen for a "Vyx 2" stops here. With no model, which at this point means a start
  // in ROM mode, there is nothing to compare.
  if (why.empty() && !model_.empty() && !image_.FitsModel(model_))
    why = "This image is firmware for the " + image_.family + ", and the instrument is a " + model_ + ".";
  if (!why.empty()) {
    Say(path_ + "\n\n" + why + "\nThe instrument was not changed.", platform::MB_OK | platform::MB_ICONWARNING);
    return false;
  }
  return true;
}

int Wizard::Run() {
  if (type_ != kLinkUsb && type_ != kLinkNetwork) {
    Say("A firmware upgrade needs a USB or network connection to the instrument.\nConnect the instrument through "
        "USB (File > Upgrade Instrument) or the network link and try again.",
        platform::MB_OK | platform::MB_ICONWARNING);
    return -1;
  }
  bool known = false;
  romAtStart_ = RomMode(&known);
  // The model must be read before ChooseImage, which matches the image against it.
  if (!romAtStart_) {
    model_ = Text(kInfoModel);
    firmware_ = Text(kInfoFirmwareText);
  }
  if (!ChooseImage()) return -1;
  const std::string question =
      "The instrument's firmware will be replaced, and all stored data will be lost.\n\nInstrument: " +
      (model_.empty() ? std::string("instrument") : model_) + ", firmware " + CurrentText() + "\nImage: " +
      image_.family + " firmware " + image_.VersionText() +
      "\n\nDo not disconnect or switch off the instrument until the upgrade has finished.\nDo you want to continue?";
  // Last exit before the instrument is sent anything; any answer but Yes leaves it untouched.
  if (Say(question, platform::MB_YESNO | platform::MB_ICONWARNING) != platform::IDYES) return -1;
  return type_ == kLinkNetwork ? OverNetwork() : OverUsb();
}

bool Wizard::WaitUntilBack(int seconds, platform::ProgressUi* progress) {
  bool back = false;
  RunBeside(progress, [&] {
    const auto start = std::chrono::steady_clock::now();
    const auto end = start + std::chrono::seconds(seconds);
    const auto leaveRom = start + std::chrono::seconds(times_.leaveRomSeconds);
    while (std::chrono::steady_clock::now() < end) {
      bool known = false;
      const bool rom = RomMode(&known);
      // A failed read also makes `rom` false, so `known` is needed to keep a silent instrument
      // from counting as one that has left ROM mode.
      if (!rom && known && Ready()) {
        back = true;
        return;
      }
      // Still in the boot loader when it should have restarted: it kept the image back.
      if (rom && std::chrono::steady_clock::now() > leaveRom) return;
      SleepMs(500);
    }
  });
  return back;
}

// Returns 0, the result for an instrument that was touched but not finished, so callers can return
// this call directly.
int Wizard::LeftInRomMode(const std::string& why) {
  Say(why + "\n\nThe instrument is in ROM mode: it holds no complete firmware and cannot measure.\nTo finish, connect "
            "it through USB and choose File > Upgrade Instrument with a firmware image for it.",
      platform::MB_OK | platform::MB_ICONWARNING);
  return 0;
}

// The checked bytes go into a folder of our own under a plain name, so the instrument is sent
// exactly what was checked, under a name the module takes.
class StagedImage {
 public:
  // path_ is set only after a complete write, so an empty path() tells the caller that staging
  // failed.
  explicit StagedImage(const FirmwareImage& image) {
    const fs::path tmp = fs::temp_directory_path();
    std::string pattern = (tmp / "corvane-upgrade-XXXXXX").string();
    // mkdtemp replaces the X's in place, so `pattern` then holds the real folder name.
    if (!mkdtemp(pattern.data())) return;
    // Recorded before the file is written, so the destructor removes the folder even if the write
    // fails.
    folder_ = pattern;
    const fs::path file = folder_ / (image.family + "-" + image.VersionText() + ".nvfw");
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(image.bytes.data()), static_cast<std::streamsize>(image.bytes.size()));
    // Closing flushes the buffer, so a full disk may show only now; the stream is tested after it.
    out.close();
    if (out.good()) path_ = file;
  }
  ~StagedImage() {
    std::error_code ec;
    if (!folder_.empty()) fs::remove_all(folder_, ec);
  }
  // A copy's destructor would delete the folder while the other object still needs it.
  StagedImage(const StagedImage&) = delete;
  StagedImage& operator=(const StagedImage&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path folder_, path_;
};

HRESULT SetText(norv::Inorvcomm* comm, long op, const std::string& text) {
  Var v;
  v.v.vt = VT_BSTR;
  v.v.bstrVal = SysAllocString(FromUtf8(text));
  return comm->SetOperationVal(op, v.v);
}

int Wizard::OverNetwork() {
  // Lives until the function returns, so the file outlasts both the transfer and the wait.
  StagedImage staged(image_);
  if (staged.path().empty()) {
    Say("The firmware image could not be prepared for sending (the temporary folder cannot be written).\nThe "
        "instrument was not changed.",
        platform::MB_OK | platform::MB_ICONWARNING);
    return -1;
  }
  std::unique_ptr<platform::ProgressUi> progress = platform::CreateCancellableProgress(kProgressTitle);
  if (progress) {
    // The module takes the image whole: the transfer runs to its end.
    progress->SetCancellable(false);
    progress->SetText(u"Sending the firmware image to the instrument...");
  }
  // Both start as failures: when the upload fails, the apply step is skipped and `applied` still
  // reads as failed.
  HRESULT sent = E_FAIL, applied = E_FAIL;
  RunBeside(progress.get(), [&] {
    sent = SetText(comm_, kOpUploadRomFile, staged.path().string());
    // The upload takes the full local path, the apply step only the file name.
    if (SUCCEEDED(sent)) applied = SetText(comm_, kOpApplyRomFile, staged.path().filename().string());
  });
  if (progress) progress->SetText(u"Waiting for the instrument to restart...");
  // Waits even after a failed send, because the messages below depend on whether the instrument is
  // running, in ROM mode or silent.
  const bool back = WaitUntilBack(times_.comeBackSeconds, progress.get());
  bool known = false;
  const bool rom = RomMode(&known);
  progress.reset();
  if (SUCCEEDED(sent) && SUCCEEDED(applied) && back) {
    Say("The firmware upgrade has finished: the instrument was programmed with " + image_.family + " firmware " +
        image_.VersionText() + ".\nCorvane now connects to the instrument again.");
    return 1;
  }
  const std::string what = FAILED(sent) ? "The firmware image could not be sent to the instrument."
                                        : "The instrument did not complete the firmware upgrade.";
  if (rom) return LeftInRomMode(what);
  Say(what + (back ? "\nThe instrument is running and kept its firmware (" + CurrentText() + ")."
                   : "\nThe instrument did not answer afterwards; check it before you continue."),
      platform::MB_OK | platform::MB_ICONWARNING);
  return 0;
}

// Sends 1,032 bytes: the block size and block number as two 32-bit integers, then the data. `data`
// must have 1,024 readable bytes, which OverUsb ensures by padding the last block.
HRESULT SendBlock(norv::Inorvcomm* comm, int number, const uint8_t* data) {
  Var v;
  v.v.vt = VT_ARRAY | VT_UI1;
  v.v.parray = SafeArrayCreateVector(VT_UI1, 0, 8 + kRomBlockSize);
  if (!v.v.parray) return E_OUTOFMEMORY;
  void* p = nullptr;
  if (FAILED(SafeArrayAccessData(v.v.parray, &p)) || !p) return E_FAIL;
  auto* b = static_cast<uint8_t*>(p);
  const int32_t head[2] = {kRomBlockSize, number};
  std::memcpy(b, head, 8);
  std::memcpy(b + 8, data, kRomBlockSize);
  SafeArrayUnaccessData(v.v.parray);
  return comm->SetOperationVal(kOpRomBlock, v.v);
}

int Wizard::OverUsb() {
  std::unique_ptr<platform::ProgressUi> progress = platform::CreateCancellableProgress(kProgressTitle);
  if (progress) progress->SetText(u"Starting the instrument's programming mode...");
  // An instrument left in ROM mode by an unfinished upgrade skips the switch and goes straight to
  // programming.
  bool inRom = romAtStart_;
  if (!inRom) {
    RunBeside(progress.get(), [&] {
      comm_->SetOperation(kOpEnterRomMode);
      const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(times_.romEntrySeconds);
      while (!(inRom = RomMode()) && std::chrono::steady_clock::now() < end) SleepMs(250);
    });
    if (!inRom) {
      progress.reset();
      Say("The instrument did not enter its programming mode.\nIts firmware was not changed.",
          platform::MB_OK | platform::MB_ICONWARNING);
      // Asked once more, since the instrument may have switched just after the time-out; it then
      // counts as touched and the caller has to reconnect.
      return RomMode() ? 0 : -1;
    }
  }
  // The image whole, in blocks of 1,024 bytes; the last one padded with 0xFF (erased flash).
  std::vector<uint8_t> data = image_.bytes;
  // Rounds up to whole blocks: a 3,064-byte image gives (3064 + 1023) / 1024 = 3 blocks, or 3,072
  // bytes, the last 8 of them 0xFF. An exact multiple gains nothing.
  data.resize((data.size() + kRomBlockSize - 1) / kRomBlockSize * kRomBlockSize, 0xFF);
  const int count = static_cast<int>(data.size() / kRomBlockSize);
  if (progress) progress->SetRange(0, count);
  std::atomic<int> done{0};
  bool cancelled = false, failed = false;
  RunBeside(progress.get(), [&] {
    for (int i = 0; i < count; ++i) {
      // Looked at between blocks, so a block under way is always finished. This runs on the worker
      // while the calling thread pumps, so the progress object is used from both threads.
      if (progress && progress->Cancelled()) {
        cancelled = true;
        return;
      }
      if (FAILED(SendBlock(comm_, i, data.data() + static_cast<size_t>(i) * kRomBlockSize))) {
        failed = true;
        return;
      }
      done = i + 1;
      if (progress) {
        progress->SetPos(i + 1);
        progress->SetText(FromUtf8("Programming block " + std::to_string(i + 1) + " of " + std::to_string(count) +
                                   "..."));
      }
    }
  });
  // Either way the instrument is still in its boot loader, even if no block was sent. `done`
  // counts accepted blocks: if the third fails, it is 2 and the message names block 3.
  if (cancelled || failed) {
    progress.reset();
    return LeftInRomMode(cancelled ? "The upgrade was cancelled after " + std::to_string(done.load()) + " of " +
                                         std::to_string(count) + " blocks."
                                   : "The instrument stopped taking the firmware image at block " +
                                         std::to_string(done.load() + 1) + " of " + std::to_string(count) + ".");
  }
  if (progress) {
    // All blocks are sent and nothing checks Cancel from here on, so the button is disabled.
    progress->SetCancellable(false);
    progress->SetText(u"The instrument checks the new firmware and restarts...");
  }
  RunBeside(progress.get(), [&] { comm_->SetOperation(kOpFinishRom); });
  const bool back = WaitUntilBack(times_.comeBackSeconds, progress.get());
  progress.reset();
  if (!back) {
    // Still in ROM mode means the boot loader kept the image back; otherwise the instrument is
    // silent or not ready, and the message can only ask for a check.
    if (RomMode()) return LeftInRomMode("The instrument did not accept the firmware image it was sent.");
    Say("The instrument did not answer after it was programmed; check it before you continue.",
        platform::MB_OK | platform::MB_ICONWARNING);
    return 0;
  }
  Say("The firmware upgrade has finished: the instrument was programmed with " + image_.family + " firmware " +
      image_.VersionText() + ".\nCorvane now connects to the instrument again.");
  return 1;
}

}  // namespace

int RunWizard(norv::Inorvcomm* comm, int connectionType, const WizardTimes& times) {
  if (!comm) return -1;
  return Wizard(comm, connectionType, times).Run();
}

}  // namespace upload
