/*
 * Loads one stored file into the application object, replacing the record held before. Each pass
 * parses through a fresh builder, whose side values are copied to the app; a raised repair flag
 * leads to one mend and a second pass.
 */
#include "translator/core/translator_app.h"

#include "translator/core/record_builder.h"

namespace norv {

CNorvTranslatorApp& CNorvTranslatorApp::Instance() {
  static CNorvTranslatorApp app;
  return app;
}

void CNorvTranslatorApp::DeleteRecord() {
  record.reset();
  recordIsStandIn = false;
  recordParseFailed = false;
  info = {};
  preferenceValues = {};
  hasTimeHistory = false;
  timeHistory = {};
  sampleRun.count = 0;
}

int TranslateStoredFile(CNorvTranslatorApp& app, const ContainerIndex& index, int32_t fileNumber) {
  const int32_t n = fileNumber < 1 ? 1 : fileNumber;
  app.DeleteRecord();
  app.record = std::make_unique<CNorvRecord>();
  uint64_t start = 0;
  uint32_t size = 0;
  // With 3 stored files, number 4 ends here with an empty record, while 0 or -2 was already read
  // as 1.
  if (n > index.count() || !index.Locate(app.dataFile, n, &start, &size)) {
    app.recordIsStandIn = true;
    return 0;
  }

  bool repaired = false;
  for (;;) {
    RecordBuilder builder(*app.record, app.dataFile);
    ParserState state;
    app.dataFile.Seek(start);
    const int result = ParseBinaryRecord(state, app.dataFile, size, &builder, app.Notify());
    app.info = builder.info();
    app.preferenceValues = builder.preferenceValues();
    app.hasTimeHistory = builder.hasTimeHistory();
    app.timeHistory = builder.timeHistory();
    // The second pass returns even if the flag is 1 again, so there are at most two parses.
    if (app.record->section13Word != 1 || repaired) {
      app.recordParseFailed = result == 0;
      return result;
    }
    // A run of recordings broke off: mend the lengths of this stored file and read it again.
    repaired = true;
    app.dataFile.notifyWindow = app.notifyWindow;
    app.dataFile.notifyMessage = app.notifyMessage;
    // The count comes from the broken parse's record, so this must run before DeleteRecord frees
    // it.
    app.dataFile.RepairRecordIndex(start, start + size, app.record->measLog.CountLogEntriesOfKind32());
    app.dataFile.Seek(index.dataStart());
    app.DeleteRecord();
    app.record = std::make_unique<CNorvRecord>();
  }
}

}  // namespace norv
