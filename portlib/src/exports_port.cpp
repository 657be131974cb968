// The exports that go to the module serving the port named in the call.
#include "exports_common.h"

// Port set-up, opening and state.
QL_PORT_FORWARD(int, ComInit, (int port))
QL_PORT_FORWARD(int, ComReset, (int port))
QL_PORT_FORWARD(int, ComResetEx, (int port, uint8_t mode), mode)
QL_DATA_FORWARD(int, ComOpen, (int port, const char* device, int baudRate, int reserved, uint16_t flags), device,
                baudRate, reserved, flags)
QL_PORT_FORWARD(int, ComInithCom, (int port, intptr_t handle), handle)
QL_PORT_FORWARD(int, ComValid, (int port))
QL_PORT_FORWARD(int, ComPortPresent, (int port))
QL_PORT_FORWARD(int, ComSetState, (int port, int baudRate, uint8_t dataBits, uint8_t stopBits, int parity, int flow),
                baudRate, dataBits, stopBits, parity, flow)
QL_PORT_FORWARD(int, ComSetStateEx,
                (int port, int baudRate, uint8_t dataBits, uint8_t stopBits, int parity, int flow, int options),
                baudRate, dataBits, stopBits, parity, flow, options)
QL_PORT_FORWARD(int, ComGetState,
                (int port, int* baudRate, uint8_t* dataBits, uint8_t* stopBits, char* parity, int* flow), baudRate,
                dataBits, stopBits, parity, flow)
QL_PORT_FORWARD(int, ComSaveState, (int port))
QL_PORT_FORWARD(int, ComSaveStateEx, (int port, QlPortState* state), state)
QL_PORT_FORWARD(int, ComRestoreState, (int port, const QlPortState* state), state)
QL_PORT_FORWARD(int, ComXCHGState, (int port, QlPortState* previous, const QlPortState* next), previous, next)
QL_PORT_FORWARD(intptr_t, ComGethCom, (int port))
QL_PORT_FORWARD(int, ComGetDCB, (int port, QlPortState* state), state)
QL_PORT_FORWARD(int, ComSetDCB, (int port, const QlPortState* state), state)
QL_PORT_FORWARD(int, ComSetDefaultConfig, (int port, uint8_t config), config)
QL_PORT_FORWARD(int, ComSetDefaultConfigEx,
                (int port, int baudRate, uint8_t dataBits, uint8_t stopBits, int parity, int flow), baudRate,
                dataBits, stopBits, parity, flow)
QL_PORT_FORWARD(int, ComGetBaudRate, (int port))
QL_PORT_FORWARD(int, ComGetMaxBaudRate, (int port))
QL_PORT_FORWARD(int, ComSetBaudRate, (int port, int baudRate), baudRate)
QL_PORT_FORWARD(int, ComGetSetBaudMultiplier, (int port, uint8_t multiplier), multiplier)
QL_PORT_FORWARD(int, ComSetFlow, (int port, uint8_t flow), flow)
QL_PORT_FORWARD(int, ComGetFlow, (int port))
QL_DATA_FORWARD(int, ComSetXONXOFFChars, (int port, int xonChar, int xoffChar), xonChar, xoffChar)
QL_DATA_FORWARD(int, ComGetXONXOFFChars, (int port))
QL_DATA_FORWARD(int, ComSetIrDA, (int port, int enable), enable)
QL_DATA_FORWARD(int, ComRS485, (int port, int enable), enable)
QL_DATA_FORWARD(int, ComEnableFIFO, (int port, int triggerLevel), triggerLevel)
QL_DATA_FORWARD(int, ComDisableFIFO, (int port))
QL_DATA_FORWARD(int, ComFIFOEnabled, (int port))
QL_PORT_FORWARD(int, ComResult, (int port))
QL_PORT_FORWARD(int, ComSetSCResult, (int port, uint16_t result), result)
QL_PORT_FORWARD(int, __GetUserCount, (int port))
QL_PORT_FORWARD(int, ComGetProcess, (int port))
QL_PORT_FORWARD(int, ComGetCharTime, (int port))
QL_PORT_FORWARD(int, ComDelegate, (int port, int toPort, int flags, intptr_t reserved), toPort, flags, reserved)

// Reading, writing and buffers.
QL_DATA_FORWARD(int, ComRead, (int port, uint8_t* byte), byte)
QL_DATA_FORWARD(int, ComReadEx, (int port, void* buffer, int length), buffer, length)
QL_DATA_FORWARD(int, ComWrite, (int port, uint8_t byte), byte)
QL_DATA_FORWARD(int, ComWriteEx, (int port, const void* buffer, int length), buffer, length)
QL_DATA_FORWARD(int, ComKickOut, (int port, uint8_t byte), byte)
QL_DATA_FORWARD(int, ComKickOutXOFF, (int port))
QL_DATA_FORWARD(int, ComKickOutXON, (int port))
QL_DATA_FORWARD(int, ComEnableTX, (int port))
QL_DATA_FORWARD(int, ComUngetChar, (int port, uint8_t byte), byte)
QL_DATA_FORWARD(int, ComSwapChar, (int port, uint8_t from, uint8_t to, int enable), from, to, enable)
QL_PORT_FORWARD(int, ComSpyChar, (int port, uint8_t flagChar), flagChar)
QL_PORT_FORWARD(int, ComSpyCharEx, (int port, const uint8_t* flagChars, uint8_t count, uint16_t reserved), flagChars,
                count, reserved)
QL_DATA_FORWARD(int, ComPeekByte, (int port, int offset), offset)
QL_DATA_FORWARD(int, ComPeekWord, (int port, int offset), offset)
QL_DATA_FORWARD(int, ComPeekLong, (int port, int offset), offset)
QL_DATA_FORWARD(int, ComPokeByte, (int port, int offset, int value), offset, value)
QL_DATA_FORWARD(int, ComPokeWord, (int port, int offset, int value), offset, value)
QL_DATA_FORWARD(int, ComPokeLong, (int port, int offset, int value), offset, value)
QL_DATA_FORWARD(int, ComBufSize, (int port, int which), which)
QL_DATA_FORWARD(int, ComBufCount, (int port, int which), which)
QL_DATA_FORWARD(int, ComBufClear, (int port, int which), which)
QL_DATA_FORWARD(int, ComBufFull, (int port, int which), which)
QL_DATA_FORWARD(int, ComBufEmpty, (int port, int which), which)
QL_DATA_FORWARD(int, ComSetBufSize, (int port, int rxSize, int txSize), rxSize, txSize)
QL_DATA_FORWARD(int, ComHWBufSize, (int port, int which), which)
QL_DATA_FORWARD(int, ComHWBufCount, (int port, int which), which)
QL_DATA_FORWARD(int, RS_TXInTime, (int port, uint8_t byte, int timeoutMs), byte, timeoutMs)
QL_DATA_FORWARD(int, RS_RXInTime, (int port, uint8_t* byte, int timeoutMs), byte, timeoutMs)
QL_DATA_FORWARD(int, RS_TXOnLine, (int port, uint8_t byte), byte)
QL_DATA_FORWARD(int, RS_RXOnLine, (int port, uint8_t* byte), byte)
QL_DATA_FORWARD(int, RS_TXCtlChar, (int port, uint8_t byte, int timeoutMs, int reserved), byte, timeoutMs, reserved)
QL_DATA_FORWARD(int, RS_WaitString,
                (int port, const char* text, char* received, int receivedSize, int timeoutMs, int ignoreCase,
                 int reserved),
                text, received, receivedSize, timeoutMs, ignoreCase, reserved)
QL_PORT_FORWARD(int, RS_WaitOutLineClear, (int port, int timeoutMs, int reserved), timeoutMs, reserved)
QL_PORT_FORWARD(int, ComFilterInit, (int port, void* rxFilter, void* txFilter), rxFilter, txFilter)
QL_DATA_FORWARD(int, ComFilterFlush, (int port, int which), which)
QL_DATA_FORWARD(int, ComFilterRX, (int port, int enable), enable)
QL_DATA_FORWARD(int, ComFilterTX, (int port, int enable), enable)

// Line and modem-control signals.
QL_DATA_FORWARD(int, ComModemState, (int port))
QL_DATA_FORWARD(int, ComLineState, (int port))
QL_DATA_FORWARD(int, ComXONState, (int port))
QL_DATA_FORWARD(int, ComSetXONState, (int port, int state), state)
QL_DATA_FORWARD(int, ComDTROn, (int port))
QL_DATA_FORWARD(int, ComRTSOn, (int port))
QL_DATA_FORWARD(int, ComDTROff, (int port))
QL_DATA_FORWARD(int, ComRTSOff, (int port))
QL_DATA_FORWARD(int, ComBreakOn, (int port))
QL_DATA_FORWARD(int, ComBreakOff, (int port))
QL_DATA_FORWARD(int, ComGetMCReg, (int port))
QL_DATA_FORWARD(int, ComPutMCReg, (int port, int bits), bits)
QL_DATA_FORWARD(int, ComStateDTR, (int port))
QL_DATA_FORWARD(int, ComStateRTS, (int port))
QL_DATA_FORWARD(int, ComStateCTS, (int port))
QL_DATA_FORWARD(int, ComStateDSR, (int port))
QL_DATA_FORWARD(int, ComStateDCD, (int port))
QL_DATA_FORWARD(int, ComStateRI, (int port))
QL_DATA_FORWARD(int, ComStateDeltaCTS, (int port))
QL_DATA_FORWARD(int, ComStateDeltaDSR, (int port))
QL_DATA_FORWARD(int, ComStateDeltaDCD, (int port))
QL_DATA_FORWARD(int, ComStateDeltaRI, (int port))
QL_DATA_FORWARD(int, RS_GetXONState, (int port))
QL_DATA_FORWARD(int, RS_SetXONState, (int port, int state), state)
QL_DATA_FORWARD(int, RS_ErrorState, (int port))
QL_DATA_FORWARD(int, RS_ModemState, (int port))
QL_DATA_FORWARD(int, RS_LineState, (int port))
QL_DATA_FORWARD(int, RS_Break, (int port))
QL_DATA_FORWARD(int, RS_XOFFLimit, (int port))
QL_DATA_FORWARD(int, RS_XONLimit, (int port))
QL_DATA_FORWARD(int, RS_SetXONLimit, (int port, int limit), limit)
QL_DATA_FORWARD(int, RS_SetXOFFLimit, (int port, int limit), limit)
QL_PORT_FORWARD(int, ComSetRIQuard, (int port, int guardMs), guardMs)

// Modem and dialling.
QL_PORT_FORWARD(int, RS_Carrier, (int port))
QL_PORT_FORWARD(int, RS_Dial, (int port, const char* dialText), dialText)
QL_PORT_FORWARD(int, RS_HangUp, (int port))
QL_PORT_FORWARD(int, RS_PickUp, (int port))
QL_PORT_FORWARD(int, RS_Ringing, (int port))
QL_PORT_FORWARD(int, RSH_HangUp, (int port))
QL_PORT_FORWARD(int, RSH_PickUp, (int port))
QL_PORT_FORWARD(int, RS_Connect, (int port, int timeoutMs, uint8_t mode, char* result, QlActionProc progress),
                timeoutMs, mode, result, progress)
QL_PORT_FORWARD(int, RSH_ModemInit, (int port, const char* initText), initText)
QL_PORT_FORWARD(int, RSH_ModemWaitOK, (int port))
QL_PORT_FORWARD(int, RS_ConnectEx,
                (int port, int timeoutMs, uint8_t mode, char* result, QlActionProc progress, const char* initText,
                 const char* dialText, int wait),
                timeoutMs, mode, result, progress, initText, dialText, wait)
QL_PORT_FORWARD(int, RS_ConnectState, (int port))
QL_PORT_FORWARD(int, RS_HangUpEx, (int port))

// Packets.
QL_DATA_FORWARD(int, RS_TXPacket, (int port, const void* data, int length, int* sent), data, length, sent)
QL_DATA_FORWARD(int, RS_RXPacket, (int port, void* buffer, int size, int* received), buffer, size, received)
QL_DATA_FORWARD(int, RS_TXPInTime, (int port, const void* data, int length, int timeoutMs, int* sent), data, length,
                timeoutMs, sent)
QL_DATA_FORWARD(int, RS_RXPInTime, (int port, void* buffer, int size, int timeoutMs, int* received), buffer, size,
                timeoutMs, received)
QL_DATA_FORWARD(int, RS_TXQPacket, (int port, const void* data, int length, int* sent), data, length, sent)
QL_DATA_FORWARD(int, RS_RXQPacket, (int port, void* buffer, int size, int* received), buffer, size, received)
QL_DATA_FORWARD(int, RS_TXPInTimeEx, (int port, const void* data, int length, int timeoutMs, int* sent), data,
                length, timeoutMs, sent)
QL_DATA_FORWARD(int, RS_RXPInTimeEx, (int port, void* buffer, int size, int timeoutMs, int* received), buffer, size,
                timeoutMs, received)
QL_DATA_FORWARD(int, RS_GetDataPacket,
                (int port, void* buffer, int size, int* received, uint8_t startChar, uint8_t endChar, int timeoutMs,
                 int gapMs, int reserved),
                buffer, size, received, startChar, endChar, timeoutMs, gapMs, reserved)

// Events, procedures, threads, locks and triggers.
QL_PORT_FORWARD(uint32_t, ComGetEvent, (int port))
QL_PORT_FORWARD(uint32_t, ComGetEventEx, (int port))
QL_PORT_FORWARD(int, ComGetSetEventMask, (int port, int set, uint8_t mask), set, mask)
QL_DATA_FORWARD(uint32_t, ComGetSetEventMaskEx, (int port, int set, uint32_t mask), set, mask)
QL_PORT_FORWARD(QlEventProc, ComGetSetEventProc, (int port, QlEventProc proc), proc)
QL_DATA_FORWARD(int, ComGetSetProcs, (int port, QlPortProcs* procs), procs)
QL_PORT_FORWARD(int, ComThreadState, (int port, uint16_t state), state)
QL_PORT_FORWARD(int, ComEventThreadState, (int port, uint16_t state), state)
QL_PORT_FORWARD(int, ComWriteThreadState, (int port, uint16_t state), state)
QL_PORT_FORWARD(int, ComGetThreadId, (int port, uint16_t which), which)
QL_PORT_FORWARD(int, ComGetSetPriority, (int port, int set, int priority), set, priority)
QL_PORT_FORWARD(int, ComEnterCritPortSec, (int port))
QL_PORT_FORWARD(int, ComLeaveCritPortSec, (int port))
QL_PORT_FORWARD(int, TriggerAdd, (int port, const char* text, int id), text, id)
QL_PORT_FORWARD(int, TriggerDel, (int port, const char* text, int id), text, id)
QL_PORT_FORWARD(int, TriggerClear, (int port))
QL_PORT_FORWARD(int, TriggerSignaled, (int port, const char* text, int reset), text, reset)
QL_PORT_FORWARD(int, TriggerSignaledId, (int port, int id, int reset), id, reset)
QL_PORT_FORWARD(int, TriggersEXMODEM, (int port, uint8_t enable), enable)
QL_PORT_FORWARD(int, TriggersKERMIT, (int port, uint8_t enable), enable)
QL_PORT_FORWARD(int, TriggersZMODEM, (int port, uint8_t enable), enable)

// Procedures called in the module that serves the port; the procedure comes first.
extern "C" int ComCallUserEventProc(QlEventProc proc, int port, uint32_t events) {
  // Written out by hand because the forwarding macros hand the port to the module as the first
  // argument, while here the procedure comes first and the port second. Using a macro would swap
  // the two for the module.
  auto& r = quenlink::Router();
  // Must run before Route, since initialisation is what fills the route table: it reads a
  // transport type for each of ports 0 to 254 and gives port 255 a route of its own. Port 2, for
  // example, gets its type from section COM3. The return value is not used, so a start that finds
  // no module does not stop the call at this point.
  r.EnsureInitialised();
  // The port chooses the module and the procedure has no influence on that choice. The procedure
  // pointer is passed along and not called here, so it runs, if at all, from inside the module.
  // The ordinal and the function type must name the same export, because the type tells CallEntry
  // how to call the entry found under that ordinal; a mismatch would pass arguments wrongly
  // without a compile error. The port and the event bits go on exactly as received.
  return quenlink::CallEntry<QL_ORD_ComCallUserEventProc, decltype(&ComCallUserEventProc)>(r.Route(port), proc, port,
                                                                                          events);
}
extern "C" int ComCallDataMonitorProc(QlDataMonitorProc proc, int port, const void* data, int length, int direction) {
  // The one shared router serves this call as it does the port's reads and writes, so the
  // procedure is called by the same module that handles the port's data. After ComAcceptClient or
  // ComGetSetConfigEx has moved a port, the next call here follows the new route.
  auto& r = quenlink::Router();
  // If no module could be loaded, the initialised flag stays false and the routes are not filled
  // in. The warning on standard error is printed the first time only, so repeated calls do not
  // flood it.
  r.EnsureInitialised();
  // The data pointer and length are handed over together with no check here: the caller must make
  // sure that many bytes are readable until the call returns. Nothing is copied in this function.
  // The direction is not interpreted either, so its meaning is a matter between the caller, the
  // module and the procedure. The port goes on unmasked, as in ComCallUserEventProc.
  return quenlink::CallEntry<QL_ORD_ComCallDataMonitorProc, decltype(&ComCallDataMonitorProc)>(
      r.Route(port), proc, port, data, length, direction);
}
extern "C" int ComCallXDataProc(QlXDataProc proc, int port, void* data, int length) {
  // Kept as a local reference because both initialisation and the route lookup must act on the
  // same router. The reference stays valid for the whole life of the process, as the instance is
  // never destroyed.
  auto& r = quenlink::Router();
  // Repeating this in each export lets a program call any of them first, with no separate start-up
  // call. When the library is already up, initialisation changes nothing, and routes altered at
  // run time are kept.
  r.EnsureInitialised();
  // Unlike the data given to ComCallDataMonitorProc, this buffer is not const, so the procedure
  // may change it in place and the caller should not pass read-only memory. The length is given by
  // value, so a changed size cannot come back through it; the int result is the only value
  // returned directly. The order of procedure, port, data and length must match the declared type
  // used for the entry.
  return quenlink::CallEntry<QL_ORD_ComCallXDataProc, decltype(&ComCallXDataProc)>(r.Route(port), proc, port, data,
                                                                                  length);
}
extern "C" int ComCallResetProc(QlResetProc proc, int port) {
  // Takes no data, only the procedure and the port, yet still goes through the router so that the
  // procedure is called by the module serving that port and not by this library.
  auto& r = quenlink::Router();
  // Needed here as well, because a reset procedure may be the first thing a program calls and an
  // unfilled route would name no module.
  r.EnsureInitialised();
  // This is the one of the four procedure calls that trims the port: the module receives only its
  // low 8 bits, so 0x103 arrives as 3 and -1 as 255. The route lookup is still given the port as
  // received. Keep that difference in mind when changing these functions together, since a
  // procedure that compares port numbers would see other values if the trimming were added or
  // removed. The module's answer is returned unchanged.
  return quenlink::CallEntry<QL_ORD_ComCallResetProc, decltype(&ComCallResetProc)>(r.Route(port), proc,
                                                                                  quenlink::Port8(port));
}
