// The port-library class layer: one object binds one port number to the Quenlink exports.
// `ComInt` (port-level calls), `DataLink` (line-level calls), `Transport` (packets, check
// values, time) and `Modem` (modem and TAPI calls) each forward every operation to the export
// of the same name and return its result unchanged; the bases are virtual, so the concrete
// `CMySCom` holds one port number for all four interfaces.
//
// Markers: "*" passes only the operation's own arguments (the export takes no port or an
// explicit one); "+" takes the port number first and keeps it for every later call; the rest
// pass the kept port number first.
#pragma once
#include <cstdint>

#include "quenlink/quenlink.h"

namespace norv {

// Keeps the port number and the calls that need nothing else. The global-scope prefix in each
// forward matters: member and export share a name, so a plain ComGetVersion() inside the member
// would call itself without end, and many forwards that add the port would not compile.
class ComInt {
 public:
  // Deleting through a pointer to one of the interfaces runs the destructor of CMySCom, which
  // closes the port; without the virtual destructor here that would be undefined.
  virtual ~ComInt() = default;
  // Gives the kept number whether or not the port is open, so the serial link can still name the
  // port to zmodem::ProtocolAbort after ComValid has said no.
  virtual uint8_t GetPort() { return m_port; }
  virtual uint16_t ComGetVersion() { return ::ComGetVersion(); }  // *
  virtual intptr_t ComGethCom() { return ::ComGethCom(m_port); }
  virtual int ComThreadState(uint16_t state) { return ::ComThreadState(m_port, state); }
  virtual int ComGetSetPriority(int set, int priority) { return ::ComGetSetPriority(m_port, set, priority); }
  // The number is narrowed to eight bits before it is kept: 128 stays 128, but 256 would become 0
  // and name another port than the one asked for. ConnectComPort checks for 0 to 254 before it
  // calls. The number is stored before the export runs and stays even if opening fails, so callers
  // ask ComValid afterwards.
  virtual int ComInit(int port) {
    m_port = static_cast<uint8_t>(port);
    return ::ComInit(m_port);
  }  // +
  // Binds the object to a handle the caller already has, where ComInit goes by the number alone.
  // The same narrowing and storing apply. ConnectTapiLine sets the transport type of the port just
  // before this call.
  virtual int ComInithCom(int port, intptr_t handle) {
    m_port = static_cast<uint8_t>(port);
    return ::ComInithCom(m_port, handle);
  }  // +
  virtual int ComSetBufSize(int rxSize, int txSize) { return ::ComSetBufSize(m_port, rxSize, txSize); }
  virtual int ComResult() { return ::ComResult(m_port); }
  virtual int ComSaveState() { return ::ComSaveState(m_port); }
  virtual int ComRestoreState(const QlPortState* state) { return ::ComRestoreState(m_port, state); }
  virtual int ComSaveStateEx(QlPortState* state) { return ::ComSaveStateEx(m_port, state); }
  virtual int ComXCHGState(QlPortState* previous, const QlPortState* next) { return ::ComXCHGState(m_port, previous, next); }
  virtual int ComGetMaxBaudRate() { return ::ComGetMaxBaudRate(m_port); }
  virtual int ComGetBaudRate() { return ::ComGetBaudRate(m_port); }
  virtual int ComSetBaudRate(int baudRate) { return ::ComSetBaudRate(m_port, baudRate); }
  // Parity is passed as a character code and flow as bits that can be combined: the serial link
  // asks for 8, 1, 'N' and, for a modem, QL_FLOW_RTSCTS | QL_FLOW_DTRDSR, with flow 0 on a direct
  // line.
  virtual int ComSetState(int baudRate, uint8_t dataBits, uint8_t stopBits, int parity, int flow) { return ::ComSetState(m_port, baudRate, dataBits, stopBits, parity, flow); }
  // Closing does not clear the kept number, so ComValid and GetPort still refer to the same port
  // afterwards. ClosePort in the serial link counts on this call to wait for the port's monitor
  // thread before it frees the object.
  virtual int ComReset() { return ::ComReset(m_port); }
  virtual uint32_t ComGetEvent() { return ::ComGetEvent(m_port); }
  virtual uint32_t ComGetEventEx() { return ::ComGetEventEx(m_port); }
  virtual int ComSetXONXOFFChars(int xonChar, int xoffChar) { return ::ComSetXONXOFFChars(m_port, xonChar, xoffChar); }
  virtual int ComGetXONXOFFChars() { return ::ComGetXONXOFFChars(m_port); }
  virtual int ComSetXONState(int state) { return ::ComSetXONState(m_port, state); }
  virtual int ComPeekByte(int offset) { return ::ComPeekByte(m_port, offset); }
  virtual int ComPeekWord(int offset) { return ::ComPeekWord(m_port, offset); }
  virtual int ComPeekLong(int offset) { return ::ComPeekLong(m_port, offset); }
  virtual int ComPokeByte(int offset, int value) { return ::ComPokeByte(m_port, offset, value); }
  virtual int ComPokeWord(int offset, int value) { return ::ComPokeWord(m_port, offset, value); }
  virtual int ComPokeLong(int offset, int value) { return ::ComPokeLong(m_port, offset, value); }
  virtual int ComRead(uint8_t* byte) { return ::ComRead(m_port, byte); }
  virtual int ComWrite(uint8_t byte) { return ::ComWrite(m_port, byte); }
  virtual int ComKickOut(uint8_t byte) { return ::ComKickOut(m_port, byte); }
  virtual int ComKickOutXOFF() { return ::ComKickOutXOFF(m_port); }
  virtual int ComKickOutXON() { return ::ComKickOutXON(m_port); }
  virtual int ComBufSize(int which) { return ::ComBufSize(m_port, which); }
  virtual int ComBufCount(int which) { return ::ComBufCount(m_port, which); }
  virtual int ComBufFull(int which) { return ::ComBufFull(m_port, which); }
  virtual int ComBufEmpty(int which) { return ::ComBufEmpty(m_port, which); }
  virtual int ComBufClear(int which) { return ::ComBufClear(m_port, which); }
  virtual int ComSetFlow(uint8_t flow) { return ::ComSetFlow(m_port, flow); }
  virtual int ComGetFlow() { return ::ComGetFlow(m_port); }
  virtual uint32_t ComGetSysTime() { return ::ComGetSysTime(); }  // *
  virtual uint32_t ComGetElapsedTime(uint32_t since) { return ::ComGetElapsedTime(since); }  // *
  virtual int ComEnableTX() { return ::ComEnableTX(m_port); }
  virtual int ComModemState() { return ::ComModemState(m_port); }
  virtual int ComLineState() { return ::ComLineState(m_port); }
  virtual int ComXONState() { return ::ComXONState(m_port); }
  virtual int ComDTROn() { return ::ComDTROn(m_port); }
  virtual int ComDTROff() { return ::ComDTROff(m_port); }
  virtual int ComRTSOn() { return ::ComRTSOn(m_port); }
  virtual int ComRTSOff() { return ::ComRTSOff(m_port); }
  virtual int ComBreakOn() { return ::ComBreakOn(m_port); }
  virtual int ComBreakOff() { return ::ComBreakOff(m_port); }
  virtual int ComGetMCReg() { return ::ComGetMCReg(m_port); }
  virtual int ComPutMCReg(int bits) { return ::ComPutMCReg(m_port, bits); }
  virtual int ComSetSCResult(uint16_t result) { return ::ComSetSCResult(m_port, result); }
  // Asks about an explicit port and leaves the kept number alone. A class further down that
  // declares its own ComValid would hide both overloads unless it adds a using declaration.
  virtual int ComValid(int port) { return ::ComValid(port); }  // *
  virtual int ComValid() { return ::ComValid(m_port); }
  virtual int ComRS485(int enable) { return ::ComRS485(m_port, enable); }
  virtual int ComFIFOEnabled() { return ::ComFIFOEnabled(m_port); }
  virtual int ComEnableFIFO(int triggerLevel) { return ::ComEnableFIFO(m_port, triggerLevel); }
  virtual int ComDisableFIFO() { return ::ComDisableFIFO(m_port); }
  virtual int ComGetIRQVec(int a, int b, int c, int d) { return ::ComGetIRQVec(a, b, c, d); }  // *
  virtual int ComUngetChar(uint8_t byte) { return ::ComUngetChar(m_port, byte); }
  virtual int ComSpyChar(uint8_t flagChar) { return ::ComSpyChar(m_port, flagChar); }
  virtual int ComSpyCharEx(const uint8_t* flagChars, uint8_t count, uint16_t reserved) { return ::ComSpyCharEx(m_port, flagChars, count, reserved); }
  virtual int ComSwapChar(uint8_t from, uint8_t to, int enable) { return ::ComSwapChar(m_port, from, to, enable); }
  // Passing nullptr detaches the procedure. The serial link does so in ClosePort and in its
  // destructor, before the port object goes, so that no further event is directed at it.
  virtual QlEventProc ComGetSetEventProc(QlEventProc proc) { return ::ComGetSetEventProc(m_port, proc); }
  virtual int ComSetRIQuard(int guardMs) { return ::ComSetRIQuard(m_port, guardMs); }
  virtual int ComSetCOMName(const char* deviceTemplate) { return ::ComSetCOMName(deviceTemplate); }  // *
  // The mask has eight bits here, so event bits from 0x100 upward are cut off;
  // ComGetSetEventMaskEx takes all 32. The modem-status group 0x138, for example, would shrink to
  // 0x38.
  virtual int ComGetSetEventMask(int set, uint8_t mask) { return ::ComGetSetEventMask(m_port, set, mask); }
  virtual int ComHWBufSize(int which) { return ::ComHWBufSize(m_port, which); }
  virtual int ComHWBufCount(int which) { return ::ComHWBufCount(m_port, which); }
  virtual int ComGetProcess() { return ::ComGetProcess(m_port); }
  virtual int ComSetIrDA(int enable) { return ::ComSetIrDA(m_port, enable); }
  virtual int ComPortPresent(int port) { return ::ComPortPresent(port); }  // *
  virtual int ComGetThreadId(uint16_t which) { return ::ComGetThreadId(m_port, which); }
  virtual int ComSetDefaultConfig(uint8_t config) { return ::ComSetDefaultConfig(m_port, config); }
  virtual int ComSetDefaultConfigEx(int baudRate, uint8_t dataBits, uint8_t stopBits, int parity, int flow) { return ::ComSetDefaultConfigEx(m_port, baudRate, dataBits, stopBits, parity, flow); }
  virtual int ComWriteEx(const void* buffer, int length) { return ::ComWriteEx(m_port, buffer, length); }
  virtual int ComReadEx(void* buffer, int length) { return ::ComReadEx(m_port, buffer, length); }
  // Opens under the kept number and does not take one itself: on an object that has not been given
  // a port yet this is port 0.
  virtual int ComOpen(const char* device, int baudRate, int reserved, uint16_t flags) { return ::ComOpen(m_port, device, baudRate, reserved, flags); }
  virtual int ComStateDTR() { return ::ComStateDTR(m_port); }
  virtual int ComStateRTS() { return ::ComStateRTS(m_port); }
  virtual int ComStateCTS() { return ::ComStateCTS(m_port); }
  virtual int ComStateDSR() { return ::ComStateDSR(m_port); }
  virtual int ComStateDCD() { return ::ComStateDCD(m_port); }
  virtual int ComStateRI() { return ::ComStateRI(m_port); }
  virtual int ComStateDeltaCTS() { return ::ComStateDeltaCTS(m_port); }
  virtual int ComStateDeltaDSR() { return ::ComStateDeltaDSR(m_port); }
  virtual int ComStateDeltaDCD() { return ::ComStateDeltaDCD(m_port); }
  virtual int ComStateDeltaRI() { return ::ComStateDeltaRI(m_port); }
  virtual int ComResetEx(uint8_t mode) { return ::ComResetEx(m_port, mode); }
  virtual int ComSetStateEx(int baudRate, uint8_t dataBits, uint8_t stopBits, int parity, int flow, int options) { return ::ComSetStateEx(m_port, baudRate, dataBits, stopBits, parity, flow, options); }
  virtual int ComSetDataStopParity(uint8_t dataBits, uint8_t stopBits, int parity) { return ::ComSetDataStopParity(m_port, dataBits, stopBits, parity); }
  virtual int ComGetDataStopParity(uint8_t* dataBits, uint8_t* stopBits, char* parity) { return ::ComGetDataStopParity(m_port, dataBits, stopBits, parity); }
  virtual int ComGetSetProcs(QlPortProcs* procs) { return ::ComGetSetProcs(m_port, procs); }
  virtual uint32_t ComGetSetEventMaskEx(int set, uint32_t mask) { return ::ComGetSetEventMaskEx(m_port, set, mask); }
  // Leaves the kept number as it was. The connect methods need this overload, because they set the
  // transport type before ComInit or ComInithCom has stored a number; the shorter overload would
  // configure port 0 at that moment.
  virtual uint8_t ComGetSetConfigEx(int port, ComConfigRecord* record, int64_t extra) { return ::ComGetSetConfigEx(port, record, extra); }  // *
  virtual uint8_t ComGetSetConfigEx(ComConfigRecord* record, int64_t extra) { return ::ComGetSetConfigEx(m_port, record, extra); }
  virtual uint8_t ComGetInfo(int port, ComInfoRecord* record) { return ::ComGetInfo(port, record); }  // *
  virtual uint8_t ComGetInfo(ComInfoRecord* record) { return ::ComGetInfo(m_port, record); }
  // The source is the kept port and the target is explicit. The kept number does not follow to the
  // target, so later calls on this object still go to the source port.
  virtual int ComDelegate(int toPort, int flags, intptr_t reserved) { return ::ComDelegate(m_port, toPort, flags, reserved); }
  virtual int RS_ReportPlug(int port, int reserved) { return ::RS_ReportPlug(port, reserved); }  // *
  virtual int RS_GuardNetworkStatus(int port, int reserved) { return ::RS_GuardNetworkStatus(port, reserved); }  // *
  virtual uint8_t ComAcceptClient(int listeningPort, int64_t timeoutMs) { return ::ComAcceptClient(listeningPort, timeoutMs); }  // *
  virtual int64_t ComShareableHandle(int64_t handle, int type) { return ::ComShareableHandle(handle, type); }  // *
 protected:
  // Port 0 is a real port (COM1 in the serial link), so the starting value does not mean "no
  // port"; ComValid tells that. ComInit, ComInithCom and the TAPI constructor of CMySCom assign
  // it, and the type limits it to 0 to 255.
  uint8_t m_port = 0;
};

// Since the bases are virtual, a ComInt pointer cannot be turned into a DataLink pointer with
// static_cast; dynamic_cast is needed. The other direction converts implicitly.
class DataLink : public virtual ComInt {
 public:
  virtual int RS_Global_Yield(void* window) { return ::RS_Global_Yield(window); }  // *
  virtual int RS_GetYieldState() { return ::RS_GetYieldState(); }  // *
  virtual int RS_SetYieldState(int state) { return ::RS_SetYieldState(state); }  // *
  virtual int RS_TXOnLine(uint8_t byte) { return ::RS_TXOnLine(m_port, byte); }
  virtual int RS_RXOnLine(uint8_t* byte) { return ::RS_RXOnLine(m_port, byte); }
  virtual int RS_TXInTime(uint8_t byte, int timeoutMs) { return ::RS_TXInTime(m_port, byte, timeoutMs); }
  virtual int RS_RXInTime(uint8_t* byte, int timeoutMs) { return ::RS_RXInTime(m_port, byte, timeoutMs); }
  virtual int RS_ErrorState() { return ::RS_ErrorState(m_port); }
  virtual int RS_ModemState() { return ::RS_ModemState(m_port); }
  virtual int RS_LineState() { return ::RS_LineState(m_port); }
  virtual int RS_Break() { return ::RS_Break(m_port); }
  virtual int RS_XOFFLimit() { return ::RS_XOFFLimit(m_port); }
  virtual int RS_XONLimit() { return ::RS_XONLimit(m_port); }
  virtual int RS_SetXOFFLimit(int limit) { return ::RS_SetXOFFLimit(m_port, limit); }
  virtual int RS_UserBreak() { return ::RS_UserBreak(); }  // *
  virtual int RS_UserBreakOption(int option) { return ::RS_UserBreakOption(option); }  // *
  // The export takes no port, so the switch does not belong to one object: ~CMySCom throws it on
  // every destruction, even when no port was opened.
  virtual int RS_DisableUserBreak() { return ::RS_DisableUserBreak(); }  // *
  virtual int RS_EnableUserBreak() { return ::RS_EnableUserBreak(); }  // *
  virtual int RS_UserBreakPressed() { return ::RS_UserBreakPressed(); }  // *
  virtual int RS_Delay(int milliseconds) { return ::RS_Delay(milliseconds); }  // *
  virtual int RS_GetXONState() { return ::RS_GetXONState(m_port); }
  virtual int RS_SetXONState(int state) { return ::RS_SetXONState(m_port, state); }
  virtual int RS_TXCtlChar(uint8_t byte, int timeoutMs, int reserved) { return ::RS_TXCtlChar(m_port, byte, timeoutMs, reserved); }
};

class Transport : public virtual DataLink {
 public:
  virtual int RS_TXPacket(const void* data, int length, int* sent) { return ::RS_TXPacket(m_port, data, length, sent); }
  virtual int RS_RXPacket(void* buffer, int size, int* received) { return ::RS_RXPacket(m_port, buffer, size, received); }
  // WriteFrame reads a negative result as a lost line and takes the progress from sent, which can
  // be less than length; the rest is offered again in the next piece.
  virtual int RS_TXPInTime(const void* data, int length, int timeoutMs, int* sent) { return ::RS_TXPInTime(m_port, data, length, timeoutMs, sent); }
  // ReadFromPort gives the line up on a negative result only when the count is not above zero
  // either, so bytes that came with an error are kept. The buffer must hold size bytes:
  // ReceiveGreetingText asks for 127 with a buffer of 128.
  virtual int RS_RXPInTime(void* buffer, int size, int timeoutMs, int* received) { return ::RS_RXPInTime(m_port, buffer, size, timeoutMs, received); }
  virtual int RS_TXPInTimeEx(const void* data, int length, int timeoutMs, int* sent) { return ::RS_TXPInTimeEx(m_port, data, length, timeoutMs, sent); }
  virtual int RS_RXPInTimeEx(void* buffer, int size, int timeoutMs, int* received) { return ::RS_RXPInTimeEx(m_port, buffer, size, timeoutMs, received); }
  virtual int RS_TXQPacket(const void* data, int length, int* sent) { return ::RS_TXQPacket(m_port, data, length, sent); }
  virtual int RS_RXQPacket(void* buffer, int size, int* received) { return ::RS_RXQPacket(m_port, buffer, size, received); }
  // Length has 16 bits in this and the other block checks below, so a longer length is silently
  // narrowed by the call: 65536 becomes 0 and 70000 becomes 4464. Larger data has to be split by
  // the caller.
  virtual uint32_t RS_GetChkSum(const void* data, uint16_t length) { return ::RS_GetChkSum(data, length); }  // *
  virtual uint8_t RS_GetBCC(const void* data, uint16_t length) { return ::RS_GetBCC(data, length); }  // *
  // Takes one byte and the running value and returns the next running value, which the caller
  // passes back in for the following byte; nothing is kept in the object between calls.
  virtual uint16_t Do_CRC(uint16_t crc, uint8_t byte) { return ::Do_CRC(crc, byte); }  // *
  virtual uint16_t Do_CRC16(uint16_t crc, uint8_t byte) { return ::Do_CRC16(crc, byte); }  // *
  virtual uint32_t Do_CRC32(uint32_t crc, uint8_t byte) { return ::Do_CRC32(crc, byte); }  // *
  virtual uint16_t RS_GetCRC16(const void* data, uint16_t length, uint16_t init) { return ::RS_GetCRC16(data, length, init); }  // *
  virtual uint16_t RS_GetCRC_CCITT(const void* data, uint16_t length, uint16_t init) { return ::RS_GetCRC_CCITT(data, length, init); }  // *
  virtual uint32_t RS_GetCRC_CCITT32(const void* data, uint16_t length, uint32_t init) { return ::RS_GetCRC_CCITT32(data, length, init); }  // *
  virtual int RS_GetTimeZone() { return ::RS_GetTimeZone(); }  // *
  virtual int RS_SetTimeZone(int secondsEast) { return ::RS_SetTimeZone(secondsEast); }  // *
  virtual int64_t RS_FileDateToUnix(uint16_t year, uint16_t month, uint16_t day, uint16_t hour, int minute, int second) { return ::RS_FileDateToUnix(year, month, day, hour, minute, second); }  // *
  virtual int RS_FileDateToDos(int64_t unixTime, uint16_t* year, uint16_t* month, uint16_t* day, uint16_t* hour, uint16_t* minute, uint16_t* second) { return ::RS_FileDateToDos(unixTime, year, month, day, hour, minute, second); }  // *
  virtual int RS_WaitString(const char* text, char* received, int receivedSize, int timeoutMs, int ignoreCase, int reserved) { return ::RS_WaitString(m_port, text, received, receivedSize, timeoutMs, ignoreCase, reserved); }
  virtual int RS_GetDataPacket(void* buffer, int size, int* received, uint8_t startChar, uint8_t endChar, int timeoutMs, int gapMs, int reserved) { return ::RS_GetDataPacket(m_port, buffer, size, received, startChar, endChar, timeoutMs, gapMs, reserved); }
};

class Modem : public virtual Transport {
 public:
  // Decides in the end whether a dial succeeded: CarrierAfterDial asks this and not the result of
  // the connect call.
  virtual int RS_Carrier() { return ::RS_Carrier(m_port); }
  // The serial link takes 1 as connected and on other results polls RS_ConnectState. No buffer
  // size is passed for the modem's answer; the serial link supplies 80 zeroed bytes, so that the
  // text is an empty string when no answer is written.
  virtual int RS_Connect(int timeoutMs, uint8_t mode, char* result, QlActionProc progress) { return ::RS_Connect(m_port, timeoutMs, mode, result, progress); }
  // The text is a whole modem command, not a bare number: ConnectComPort puts ATDT in front.
  virtual int RS_Dial(const char* dialText) { return ::RS_Dial(m_port, dialText); }
  virtual int RS_HangUp() { return ::RS_HangUp(m_port); }
  virtual int RS_PickUp() { return ::RS_PickUp(m_port); }
  virtual int RS_Ringing() { return ::RS_Ringing(m_port); }
  virtual int RSH_HangUp() { return ::RSH_HangUp(m_port); }
  virtual int RSH_PickUp() { return ::RSH_PickUp(m_port); }
  virtual int RSH_ModemInit(const char* initText) { return ::RSH_ModemInit(m_port, initText); }
  virtual int RSH_ModemWaitOK() { return ::RSH_ModemWaitOK(m_port); }
  // Sets up and dials in one call. What initText holds depends on the transport: a modem command
  // on a COM port, the name of the TAPI device in ConnectTapiDevice.
  virtual int RS_ConnectEx(int timeoutMs, uint8_t mode, char* result, QlActionProc progress, const char* initText, const char* dialText, int wait) { return ::RS_ConnectEx(m_port, timeoutMs, mode, result, progress, initText, dialText, wait); }
  // QL_CONNECT_IDLE says that the attempt is over, not that it succeeded; the carrier has to be
  // asked for separately.
  virtual int RS_ConnectState() { return ::RS_ConnectState(m_port); }
  virtual int RS_TAPIGetDeviceName(int index, char* name, int* nameLength) { return ::RS_TAPIGetDeviceName(m_port, index, name, nameLength); }
  virtual int RS_TAPIGetDeviceInfo(int index, char* device, int deviceSize) { return ::RS_TAPIGetDeviceInfo(m_port, index, device, deviceSize); }
  virtual int RS_TAPIGetDialString(const char* number, char* dialString, int dialStringSize) { return ::RS_TAPIGetDialString(m_port, number, dialString, dialStringSize); }
};

// The port object of the serial and wireless links.
class CMySCom : public Modem {
 public:
  // No port opened yet.
  CMySCom() = default;
  // A TAPI device on port 128; of the arguments only the flag is used (the serial link passes
  // 128, 2, 1).
  CMySCom(int port, int configType, int flag);
  // Releases the user break and closes the port when it is open.
  ~CMySCom() override;
  // A copy would hold the same port number, and the first of the two objects to be destroyed would
  // close the port under the other.
  CMySCom(const CMySCom&) = delete;
  CMySCom& operator=(const CMySCom&) = delete;

  // Rings seen by the serial link's event procedure.
  uint16_t m_nRings = 0;
};

}  // namespace norv
