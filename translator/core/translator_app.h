// The translator library's one application object: the translation it holds (the record, the
// open data file), the window that receives progress notifications and the cursors of the
// section walk. Exactly one translation exists per process; the C interface runs every call
// on its caller's thread and never two at a time.
#pragma once
#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>

#include "platform/file.h"
#include "records/record/norv_record.h"
#include "translator/core/binary_container.h"
#include "translator/core/binary_file.h"
#include "translator/core/block_parser.h"
#include "translator/core/notify.h"

namespace norv {

class CNorvTranslatorApp {
 public:
  CNorvTranslatorApp() = default;
  ~CNorvTranslatorApp() = default;
  CNorvTranslatorApp(const CNorvTranslatorApp&) = delete;
  CNorvTranslatorApp& operator=(const CNorvTranslatorApp&) = delete;

  // The library's object, built when first used and kept until the library is unloaded.
  static CNorvTranslatorApp& Instance();
  int InitInstance() { return 1; }

  NotifyTarget Notify() const { return {notifyWindow, notifyMessage}; }
  // Drops the record and what its parse left beside it; the data file stays as it is.
  void DeleteRecord();
  // A record whose contents may be handed out: loaded, not the empty stand-in for a stored
  // file that does not exist (that one only gives a header of zeros), and not what is left of
  // a stored file whose parse failed (that one gives its header, so that the caller can name
  // the file, and nothing else: no section, no values, no instrument mode).
  bool RecordAnswers() const { return record && !recordIsStandIn && !recordParseFailed; }

  // Sets the cursors of both section walks and every item cursor back to 0.
  void ResetWalk() { cursors = {}; }

  std::unique_ptr<CNorvRecord> record;
  bool recordIsStandIn = false;
  bool recordParseFailed = false;
  CBinaryFile dataFile;
  HWND notifyWindow = nullptr;
  UINT notifyMessage = 0;
  // Cursors of the two section walks and the item cursors of the repeated sections.
  struct WalkCursors {
    uint32_t section = 0;       // the walk of the current section layout
    uint32_t olderSection = 0;  // the walk of the older layout
    uint32_t logEntry = 0;
    uint32_t voiceMessage = 0;
    uint32_t soundRecording = 0;
    uint32_t sample = 0;
    uint32_t interval = 0;
    uint32_t event = 0;
    uint32_t fftItem = 0;
  } cursors;
  uint32_t sourceIsArchive = 0;
  // The temporary container that a USB folder was converted into for this translation;
  // removed when the translation ends. The lock file beside it stays open (and locked) as long
  // as this process uses the name, so that a second process converts under a name of its own.
  std::filesystem::path temporaryContainer;
  platform::File temporaryLock;

  // What the parse of a stored file leaves beside the record.
  InfoHeaderValues info;
  std::array<int32_t, 7> preferenceValues{};
  bool hasTimeHistory = false;
  TimeHistoryStretch timeHistory;
  // The run of samples read last from the time-history stretch, from sample sampleRunFirst on.
  TimeHistoryItems sampleRun;
  uint32_t sampleRunFirst = 0;
};

// Parses stored file `fileNumber` (from 1; below 1 means 1) of the container whose size table
// `index` describes, from the app's open data file, into a new record that the app keeps.
// A parse that ends in a broken run of recordings repairs the record index of that stored
// file once and parses it again. The result is the last parse's: nonzero on success; the
// record stays loaded either way (empty when the stored file does not exist).
int TranslateStoredFile(CNorvTranslatorApp& app, const ContainerIndex& index, int32_t fileNumber);

}  // namespace norv
