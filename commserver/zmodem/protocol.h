// The file-transfer layer the serial and wireless links hand their port to: start a receive
// on a port into a folder, ask how it goes, abort it. Each receive runs on a thread of its
// own and reports every step to the link's action callback with a FileRecord.
//
// Action codes passed to the callback:
//   1 receiving (data: bytes of the current file), 2 break (data: the error; the transfer has
//   ended), 3 synchronised, 4 retry, 5 file name (the record holds the name as sent; the
//   callback writes the target path and returns 0 skip, 1 receive, 2 resume from the local
//   file), 6 file complete (data: its size), 10 batch (queue) complete.
// For every action but 5 a zero answer stops the transfer as a user break.
#pragma once
#include <memory>
#include <string>

#include "commserver/zmodem/file_record.h"
#include "commserver/zmodem/zreceiver.h"
#include "commserver/zmodem/zstream.h"

namespace zmodem {

enum Action : int {
  kActTxing = 0, kActRxing = 1, kActUserBreak = 2, kActSyn = 3, kActRetry = 4, kActFileName = 5,
  kActRxFin = 6, kActTxFin = 7, kActFileData = 8, kActBufferSize = 9, kActQueueFin = 10,
  kActConnectInfo = 32,
};

// The record argument points to a FileRecord. The same signature serves the port library's
// modem-connect progress (where the record is unused), so a link hands one callback to both.
using ActionCallback = int (*)(int port, int action, int data, void* record);

// Starts receiving on the port's stream (protocol must be kProtocolZmodem). 0 when started;
// -1 when a transfer already runs on the port or the arguments are bad.
int ProtocolReceive(int port, int protocol, const std::string& folder, ActionCallback callback,
                    std::shared_ptr<ZStream> stream, ReceiverOptions options = {});
// The same on the port library's port (the link's open port).
int ProtocolReceive(int port, int protocol, const std::string& folder, ActionCallback callback);
// Without a request: 1 while a transfer runs on the port, else 0. With a status request: the
// last error and current file name of the port's transfer, and after a file that could not be
// written the system's error number; with a user-break request: stops it.
int ProtocolQuery(int port, ProtocolRequest* request);
// Stops the port's transfer (the sender is sent the cancel sequence) and waits for its thread
// to end. The transfer notices the abort within a fraction of a second; timeoutMs only bounds
// how long a callback that is still running is waited for before -1 is returned (the thread
// is then joined by the next call on the port). 0 when no transfer is left.
int ProtocolAbort(int port, int timeoutMs);

}  // namespace zmodem
