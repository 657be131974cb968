// Start and end of a translation, the record count of a file, the header records and the
// bulk and value getters, on the library's one application object. The exports (exports.cpp)
// only guard and forward to these.
#pragma once
#include <cstdint>
#include <filesystem>

#include "translator/core/translator_app.h"

namespace norv::api {

// Loads stored file / record `fileNumber` of the file at path into the app (replacing what it
// held). Nonzero when the record was translated.
int StartTranslation(CNorvTranslatorApp& app, const std::filesystem::path& path, int fileNumber);
// Closes the data file, drops the record (and a temporary container made for it), sends TRN_END.
void EndTranslation(CNorvTranslatorApp& app);
// Records that a start call could select; 0 for anything unreadable.
int TotalRecords(const std::filesystem::path& path);
// Where a USB folder is converted before its translation.
std::filesystem::path TemporaryContainerPath();

// The header of the loaded record into 2932 bytes; false (nothing written) without a record.
bool FillHeaderEx(const CNorvRecord& r, uint8_t* out);
bool FillHeader(const CNorvRecord& r, uint8_t* out);
// A header text (1001-1006) into buf of bufLen characters; false for another id.
bool HeaderText(const CNorvRecord& r, int id, char16_t* buf, int bufLen);

void BulkCounts(CNorvTranslatorApp& app, uint32_t counts[6]);
int BulkData(CNorvTranslatorApp& app, const uint8_t* request, bool older);
int IntValue(CNorvTranslatorApp& app, int id, int* out);
int BinaryValue(CNorvTranslatorApp& app, int id, uint8_t* buf, int bufLen, uint32_t index);

}  // namespace norv::api
