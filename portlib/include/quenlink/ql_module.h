/*
 * Transport-module interface of Quenlink. A module is a shared object beside libQuenlink.so
 * that exports one function, QlEntry, answering the entry point of an ordinal (1 to 226) or
 * null. The entry of an ordinal takes the same arguments, in the same order, as the Quenlink
 * export of that ordinal (see quenlink.h) and answers its result.
 */
#ifndef QUENLINK_QL_MODULE_H
#define QUENLINK_QL_MODULE_H

#include "quenlink/quenlink.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The highest ordinal, not the number of exports. Ordinals start at 1, so a table indexed directly
   by ordinal needs QL_MAX_ORDINAL + 1 elements, 227, with element 0 left over. The list below has
   gaps, among them 79, 144, 209 and 223 to 226, so a loop from 1 to the maximum has to cope with
   ordinals that have no row. The value is written by hand and not derived from the list: a row
   with an ordinal above 226 needs it raised too. As an enumerator it is a constant expression in C
   as well as in C++, so it can size an array. */
enum { QL_MAX_ORDINAL = 226 };

/* The one export of a transport module. */
typedef void* (*QlEntryFunction)(unsigned ordinal);
/* The name to look the function up by at run time, as with dlsym. It has to match the exported
   symbol letter for letter, so a module written in C++ must give its QlEntry C linkage; a mangled
   name would not be found. What QlEntry answers is a bare void*: the caller tests it for null and
   then converts it to the function type of that export. For ordinal 17 that is the type of
   ComRead, with two arguments. Neither compiler nor linker checks this conversion, so the ordinal
   and the type must be kept in step by hand. */
#define QL_ENTRY_NAME "QlEntry"

/* Every export: X(ordinal, name, argument count, initialising). Non-initialising exports
 * are the data path. */
#define QL_EXPORT_LIST(X) \
  X(1, ComInit, 1, 1) \
  X(5, ComReset, 1, 1) \
  X(142, ComResetEx, 2, 1) \
  X(130, ComOpen, 5, 0) \
  X(110, ComInithCom, 2, 1) \
  X(45, ComValid, 1, 1) \
  X(128, ComPortPresent, 1, 1) \
  X(183, ComPortPresentEx, 4, 1) \
  X(4, ComSetState, 6, 1) \
  X(141, ComSetStateEx, 7, 1) \
  X(151, ComGetState, 6, 1) \
  X(42, ComSaveState, 1, 1) \
  X(90, ComSaveStateEx, 2, 1) \
  X(43, ComRestoreState, 2, 1) \
  X(44, ComXCHGState, 3, 1) \
  X(49, ComGethCom, 1, 1) \
  X(176, ComGetDCB, 2, 1) \
  X(177, ComSetDCB, 2, 1) \
  X(147, ComSetDefaultConfig, 2, 1) \
  X(187, ComSetDefaultConfigEx, 6, 1) \
  X(152, ComGetSetConfig, 2, 1) \
  X(184, ComGetSetConfigEx, 3, 1) \
  X(153, ComGetInfo, 2, 1) \
  X(221, ComSetDataStopParity, 4, 0) \
  X(222, ComGetDataStopParity, 4, 1) \
  X(2, ComGetBaudRate, 1, 1) \
  X(3, ComGetMaxBaudRate, 1, 1) \
  X(91, ComSetBaudRate, 2, 1) \
  X(146, ComGetSetBaudMultiplier, 2, 1) \
  X(25, ComSetFlow, 2, 1) \
  X(26, ComGetFlow, 1, 1) \
  X(9, ComSetXONXOFFChars, 3, 0) \
  X(10, ComGetXONXOFFChars, 1, 0) \
  X(129, ComSetIrDA, 2, 0) \
  X(98, ComRS485, 2, 0) \
  X(40, ComEnableFIFO, 2, 0) \
  X(41, ComDisableFIFO, 1, 0) \
  X(39, ComFIFOEnabled, 1, 0) \
  X(6, ComResult, 1, 1) \
  X(46, ComSetSCResult, 2, 1) \
  X(100, __GetUserCount, 1, 1) \
  X(127, ComGetProcess, 1, 1) \
  X(182, ComGetCharTime, 1, 1) \
  X(185, ComDelegate, 4, 1) \
  X(123, ComSetCOMName, 1, 1) \
  X(143, GetPortsInUse, 0, 0) \
  X(211, ComShareableHandle, 2, 1) \
  X(210, ComAcceptClient, 2, 1) \
  X(17, ComRead, 2, 0) \
  X(114, ComReadEx, 3, 0) \
  X(18, ComWrite, 2, 0) \
  X(115, ComWriteEx, 3, 0) \
  X(19, ComKickOut, 2, 0) \
  X(93, ComKickOutXOFF, 1, 0) \
  X(94, ComKickOutXON, 1, 0) \
  X(92, ComEnableTX, 1, 0) \
  X(112, ComUngetChar, 2, 0) \
  X(150, ComSwapChar, 4, 0) \
  X(111, ComSpyChar, 2, 1) \
  X(149, ComSpyCharEx, 4, 1) \
  X(11, ComPeekByte, 2, 0) \
  X(12, ComPeekWord, 2, 0) \
  X(13, ComPeekLong, 2, 0) \
  X(14, ComPokeByte, 3, 0) \
  X(15, ComPokeWord, 3, 0) \
  X(16, ComPokeLong, 3, 0) \
  X(20, ComBufSize, 2, 0) \
  X(21, ComBufCount, 2, 0) \
  X(22, ComBufClear, 2, 0) \
  X(23, ComBufFull, 2, 0) \
  X(24, ComBufEmpty, 2, 0) \
  X(109, ComSetBufSize, 3, 0) \
  X(125, ComHWBufSize, 2, 0) \
  X(126, ComHWBufCount, 2, 0) \
  X(54, RS_TXInTime, 3, 0) \
  X(55, RS_RXInTime, 3, 0) \
  X(52, RS_TXOnLine, 2, 0) \
  X(53, RS_RXOnLine, 2, 0) \
  X(95, RS_TXCtlChar, 4, 0) \
  X(157, RS_WaitString, 7, 0) \
  X(181, RS_WaitOutLineClear, 3, 1) \
  X(172, ComFilterInit, 3, 1) \
  X(173, ComFilterFlush, 2, 0) \
  X(174, ComFilterRX, 2, 0) \
  X(175, ComFilterTX, 2, 0) \
  X(27, ComModemState, 1, 0) \
  X(28, ComLineState, 1, 0) \
  X(29, ComXONState, 1, 0) \
  X(30, ComSetXONState, 2, 0) \
  X(31, ComDTROn, 1, 0) \
  X(32, ComRTSOn, 1, 0) \
  X(33, ComDTROff, 1, 0) \
  X(34, ComRTSOff, 1, 0) \
  X(35, ComBreakOn, 1, 0) \
  X(36, ComBreakOff, 1, 0) \
  X(37, ComGetMCReg, 1, 0) \
  X(38, ComPutMCReg, 2, 0) \
  X(131, ComStateDTR, 1, 0) \
  X(132, ComStateRTS, 1, 0) \
  X(133, ComStateCTS, 1, 0) \
  X(134, ComStateDSR, 1, 0) \
  X(135, ComStateDCD, 1, 0) \
  X(136, ComStateRI, 1, 0) \
  X(137, ComStateDeltaCTS, 1, 0) \
  X(138, ComStateDeltaDSR, 1, 0) \
  X(139, ComStateDeltaDCD, 1, 0) \
  X(140, ComStateDeltaRI, 1, 0) \
  X(50, RS_GetXONState, 1, 0) \
  X(51, RS_SetXONState, 2, 0) \
  X(56, RS_ErrorState, 1, 0) \
  X(57, RS_ModemState, 1, 0) \
  X(58, RS_LineState, 1, 0) \
  X(59, RS_Break, 1, 0) \
  X(68, RS_XOFFLimit, 1, 0) \
  X(69, RS_XONLimit, 1, 0) \
  X(75, RS_SetXONLimit, 2, 0) \
  X(76, RS_SetXOFFLimit, 2, 0) \
  X(122, ComSetRIQuard, 2, 1) \
  X(80, RS_Carrier, 1, 1) \
  X(81, RS_Dial, 2, 1) \
  X(82, RS_HangUp, 1, 1) \
  X(83, RS_PickUp, 1, 1) \
  X(84, RS_Ringing, 1, 1) \
  X(85, RSH_HangUp, 1, 1) \
  X(86, RSH_PickUp, 1, 1) \
  X(87, RS_Connect, 5, 1) \
  X(88, RSH_ModemInit, 2, 1) \
  X(148, RSH_ModemWaitOK, 1, 1) \
  X(158, RS_ConnectEx, 8, 1) \
  X(159, RS_ConnectState, 1, 1) \
  X(164, RS_HangUpEx, 1, 1) \
  X(200, RS_GuardNetworkStatus, 2, 1) \
  X(201, RS_ReportPlug, 2, 1) \
  X(160, RS_TAPIGetDeviceName, 4, 1) \
  X(161, RS_TAPIGetDeviceInfo, 3, 1) \
  X(162, RS_TAPIGetSetConfig, 3, 1) \
  X(163, RS_TAPIGetDialString, 4, 1) \
  X(70, RS_TXPacket, 4, 0) \
  X(71, RS_RXPacket, 4, 0) \
  X(72, RS_TXPInTime, 5, 0) \
  X(73, RS_RXPInTime, 5, 0) \
  X(77, RS_TXQPacket, 4, 0) \
  X(78, RS_RXQPacket, 4, 0) \
  X(203, RS_TXPInTimeEx, 5, 0) \
  X(204, RS_RXPInTimeEx, 5, 0) \
  X(178, RS_GetDataPacket, 9, 0) \
  X(96, RS_GetChkSum, 2, 1) \
  X(167, RS_GetBCC, 2, 1) \
  X(186, RS_GetCRC16, 3, 1) \
  X(97, RS_GetCRC_CCITT, 3, 1) \
  X(108, RS_GetCRC_CCITT32, 3, 1) \
  X(104, Do_CRC, 2, 1) \
  X(202, Do_CRC16, 2, 1) \
  X(107, Do_CRC32, 2, 1) \
  X(7, ComGetEvent, 1, 1) \
  X(8, ComGetEventEx, 1, 1) \
  X(124, ComGetSetEventMask, 3, 1) \
  X(156, ComGetSetEventMaskEx, 3, 0) \
  X(113, ComGetSetEventProc, 2, 1) \
  X(155, ComGetSetProcs, 2, 0) \
  X(171, ComCallUserEventProc, 3, 0) \
  X(168, ComCallDataMonitorProc, 5, 0) \
  X(169, ComCallXDataProc, 4, 0) \
  X(170, ComCallResetProc, 2, 1) \
  X(89, ComThreadState, 2, 1) \
  X(121, ComEventThreadState, 2, 1) \
  X(120, ComWriteThreadState, 2, 1) \
  X(145, ComGetThreadId, 2, 1) \
  X(165, ComGetPriorityValues, 3, 1) \
  X(166, ComGetSetPriority, 3, 1) \
  X(118, ComEnterCritPortSec, 1, 1) \
  X(119, ComLeaveCritPortSec, 1, 1) \
  X(116, ComEnterCritSec, 0, 1) \
  X(117, ComLeaveCritSec, 0, 1) \
  X(190, TriggerAdd, 3, 1) \
  X(191, TriggerDel, 3, 1) \
  X(192, TriggerClear, 1, 1) \
  X(193, TriggerSignaled, 3, 1) \
  X(208, TriggerSignaledId, 3, 1) \
  X(207, TriggersEXMODEM, 2, 1) \
  X(198, TriggersKERMIT, 2, 1) \
  X(199, TriggersZMODEM, 2, 1) \
  X(205, TriggerGetEXMODEM, 2, 1) \
  X(194, TriggerGetZMODEM, 3, 1) \
  X(195, TriggerGetKERMIT, 2, 1) \
  X(206, TriggerIsEXMODEM, 2, 1) \
  X(196, TriggerIsZMODEM, 2, 1) \
  X(197, TriggerIsKERMIT, 2, 1) \
  X(212, _ProtStatus, 3, 1) \
  X(213, _CancelProtocol, 2, 1) \
  X(60, RS_DisableUserBreak, 0, 1) \
  X(61, RS_EnableUserBreak, 0, 1) \
  X(62, RS_UserBreak, 0, 1) \
  X(63, RS_UserBreakPressed, 0, 1) \
  X(74, RS_UserBreakOption, 1, 1) \
  X(65, RS_Global_Yield, 1, 1) \
  X(66, RS_GetYieldState, 0, 1) \
  X(67, RS_SetYieldState, 1, 1) \
  X(47, ComGetSysTime, 0, 1) \
  X(48, ComGetElapsedTime, 1, 1) \
  X(64, RS_Delay, 1, 1) \
  X(102, RS_GetTimeZone, 0, 1) \
  X(103, RS_SetTimeZone, 1, 1) \
  X(105, RS_FileDateToUnix, 6, 1) \
  X(106, RS_FileDateToDos, 7, 1) \
  X(99, ComGetVersion, 0, 1) \
  X(154, ComGetVersionEx, 1, 1) \
  X(101, ComGetIRQVec, 4, 0) \
  X(179, QL_GetBufferByte, 2, 0) \
  X(180, QL_SetBufferByte, 3, 0) \
  X(188, QL_GetAddressOf, 1, 0) \
  X(189, QL_MoveMemory, 3, 0) \
  X(214, QL_StrStri, 2, 1) \
  X(215, QL_StrSub, 3, 1) \
  X(216, QL_StrReplc, 3, 1) \
  X(217, QL_StrDelc, 2, 1) \
  X(218, QL_StrDels, 2, 1) \
  X(219, QL_IsDigit, 1, 1) \
  X(220, QL_GetVal, 4, 1)

/* Turns one row of the list into one enumerator: X(17, ComRead, 2, 0) becomes QL_ORD_ComRead = 17,
   with its comma. The argument count and the initialising flag are not used here, but the macro
   must still take them, since each row passes four values. The prefix keeps the enumerators apart
   from the functions of the same names, which would otherwise clash in one scope. Because ##
   pastes the name as written, a macro that happens to be called like an export does not change the
   result. The helper is undefined right after its use, so that it does not reach the files that
   include this header. */
#define QL_ORDINAL_ENUM_ITEM(ord, name, argc, init) QL_ORD_##name = ord,
/* Each value is given explicitly, so rows may be grouped by subject and moved freely: the first
   three give 1, 5 and 142 whatever their order. A name used twice fails to compile, but an ordinal
   used twice does not, since two enumerators may share a value; check a new row's number against
   the list. A switch with a case for each row would reject the duplicate. QL_ORD_NONE follows the
   comma the last row leaves behind, and its 0 cannot be mistaken for an export, because ordinals
   start at 1. */
enum QlOrdinal { QL_EXPORT_LIST(QL_ORDINAL_ENUM_ITEM) QL_ORD_NONE = 0 };
#undef QL_ORDINAL_ENUM_ITEM

#ifdef __cplusplus
}
#endif

#endif /* QUENLINK_QL_MODULE_H */
