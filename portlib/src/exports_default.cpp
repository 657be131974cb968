// Port-free exports answered by the default module, and the few the library answers itself.
#include <cstring>

#include "exports_common.h"

// Gives C callers plain functions whose work is done by a loaded module. Each forwarder brings the
// router up, takes the default module, which is the first one loaded in slot order, and calls that
// module's entry with the arguments unchanged. Port routes play no part, so configuring a port
// never changes which module answers here. The functions written out after the forwarders call no
// module entry: one reports a constant, and the byte and memory helpers touch only the caller's
// pointers and keep no state.
QL_DEFAULT_FORWARD(uint32_t, ComGetSysTime, (void))
QL_DEFAULT_FORWARD(uint32_t, ComGetElapsedTime, (uint32_t since), since)
QL_DEFAULT_FORWARD(int, RS_Delay, (int milliseconds), milliseconds)
QL_DEFAULT_FORWARD(int, RS_Global_Yield, (void* window), window)
QL_DEFAULT_FORWARD(int, RS_GetTimeZone, (void))
QL_DEFAULT_FORWARD(int64_t, RS_FileDateToUnix,
                   (uint16_t year, uint16_t month, uint16_t day, uint16_t hour, int minute, int second), year, month,
                   day, hour, minute, second)
QL_DEFAULT_FORWARD(int, RS_FileDateToDos,
                   (int64_t unixTime, uint16_t* year, uint16_t* month, uint16_t* day, uint16_t* hour,
                    uint16_t* minute, uint16_t* second),
                   unixTime, year, month, day, hour, minute, second)
QL_DEFAULT_FORWARD(uint32_t, RS_GetChkSum, (const void* data, uint16_t length), data, length)
QL_DEFAULT_FORWARD(uint8_t, RS_GetBCC, (const void* data, uint16_t length), data, length)
QL_DEFAULT_FORWARD(uint16_t, RS_GetCRC16, (const void* data, uint16_t length, uint16_t init), data, length, init)
QL_DEFAULT_FORWARD(uint16_t, RS_GetCRC_CCITT, (const void* data, uint16_t length, uint16_t init), data, length, init)
QL_DEFAULT_FORWARD(uint32_t, RS_GetCRC_CCITT32, (const void* data, uint16_t length, uint32_t init), data, length,
                   init)
QL_DEFAULT_FORWARD(uint16_t, Do_CRC, (uint16_t crc, uint8_t byte), crc, byte)
QL_DEFAULT_FORWARD(uint16_t, Do_CRC16, (uint16_t crc, uint8_t byte), crc, byte)
QL_DEFAULT_FORWARD(uint32_t, Do_CRC32, (uint32_t crc, uint8_t byte), crc, byte)
QL_DEFAULT_FORWARD(int, ComEnterCritSec, (void))
QL_DEFAULT_FORWARD(int, ComLeaveCritSec, (void))
QL_DEFAULT_FORWARD(int, ComGetPriorityValues, (uint8_t which, int* lowest, int* highest), which, lowest, highest)
QL_DEFAULT_FORWARD(int, ComGetIRQVec, (int a, int b, int c, int d), a, b, c, d)
QL_DEFAULT_FORWARD(int, TriggerGetEXMODEM, (char* text, int size), text, size)
QL_DEFAULT_FORWARD(int, TriggerGetZMODEM, (char* text, int size, int which), text, size, which)
QL_DEFAULT_FORWARD(int, TriggerGetKERMIT, (char* text, int size), text, size)
QL_DEFAULT_FORWARD(int, TriggerIsEXMODEM, (const void* data, int length), data, length)
QL_DEFAULT_FORWARD(int, TriggerIsZMODEM, (const void* data, int length), data, length)
QL_DEFAULT_FORWARD(int, TriggerIsKERMIT, (const void* data, int length), data, length)
QL_DEFAULT_FORWARD(char*, QL_StrStri, (const char* text, const char* find), text, find)
QL_DEFAULT_FORWARD(char*, QL_StrSub, (char* text, int start, int count), text, start, count)
QL_DEFAULT_FORWARD(int, QL_StrReplc, (char* text, uint8_t from, uint8_t to), text, from, to)
QL_DEFAULT_FORWARD(int, QL_StrDelc, (char* text, uint8_t c), text, c)
QL_DEFAULT_FORWARD(int, QL_StrDels, (char* text, const char* remove), text, remove)
QL_DEFAULT_FORWARD(int, QL_IsDigit, (int c), c)
QL_DEFAULT_FORWARD(int, QL_GetVal, (const char* text, int32_t* value, int base, int maxChars), text, value, base,
                   maxChars)

extern "C" uint16_t ComGetVersion(void) {
  // Loads the modules even though the answer does not depend on them, so a program that asks for
  // the version first also brings the library up. The outcome is ignored.
  quenlink::Router().EnsureInitialised();
  // This is the library's own number. ComGetVersionEx is the call that asks a module for its
  // version.
  return QL_VERSION;
}

// A null buffer reads as 0, the same answer as a stored zero byte. The position is not checked
// against any size, so the caller must keep it inside the buffer.
extern "C" int QL_GetBufferByte(const void* buffer, uint32_t position) {
  return buffer ? static_cast<const uint8_t*>(buffer)[position] : 0;
}

// Stores only the low 8 bits of the value, so 0x141 is written as 0x41. The position comes back
// unchanged, even when a null buffer meant nothing was written.
extern "C" uint32_t QL_SetBufferByte(void* buffer, uint32_t position, int value) {
  if (buffer) static_cast<uint8_t*>(buffer)[position] = static_cast<uint8_t>(value);
  return position;
}

// The argument already is the address, so passing it back is the whole job; this serves callers
// whose language has no address operator.
extern "C" void* QL_GetAddressOf(void* p) { return p; }

// Overlap example: with "ABCDE" at source, destination one byte further on and a count of 4, each
// step reads the byte just written and the result is "AAAAA". Replacing the loop with memmove
// would give "AABCD".
extern "C" void* QL_MoveMemory(void* destination, const void* source, uint32_t count) {
  // Byte by byte in ascending order: an overlapping forward copy repeats the pattern, as
  // callers of this function expect.
  auto* d = static_cast<volatile uint8_t*>(destination);
  // Volatile access on both sides keeps the compiler from turning the loop into a library copy,
  // which would lose the byte order of the overlap.
  auto* s = static_cast<const volatile uint8_t*>(source);
  if (!d || !s) return destination;
  for (uint32_t i = 0; i < count; ++i) d[i] = s[i];
  return destination;
}
