/*
 * Quenlink: one C interface to serial, modem, TAPI and socket ports.
 *
 * Ports are numbered 0 to 255 (only the low 8 bits of a port argument count: 256 is port 0).
 * Port n-1 is "COM<n>" of QUENLINK.INI; 127 and 128 are the conventional socket and TAPI
 * ports; 255 is reserved for the library's own answers. The library does no input or output
 * itself: each call goes to the transport module that serves the port (qlrs232.so for serial
 * lines and modems, qltcpip.so for sockets), loaded from the library's own folder on the
 * first initialising call.
 *
 * Conventions of the answers (the serving module's, unless a function says otherwise):
 *   - set-up and action calls answer nonzero on success and 0 on failure;
 *   - byte-count calls answer the count (0 or more), or -1 when the port is not open;
 *   - every call answers 0 (or -1 / 255 where listed) when no module serves the port or the
 *     module lacks the call; none of them ends the process.
 *
 * Layouts follow natural alignment on a 64-bit build.
 */
#ifndef QUENLINK_QUENLINK_H
#define QUENLINK_QUENLINK_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(QUENLINK_BUILDING)
#define QL_API __attribute__((visibility("default")))
#else
#define QL_API
#endif

/* ---- Constants ----------------------------------------------------------------------- */

enum {
  QL_PORT_SOCKET = 127,   /* conventional port of a handed-over socket */
  QL_PORT_TAPI = 128,     /* conventional port of a TAPI modem */
  QL_PORT_LOCAL = 255,    /* answered by the library itself */
  QL_VERSION = 0x0703     /* ComGetVersion: major 7, minor 3 */
};

/* TransportType: which module serves a port. */
enum {
  QL_TYPE_SERIAL = 0,     /* 0..9, 11..19, 23..255: serial module */
  QL_TYPE_SERIAL_MODEM = 1,
  QL_TYPE_TAPI = 2,
  QL_TYPE_ISDN = 10,      /* no ISDN module exists on this system */
  QL_TYPE_TCP_SERVER = 20,
  QL_TYPE_TCP_CLIENT = 21,
  QL_TYPE_TCP_SOCKET = 22
};

/* ComConfigRecord flag word. */
enum {
  QL_CFG_LOCAL_ADDRESS = 0x0001, /* TCP/IP: the local address text from byte 6 (record >= 70 bytes) */
  QL_CFG_TCP_PORT = 0x0002,      /* TCP/IP: value = the TCP port to listen on or connect to */
  QL_CFG_SET_TYPE = 0x0100,      /* set the port's transport type */
  QL_CFG_QUERY_TYPE = 0x0200,    /* the module writes the port's type into transportType */
  QL_CFG_GUARDED = 0x4000        /* pass through only when the type's module serves the port */
};

/* ComInfoRecord codes. */
enum {
  QL_INFO_HANDLE = 1,       /* the port's descriptor */
  QL_INFO_RX_COUNT = 2,     /* bytes received and not yet read */
  QL_INFO_TX_COUNT = 3,     /* bytes not yet sent */
  QL_INFO_LOCAL_PORT = 4,   /* TCP/IP: the local TCP port (of a listener on port 0, the one given) */
  QL_INFO_DUPLICATE_SOCKET = 1821 /* port 255: value in = socket, out = its duplicate or -1 */
};

/* Buffer selector of ComBufSize, ComBufCount, ComBufClear, ComBufFull, ComBufEmpty,
 * ComHWBufSize, ComHWBufCount. */
enum { QL_BUF_RX = 0, QL_BUF_TX = 1, QL_BUF_BOTH = 2 };

/* Flow control bits of ComSetState, ComSetFlow. */
enum {
  QL_FLOW_NONE = 0x00,
  QL_FLOW_XONXOFF_OUT = 0x01,
  QL_FLOW_XONXOFF_IN = 0x02,
  QL_FLOW_RTSCTS = 0x10,
  QL_FLOW_DTRDSR = 0x20
};

/* ComModemState / RS_ModemState bits (modem-status register layout). */
enum {
  QL_MS_DELTA_CTS = 0x01,
  QL_MS_DELTA_DSR = 0x02,
  QL_MS_TRAILING_RI = 0x04,
  QL_MS_DELTA_DCD = 0x08,
  QL_MS_CTS = 0x10,
  QL_MS_DSR = 0x20,
  QL_MS_RI = 0x40,
  QL_MS_DCD = 0x80
};

/* ComGetMCReg / ComPutMCReg bits (modem-control register layout). */
enum { QL_MC_DTR = 0x01, QL_MC_RTS = 0x02 };

/* ComLineState / RS_LineState bits (line-status register layout); RS_ErrorState uses the
 * error bits 0x02..0x10. */
enum {
  QL_LS_DATA_READY = 0x01,
  QL_LS_OVERRUN = 0x02,
  QL_LS_PARITY = 0x04,
  QL_LS_FRAMING = 0x08,
  QL_LS_BREAK = 0x10,
  QL_LS_TX_HOLDING_EMPTY = 0x20,
  QL_LS_TX_EMPTY = 0x40
};

/* Event bits of the event mask and of the event procedure. */
enum {
  QL_EV_RXCHAR = 0x0001,
  QL_EV_RXFLAG = 0x0002,
  QL_EV_TXEMPTY = 0x0004,
  QL_EV_CTS = 0x0008,
  QL_EV_DSR = 0x0010,
  QL_EV_RLSD = 0x0020,
  QL_EV_BREAK = 0x0040,
  QL_EV_ERR = 0x0080,
  QL_EV_RING = 0x0100,
  QL_EV_RXNEARFULL = 0x0400,
  QL_EV_TXCACHE_EMPTY = 0x1000000
};

/* RS_ConnectState. */
enum {
  QL_CONNECT_IDLE = 0,
  QL_CONNECT_INIT = 1,
  QL_CONNECT_DIAL = 2,
  QL_CONNECT_CONNECTING = 3,
  QL_CONNECT_CONNECTED = 4
};

/* Actions reported to a QlActionProc during a modem connect. */
enum {
  QL_ACTION_CONNECT_INFO = 32,   /* still waiting; return 0 to give up */
  QL_ACTION_CONNECTED = 33,
  QL_ACTION_CONNECT_FAILED = 34,
  QL_ACTION_MODEM_INIT = 35,
  QL_ACTION_DIALING = 36,
  QL_ACTION_CONNECTING = 37,
  QL_ACTION_RINGING = 38
};

/* ---- Records that cross the interface (the caller owns them) -------------------------- */

/* Port configuration record. Only the first 6 bytes are the library's; the rest belongs to
 * the module. Callers pass 32 bytes, or 96 when QL_CFG_LOCAL_ADDRESS is set. */
typedef struct ComConfigRecord {
  uint16_t flags;          /* QL_CFG_* */
  uint8_t transportType;   /* QL_TYPE_* */
  uint8_t reserved;
  uint16_t value;          /* TCP port with QL_CFG_TCP_PORT */
  char moduleData[26];     /* from byte 6: local address text with QL_CFG_LOCAL_ADDRESS (<= 64) */
} ComConfigRecord;

typedef struct ComInfoRecord {
  uint32_t code;           /* QL_INFO_* */
  int64_t value;           /* at byte 8 */
} ComInfoRecord;

/* Line settings of ComSaveStateEx, ComRestoreState, ComXCHGState, ComGetDCB, ComSetDCB. */
typedef struct QlPortState {
  int32_t baudRate;
  uint8_t dataBits;        /* 5..8 */
  uint8_t stopBits;        /* 1 or 2 */
  char parity;             /* 'N', 'E', 'O', 'M', 'S' */
  uint8_t reserved;
  int32_t flow;            /* QL_FLOW_* */
  int32_t dtr;             /* modem-control lines: nonzero = on */
  int32_t rts;
} QlPortState;

/* ---- Procedures a caller installs -------------------------------------------------- */

/* Called on the module's thread with the events of the mask that occurred; answer 0. */
typedef int (*QlEventProc)(int port, uint32_t events);
/* Sees the bytes that pass (direction 0 received, 1 sent). */
typedef int (*QlDataMonitorProc)(int port, const void* data, int length, int direction);
typedef int (*QlXDataProc)(int port, void* data, int length);
typedef int (*QlResetProc)(int port);
/* Progress of a modem connect (QL_ACTION_*), and the file-transfer callbacks; nonzero goes on. */
typedef int (*QlActionProc)(int port, int action, int data, void* record);

typedef struct QlPortProcs {
  QlEventProc eventProc;
  QlDataMonitorProc dataMonitorProc;
  QlXDataProc xDataProc;
  QlResetProc resetProc;
} QlPortProcs;

/* ---- Port set-up, opening and state ----------------------------------------------- */

QL_API int ComInit(int port);                       /* opens the port's device (INI "COM<n>") */
QL_API int ComReset(int port);                      /* closes the port */
QL_API int ComResetEx(int port, uint8_t mode);      /* mode 1: leave DTR/RTS as they are */
QL_API int ComOpen(int port, const char* device, int baudRate, int reserved, uint16_t flags);
QL_API int ComInithCom(int port, intptr_t handle);  /* takes over an open descriptor/socket */
QL_API int ComValid(int port);                      /* nonzero while the port is open */
QL_API int ComPortPresent(int port);
QL_API int ComPortPresentEx(int port, int transportType, int flags, int reserved);
QL_API int ComSetState(int port, int baudRate, uint8_t dataBits, uint8_t stopBits, int parity, int flow);
QL_API int ComSetStateEx(int port, int baudRate, uint8_t dataBits, uint8_t stopBits, int parity, int flow,
                         int options);
QL_API int ComGetState(int port, int* baudRate, uint8_t* dataBits, uint8_t* stopBits, char* parity, int* flow);
QL_API int ComSaveState(int port);
QL_API int ComSaveStateEx(int port, QlPortState* state);
QL_API int ComRestoreState(int port, const QlPortState* state);  /* null: what ComSaveState kept */
QL_API int ComXCHGState(int port, QlPortState* previous, const QlPortState* next);
QL_API intptr_t ComGethCom(int port);               /* descriptor, -1 when closed */
QL_API int ComGetDCB(int port, QlPortState* state);
QL_API int ComSetDCB(int port, const QlPortState* state);
QL_API int ComSetDefaultConfig(int port, uint8_t config);
QL_API int ComSetDefaultConfigEx(int port, int baudRate, uint8_t dataBits, uint8_t stopBits, int parity, int flow);
QL_API int ComGetSetConfig(int port, ComConfigRecord* record);            /* 1 or 0 */
QL_API uint8_t ComGetSetConfigEx(int port, ComConfigRecord* record, int64_t extra);
QL_API uint8_t ComGetInfo(int port, ComInfoRecord* record);
QL_API int ComSetDataStopParity(int port, uint8_t dataBits, uint8_t stopBits, int parity);
QL_API int ComGetDataStopParity(int port, uint8_t* dataBits, uint8_t* stopBits, char* parity);
QL_API int ComGetBaudRate(int port);
QL_API int ComGetMaxBaudRate(int port);
QL_API int ComSetBaudRate(int port, int baudRate);
QL_API int ComGetSetBaudMultiplier(int port, uint8_t multiplier);
QL_API int ComSetFlow(int port, uint8_t flow);
QL_API int ComGetFlow(int port);
QL_API int ComSetXONXOFFChars(int port, int xonChar, int xoffChar);
QL_API int ComGetXONXOFFChars(int port);            /* xon | xoff << 8 */
QL_API int ComSetIrDA(int port, int enable);
QL_API int ComRS485(int port, int enable);
QL_API int ComEnableFIFO(int port, int triggerLevel);
QL_API int ComDisableFIFO(int port);
QL_API int ComFIFOEnabled(int port);
QL_API int ComResult(int port);                     /* the port's last error (errno), 0 none */
QL_API int ComSetSCResult(int port, uint16_t result);
QL_API int __GetUserCount(int port);
QL_API int ComGetProcess(int port);
QL_API int ComGetCharTime(int port);                /* microseconds per character */
QL_API int ComDelegate(int port, int toPort, int flags, intptr_t reserved);
QL_API int ComSetCOMName(const char* deviceTemplate); /* default device of "COM<n>", "%d" = n-1 */
QL_API int GetPortsInUse(void);
QL_API int64_t ComShareableHandle(int64_t handle, int type);
QL_API uint8_t ComAcceptClient(int listeningPort, int64_t timeoutMs); /* port now serving, or 255 */

/* ---- Reading, writing and buffers --------------------------------------------------- */

QL_API int ComRead(int port, uint8_t* byte);        /* 1 when a byte was there */
QL_API int ComReadEx(int port, void* buffer, int length);
QL_API int ComWrite(int port, uint8_t byte);
QL_API int ComWriteEx(int port, const void* buffer, int length);
QL_API int ComKickOut(int port, uint8_t byte);
QL_API int ComKickOutXOFF(int port);
QL_API int ComKickOutXON(int port);
QL_API int ComEnableTX(int port);
QL_API int ComUngetChar(int port, uint8_t byte);
QL_API int ComSwapChar(int port, uint8_t from, uint8_t to, int enable);
QL_API int ComSpyChar(int port, uint8_t flagChar);
QL_API int ComSpyCharEx(int port, const uint8_t* flagChars, uint8_t count, uint16_t reserved);
QL_API int ComPeekByte(int port, int offset);       /* received byte at offset, -1 none */
QL_API int ComPeekWord(int port, int offset);
QL_API int ComPeekLong(int port, int offset);
QL_API int ComPokeByte(int port, int offset, int value);
QL_API int ComPokeWord(int port, int offset, int value);
QL_API int ComPokeLong(int port, int offset, int value);
QL_API int ComBufSize(int port, int which);
QL_API int ComBufCount(int port, int which);
QL_API int ComBufClear(int port, int which);
QL_API int ComBufFull(int port, int which);
QL_API int ComBufEmpty(int port, int which);
QL_API int ComSetBufSize(int port, int rxSize, int txSize);
QL_API int ComHWBufSize(int port, int which);
QL_API int ComHWBufCount(int port, int which);
QL_API int RS_TXInTime(int port, uint8_t byte, int timeoutMs);
QL_API int RS_RXInTime(int port, uint8_t* byte, int timeoutMs);
QL_API int RS_TXOnLine(int port, uint8_t byte);
QL_API int RS_RXOnLine(int port, uint8_t* byte);
QL_API int RS_TXCtlChar(int port, uint8_t byte, int timeoutMs, int reserved);
/* Waits for text in the received data: 1 found, 0 time-out, -1 user break or port error.
 * What arrived until then (up to the text) is copied into received (NUL-terminated). */
QL_API int RS_WaitString(int port, const char* text, char* received, int receivedSize, int timeoutMs,
                         int ignoreCase, int reserved);
QL_API int RS_WaitOutLineClear(int port, int timeoutMs, int reserved);
QL_API int ComFilterInit(int port, void* rxFilter, void* txFilter);
QL_API int ComFilterFlush(int port, int which);
QL_API int ComFilterRX(int port, int enable);
QL_API int ComFilterTX(int port, int enable);

/* ---- Line and modem-control signals ------------------------------------------------- */

QL_API int ComModemState(int port);                 /* QL_MS_* */
QL_API int ComLineState(int port);                  /* QL_LS_* */
QL_API int ComXONState(int port);
QL_API int ComSetXONState(int port, int state);
QL_API int ComDTROn(int port);
QL_API int ComRTSOn(int port);
QL_API int ComDTROff(int port);
QL_API int ComRTSOff(int port);
QL_API int ComBreakOn(int port);
QL_API int ComBreakOff(int port);
QL_API int ComGetMCReg(int port);                   /* QL_MC_* */
QL_API int ComPutMCReg(int port, int bits);
QL_API int ComStateDTR(int port);
QL_API int ComStateRTS(int port);
QL_API int ComStateCTS(int port);
QL_API int ComStateDSR(int port);
QL_API int ComStateDCD(int port);
QL_API int ComStateRI(int port);
QL_API int ComStateDeltaCTS(int port);
QL_API int ComStateDeltaDSR(int port);
QL_API int ComStateDeltaDCD(int port);
QL_API int ComStateDeltaRI(int port);
QL_API int RS_GetXONState(int port);
QL_API int RS_SetXONState(int port, int state);
QL_API int RS_ErrorState(int port);
QL_API int RS_ModemState(int port);
QL_API int RS_LineState(int port);
QL_API int RS_Break(int port);                      /* nonzero once after a break was received */
QL_API int RS_XOFFLimit(int port);
QL_API int RS_XONLimit(int port);
QL_API int RS_SetXONLimit(int port, int limit);
QL_API int RS_SetXOFFLimit(int port, int limit);
QL_API int ComSetRIQuard(int port, int guardMs);

/* ---- Modem, dialling, network and TAPI ---------------------------------------------- */

QL_API int RS_Carrier(int port);                    /* nonzero while a carrier (or connection) is up */
QL_API int RS_Dial(int port, const char* dialText); /* sends the text and a carriage return */
QL_API int RS_HangUp(int port);
QL_API int RS_PickUp(int port);
QL_API int RS_Ringing(int port);
QL_API int RSH_HangUp(int port);
QL_API int RSH_PickUp(int port);
/* Waits for the modem's answer to a dial: 1 connected, 0 failed (result holds the modem's
 * text, at most 79 characters), -1 user break. The connect is over on return, so
 * RS_ConnectState is then QL_CONNECT_IDLE. mode is reserved (callers pass 1). */
QL_API int RS_Connect(int port, int timeoutMs, uint8_t mode, char* result, QlActionProc progress);
QL_API int RSH_ModemInit(int port, const char* initText); /* 1 when the modem answered OK */
QL_API int RSH_ModemWaitOK(int port);
/* Initialises (initText, may be empty), dials (dialText, "ATDT" added when it does not begin
 * with "AT") and waits as RS_Connect. On the TAPI port the init text names the TAPI device
 * ("TAPI:<n>" or "<n>") and the dial text is the bare number. */
QL_API int RS_ConnectEx(int port, int timeoutMs, uint8_t mode, char* result, QlActionProc progress,
                        const char* initText, const char* dialText, int wait);
QL_API int RS_ConnectState(int port);               /* QL_CONNECT_* */
QL_API int RS_HangUpEx(int port);
QL_API int RS_GuardNetworkStatus(int port, int reserved); /* 1 up, 0 down */
QL_API int RS_ReportPlug(int port, int reserved);
/* TAPI modems are the INI sections "TAPI<n>" (n from 0) with a "Device" key; the name is the
 * "Name" key, else the device. Index -1 answers the number of devices; an index answers 1
 * and fills name (*nameLength in: buffer size, out: length), or -1 when there is none. */
QL_API int RS_TAPIGetDeviceName(int port, int index, char* name, int* nameLength);
QL_API int RS_TAPIGetDeviceInfo(int port, int index, char* device, int deviceSize);
QL_API int RS_TAPIGetSetConfig(int port, int index, ComConfigRecord* record);
QL_API int RS_TAPIGetDialString(int port, const char* number, char* dialString, int dialStringSize);

/* ---- Packets and check values -------------------------------------------------------- */

/* Packet calls answer the number of bytes moved (also in *count), -1 when the port is not
 * open or the line is lost. The InTime forms wait at most timeoutMs; a receive answers as
 * soon as the buffer is full or the line has been quiet for 20 ms after data arrived. */
QL_API int RS_TXPacket(int port, const void* data, int length, int* sent);
QL_API int RS_RXPacket(int port, void* buffer, int size, int* received);
QL_API int RS_TXPInTime(int port, const void* data, int length, int timeoutMs, int* sent);
QL_API int RS_RXPInTime(int port, void* buffer, int size, int timeoutMs, int* received);
QL_API int RS_TXQPacket(int port, const void* data, int length, int* sent);
QL_API int RS_RXQPacket(int port, void* buffer, int size, int* received);
QL_API int RS_TXPInTimeEx(int port, const void* data, int length, int timeoutMs, int* sent);
QL_API int RS_RXPInTimeEx(int port, void* buffer, int size, int timeoutMs, int* received);
/* Receives a packet from startChar to endChar (both kept); answers its length, 0 on time-out. */
QL_API int RS_GetDataPacket(int port, void* buffer, int size, int* received, uint8_t startChar,
                            uint8_t endChar, int timeoutMs, int gapMs, int reserved);
QL_API uint32_t RS_GetChkSum(const void* data, uint16_t length);      /* byte sum */
QL_API uint8_t RS_GetBCC(const void* data, uint16_t length);          /* XOR of the bytes */
QL_API uint16_t RS_GetCRC16(const void* data, uint16_t length, uint16_t init);     /* poly 0x8005, reflected */
QL_API uint16_t RS_GetCRC_CCITT(const void* data, uint16_t length, uint16_t init); /* poly 0x1021 */
/* CRC-32 (poly 0xEDB88320, reflected) without final inversion: init 0xFFFFFFFF and invert
 * the result for the common CRC-32. */
QL_API uint32_t RS_GetCRC_CCITT32(const void* data, uint16_t length, uint32_t init);
QL_API uint16_t Do_CRC(uint16_t crc, uint8_t byte);       /* one byte of RS_GetCRC_CCITT */
QL_API uint16_t Do_CRC16(uint16_t crc, uint8_t byte);     /* one byte of RS_GetCRC16 */
QL_API uint32_t Do_CRC32(uint32_t crc, uint8_t byte);     /* one byte of RS_GetCRC_CCITT32 */

/* ---- Events, procedures, threads, locks and file-transfer triggers ------------------ */

QL_API uint32_t ComGetEvent(int port);              /* pending events, cleared */
QL_API uint32_t ComGetEventEx(int port);            /* pending events, kept */
QL_API int ComGetSetEventMask(int port, int set, uint8_t mask);       /* answers the previous mask */
QL_API uint32_t ComGetSetEventMaskEx(int port, int set, uint32_t mask);
QL_API QlEventProc ComGetSetEventProc(int port, QlEventProc proc);    /* answers the previous one */
QL_API int ComGetSetProcs(int port, QlPortProcs* procs); /* non-null members set; previous ones back */
QL_API int ComCallUserEventProc(QlEventProc proc, int port, uint32_t events);
QL_API int ComCallDataMonitorProc(QlDataMonitorProc proc, int port, const void* data, int length, int direction);
QL_API int ComCallXDataProc(QlXDataProc proc, int port, void* data, int length);
QL_API int ComCallResetProc(QlResetProc proc, int port);
QL_API int ComThreadState(int port, uint16_t state);
QL_API int ComEventThreadState(int port, uint16_t state);  /* 0 stop, 1 run, 0xFFFF query */
QL_API int ComWriteThreadState(int port, uint16_t state);
QL_API int ComGetThreadId(int port, uint16_t which);
QL_API int ComGetPriorityValues(uint8_t which, int* lowest, int* highest);
QL_API int ComGetSetPriority(int port, int set, int priority);
QL_API int ComEnterCritPortSec(int port);
QL_API int ComLeaveCritPortSec(int port);
QL_API int ComEnterCritSec(void);
QL_API int ComLeaveCritSec(void);
QL_API int TriggerAdd(int port, const char* text, int id);
QL_API int TriggerDel(int port, const char* text, int id);
QL_API int TriggerClear(int port);
QL_API int TriggerSignaled(int port, const char* text, int reset);
QL_API int TriggerSignaledId(int port, int id, int reset);
QL_API int TriggersEXMODEM(int port, uint8_t enable);
QL_API int TriggersKERMIT(int port, uint8_t enable);
QL_API int TriggersZMODEM(int port, uint8_t enable);
QL_API int TriggerGetEXMODEM(char* text, int size);
QL_API int TriggerGetZMODEM(char* text, int size, int which);
QL_API int TriggerGetKERMIT(char* text, int size);
QL_API int TriggerIsEXMODEM(const void* data, int length);
QL_API int TriggerIsZMODEM(const void* data, int length);
QL_API int TriggerIsKERMIT(const void* data, int length);
QL_API int _ProtStatus(int port, uint16_t what, uint16_t reserved);
QL_API int _CancelProtocol(int port, int timeoutMs);

/* ---- User break and yield (kept by every module) ------------------------------------ */

QL_API int RS_DisableUserBreak(void);
QL_API int RS_EnableUserBreak(void);                /* clears a pending break */
QL_API int RS_UserBreak(void);                      /* nonzero when a break is pending */
QL_API int RS_UserBreakPressed(void);               /* raises the break */
QL_API int RS_UserBreakOption(int option);
QL_API int RS_Global_Yield(void* window);
QL_API int RS_GetYieldState(void);
QL_API int RS_SetYieldState(int state);

/* ---- Time ----------------------------------------------------------------------------- */

QL_API uint32_t ComGetSysTime(void);                /* milliseconds, monotonic */
QL_API uint32_t ComGetElapsedTime(uint32_t since);
QL_API int RS_Delay(int milliseconds);
QL_API int RS_GetTimeZone(void);                    /* seconds east of UTC */
QL_API int RS_SetTimeZone(int secondsEast);
/* Local date and time (in the module's time zone) to Unix time; -1 for an invalid date. */
QL_API int64_t RS_FileDateToUnix(uint16_t year, uint16_t month, uint16_t day, uint16_t hour, int minute,
                                 int second);
QL_API int RS_FileDateToDos(int64_t unixTime, uint16_t* year, uint16_t* month, uint16_t* day, uint16_t* hour,
                            uint16_t* minute, uint16_t* second);

/* ---- Version ------------------------------------------------------------------------- */

QL_API uint16_t ComGetVersion(void);
QL_API uint16_t ComGetVersionEx(uint8_t transportType);
QL_API int ComGetIRQVec(int a, int b, int c, int d);

/* ---- Buffer and string functions ----------------------------------------------------- */

QL_API int QL_GetBufferByte(const void* buffer, uint32_t position);
QL_API uint32_t QL_SetBufferByte(void* buffer, uint32_t position, int value);
QL_API void* QL_GetAddressOf(void* p);
QL_API void* QL_MoveMemory(void* destination, const void* source, uint32_t count);
QL_API char* QL_StrStri(const char* text, const char* find);     /* case-insensitive search */
QL_API char* QL_StrSub(char* text, int start, int count);        /* keeps text[start, start+count) */
QL_API int QL_StrReplc(char* text, uint8_t from, uint8_t to);    /* answers the count replaced */
QL_API int QL_StrDelc(char* text, uint8_t c);                    /* answers the new length */
QL_API int QL_StrDels(char* text, const char* remove);           /* removes each occurrence */
QL_API int QL_IsDigit(int c);
/* Reads a number (base 2..16) of at most maxChars characters; answers the characters used. */
QL_API int QL_GetVal(const char* text, int32_t* value, int base, int maxChars);

#ifdef __cplusplus
}
#endif

#endif /* QUENLINK_QUENLINK_H */
