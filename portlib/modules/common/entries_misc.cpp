// The common entries that need no port: user break, yield, time, check values, string
// helpers, file-transfer start texts, locks and version.
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <ctime>
#include <string_view>

#include "entries.h"
#include "platform/text.h"

namespace qlmod {

namespace {
// g_break can be set while g_breakEnabled is false, so code that asks for a break goes through
// UserBreakRaised, which tests both.
std::atomic<bool> g_breakEnabled{true};
std::atomic<bool> g_break{false};
std::atomic<int> g_breakOption{0};
std::atomic<int> g_yieldState{1};

int LocalOffsetSeconds() {
  time_t now = ::time(nullptr);
  tm local{};
  ::localtime_r(&now, &local);
  return static_cast<int>(local.tm_gmtoff);
}
// Seconds east of UTC, taken once while the module's globals are initialised and then kept until
// RS_SetTimeZone replaces it. Both file-date conversions use this one offset for every date,
// whatever the season of that date.
std::atomic<int> g_timeZone{LocalOffsetSeconds()};

// The mutex is recursive, so a thread that holds it may enter again; each lock needs its own
// unlock on the same thread.
std::recursive_mutex& ModuleLock() {
  static std::recursive_mutex m;
  return m;
}

// ZMODEM's request to receive (ZRQINIT as a hex header).
constexpr std::string_view kZmodemStart{"**\x18" "B00", 6};

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // Years are counted from 1 March, which puts the leap day at the end of the year; January and
  // February therefore belong to the year before. For 1970-01-01, y becomes 1969, era 4, yoe 369,
  // doy 306 and doe 135080, and 4 * 146097 + 135080 - 719468 gives day 0.
  y -= m <= 2;
  // Division truncates toward zero, so negative years are shifted first to get the floor; yoe then
  // stays within 0 to 399.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// Inverse of DaysFromCivil, with the same March-based years and 400-year eras of 146097 days. Day
// 0 gives doe 135080, yoe 369, doy 306 and mp 10, which is January 1; the year is raised by one
// for January and February, so 1969 becomes 1970.
void CivilFromDays(int64_t z, int64_t* y, unsigned* m, unsigned* d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  *d = doy - (153 * mp + 2) / 5 + 1;
  *m = mp < 10 ? mp + 3 : mp - 9;
  *y = static_cast<int64_t>(yoe) + era * 400 + (*m <= 2);
}

// The search is bounded by length, not by a NUL, so received data may hold zero bytes. The text
// counts wherever it stands in the block, but it must lie wholly inside it.
bool Contains(const void* data, int length, std::string_view text) {
  if (!data || length <= 0) return false;
  std::string_view hay(static_cast<const char*>(data), static_cast<size_t>(length));
  return hay.find(text) != std::string_view::npos;
}

}  // namespace

bool UserBreakRaised() { return g_breakEnabled.load() && g_break.load(); }

namespace e {

// ---- User break and yield ------------------------------------------------------------

int RS_DisableUserBreak() {
  g_breakEnabled = false;
  g_break = false;
  return 1;
}
// Clearing g_break here drops a press made while breaks were disabled, since RS_UserBreakPressed
// records it even then.
int RS_EnableUserBreak() {
  g_breakEnabled = true;
  g_break = false;
  return 1;
}
int RS_UserBreak() { return UserBreakRaised() ? 1 : 0; }
int RS_UserBreakPressed() {
  g_break = true;
  return 1;
}
// Answers the previous option; the exchange makes reading and replacing one atomic step.
int RS_UserBreakOption(int option) { return g_breakOption.exchange(option); }
// Sleeps for a millisecond so that a caller polling in a loop gives up the processor, then answers
// the yield state without changing it.
int RS_Global_Yield(void* window) {
  (void)window;  // nothing to pump: the caller's window answers on its own thread
  ::usleep(1000);
  return g_yieldState.load();
}
int RS_GetYieldState() { return g_yieldState.load(); }
int RS_SetYieldState(int state) { return g_yieldState.exchange(state); }

// ---- Time ----------------------------------------------------------------------------

uint32_t ComGetSysTime() {
  // The count is cut to 32 bits and wraps to 0 after about 49.7 days, so two readings are to be
  // compared by difference and not by size.
  return static_cast<uint32_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count());
}
// Unsigned subtraction stays right across one wrap: since 0xFFFFFFF0 and a present time of 0x10
// give 32 ms.
uint32_t ComGetElapsedTime(uint32_t since) { return ComGetSysTime() - since; }
// Answers 1 after the full time and 0 when a user break cuts it short. The wait is made of sleeps
// of at most 10 ms, so a break raised on another thread is noticed soon; a negative time counts as
// 0.
int RS_Delay(int milliseconds) {
  auto end = Clock::now() + std::chrono::milliseconds(milliseconds < 0 ? 0 : milliseconds);
  while (Clock::now() < end) {
    if (UserBreakRaised()) return 0;
    auto left = std::chrono::duration_cast<std::chrono::microseconds>(end - Clock::now()).count();
    ::usleep(static_cast<useconds_t>(std::min<long long>(left > 0 ? left : 0, 10000)));
  }
  return 1;
}
int RS_GetTimeZone() { return g_timeZone.load(); }
int RS_SetTimeZone(int secondsEast) { return g_timeZone.exchange(secondsEast); }

// Reads the fields as local time and subtracts the zone offset: 1970-01-02 00:00:00 with a zone of
// 3600 gives 86400 - 3600 = 82800. Second 60 is let through for leap seconds and comes out as
// second 0 of the next minute.
int64_t RS_FileDateToUnix(uint16_t year, uint16_t month, uint16_t day, uint16_t hour, int minute, int second) {
  if (year < 1970 || year > 9999 || month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute < 0 ||
      minute > 59 || second < 0 || second > 60)
    return -1;
  int64_t days = DaysFromCivil(year, month, day);
  return days * 86400 + hour * 3600 + minute * 60 + second - g_timeZone.load();
}

int RS_FileDateToDos(int64_t unixTime, uint16_t* year, uint16_t* month, uint16_t* day, uint16_t* hour,
                     uint16_t* minute, uint16_t* second) {
  int64_t local = unixTime + g_timeZone.load();
  // Rounds down for times before 1970 too, which keeps secs within 0 to 86399. A local time of -1
  // gives day -1 and 86399 seconds, that is 1969-12-31 23:59:59.
  int64_t days = local >= 0 ? local / 86400 : -((-local + 86399) / 86400);
  int64_t secs = local - days * 86400;
  int64_t y;
  unsigned m, d;
  CivilFromDays(days, &y, &m, &d);
  // Tested before the first store, so a year that does not fit in 16 bits leaves the caller's
  // variables untouched. Each output pointer may be null.
  if (y < 0 || y > 65535) return 0;
  if (year) *year = static_cast<uint16_t>(y);
  if (month) *month = static_cast<uint16_t>(m);
  if (day) *day = static_cast<uint16_t>(d);
  if (hour) *hour = static_cast<uint16_t>(secs / 3600);
  if (minute) *minute = static_cast<uint16_t>(secs / 60 % 60);
  if (second) *second = static_cast<uint16_t>(secs % 60);
  return 1;
}

// ---- Check values --------------------------------------------------------------------

uint16_t Do_CRC(uint16_t crc, uint8_t byte) {
  // The byte enters at the top because this CRC works from the highest bit down. With crc 0 and
  // byte 0x01, seven shifts bring the bit to 0x8000 and the eighth leaves 0x1021.
  crc ^= static_cast<uint16_t>(byte << 8);
  for (int i = 0; i < 8; ++i) crc = (crc & 0x8000) ? static_cast<uint16_t>((crc << 1) ^ 0x1021) : static_cast<uint16_t>(crc << 1);
  return crc;
}
uint16_t Do_CRC16(uint16_t crc, uint8_t byte) {
  // The reflected form takes the lowest bit first, so the byte enters at the bottom and 0xA001 is
  // 0x8005 with its bits reversed. With crc 0 and byte 0x80 the result is 0xA001.
  crc ^= byte;
  for (int i = 0; i < 8; ++i) crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : static_cast<uint16_t>(crc >> 1);
  return crc;
}
uint32_t Do_CRC32(uint32_t crc, uint8_t byte) {
  crc ^= byte;
  for (int i = 0; i < 8; ++i) crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
  return crc;
}
uint32_t RS_GetChkSum(const void* data, uint16_t length) {
  uint32_t sum = 0;
  if (data)
    for (uint16_t i = 0; i < length; ++i) sum += static_cast<const uint8_t*>(data)[i];
  return sum;
}
uint8_t RS_GetBCC(const void* data, uint16_t length) {
  uint8_t x = 0;
  if (data)
    for (uint16_t i = 0; i < length; ++i) x ^= static_cast<const uint8_t*>(data)[i];
  return x;
}
// Data longer than 65535 bytes can be checked in pieces by passing each result as the next init,
// as nothing is done to the value at the end. Null data or length 0 answers init unchanged; the
// other two CRC functions work alike.
uint16_t RS_GetCRC16(const void* data, uint16_t length, uint16_t init) {
  uint16_t crc = init;
  if (data)
    for (uint16_t i = 0; i < length; ++i) crc = Do_CRC16(crc, static_cast<const uint8_t*>(data)[i]);
  return crc;
}
uint16_t RS_GetCRC_CCITT(const void* data, uint16_t length, uint16_t init) {
  uint16_t crc = init;
  if (data)
    for (uint16_t i = 0; i < length; ++i) crc = Do_CRC(crc, static_cast<const uint8_t*>(data)[i]);
  return crc;
}
uint32_t RS_GetCRC_CCITT32(const void* data, uint16_t length, uint32_t init) {
  uint32_t crc = init;
  if (data)
    for (uint16_t i = 0; i < length; ++i) crc = Do_CRC32(crc, static_cast<const uint8_t*>(data)[i]);
  return crc;
}

// ---- Locks, priorities, version ------------------------------------------------------

int ComEnterCritSec() {
  ModuleLock().lock();
  return 1;
}
int ComLeaveCritSec() {
  ModuleLock().unlock();
  return 1;
}
// The range is -2 to 2 whatever which says; either pointer may be null.
int ComGetPriorityValues(uint8_t which, int* lowest, int* highest) {
  (void)which;
  if (lowest) *lowest = -2;
  if (highest) *highest = 2;
  return 1;
}
int ComGetIRQVec(int, int, int, int) { return 0; }  // no interrupt vectors on this system
uint16_t ComGetVersion() { return ThisModule().Version(); }
int RS_ReportPlug(int port, int reserved) {
  (void)port; (void)reserved;
  return 0;
}
int64_t ComShareableHandle(int64_t handle, int type) {
  (void)handle; (void)type;
  return -1;
}

// ---- File-transfer start texts -------------------------------------------------------

int TriggersZMODEM(int port, uint8_t enable) {
  // Runs for enabling and disabling alike, so an earlier start trigger is asked to go before a new
  // one is added. Both calls use id -1, which ties the pair together; disabling answers 1 whatever
  // TriggerDel returned.
  TriggerDel(port, nullptr, -1);
  if (!enable) return 1;
  return TriggerAdd(port, std::string(kZmodemStart).c_str(), -1) ? 1 : 0;
}
// KERMIT and EXMODEM starts are not recognised on this system.
int TriggersKERMIT(int, uint8_t) { return 0; }
int TriggersEXMODEM(int, uint8_t) { return 0; }
int TriggerGetZMODEM(char* text, int size, int which) {
  (void)which;
  // The text has 6 characters and needs room for the NUL, so size must be at least 7.
  if (!text || size <= static_cast<int>(kZmodemStart.size())) return 0;
  std::memcpy(text, kZmodemStart.data(), kZmodemStart.size());
  text[kZmodemStart.size()] = 0;
  return static_cast<int>(kZmodemStart.size());
}
int TriggerGetKERMIT(char* text, int size) {
  if (text && size > 0) text[0] = 0;
  return 0;
}
int TriggerGetEXMODEM(char* text, int size) { return TriggerGetKERMIT(text, size); }
int TriggerIsZMODEM(const void* data, int length) { return Contains(data, length, kZmodemStart) ? 1 : 0; }
int TriggerIsKERMIT(const void*, int) { return 0; }
int TriggerIsEXMODEM(const void*, int) { return 0; }

// ---- String helpers ------------------------------------------------------------------

char* QL_StrStri(const char* text, const char* find) {
  if (!text || !find) return nullptr;
  size_t n = std::strlen(find);
  for (const char* p = text; *p; ++p) {
    size_t i = 0;
    // The test of p[i] stops the comparison at the end of text, so a find longer than the rest is
    // never read past the NUL.
    while (i < n && p[i] && platform::AsciiToLower(p[i]) == platform::AsciiToLower(find[i]))
      ++i;
    if (i == n) return const_cast<char*>(p);
  }
  // Reached with n == 0 only when text is empty too; an empty find in other text has already
  // matched at its first character.
  return n == 0 ? const_cast<char*>(text) : nullptr;
}
char* QL_StrSub(char* text, int start, int count) {
  if (!text) return text;
  int len = static_cast<int>(std::strlen(text));
  if (start < 0 || start > len || count < 0) {
    text[0] = 0;
    return text;
  }
  // The count is clipped to what is left: "abcdef" with start 4 and count 10 becomes "ef". Source
  // and destination can overlap, hence memmove.
  int n = std::min(count, len - start);
  std::memmove(text, text + start, static_cast<size_t>(n));
  text[n] = 0;
  return text;
}
int QL_StrReplc(char* text, uint8_t from, uint8_t to) {
  if (!text || from == 0) return 0;
  int count = 0;
  for (char* p = text; *p; ++p)
    if (static_cast<uint8_t>(*p) == from) {
      *p = static_cast<char>(to);
      ++count;
      if (to == 0) break;  // the text ends here now
    }
  return count;
}
int QL_StrDelc(char* text, uint8_t c) {
  if (!text) return 0;
  char* w = text;
  for (char* r = text; *r; ++r)
    if (static_cast<uint8_t>(*r) != c || c == 0) *w++ = *r;
  *w = 0;
  return static_cast<int>(w - text);
}
// Compacts in place in one pass; w never overtakes r, so unread text is not overwritten. Text that
// only comes together through a removal stays: taking "ab" out of "aabb" leaves "ab".
int QL_StrDels(char* text, const char* remove) {
  if (!text) return 0;
  size_t n = remove ? std::strlen(remove) : 0;
  if (n == 0) return static_cast<int>(std::strlen(text));
  char* w = text;
  for (char* r = text; *r;) {
    if (std::strncmp(r, remove, n) == 0) {
      r += n;
      continue;
    }
    *w++ = *r++;
  }
  *w = 0;
  return static_cast<int>(w - text);
}
int QL_IsDigit(int c) { return c >= '0' && c <= '9' ? 1 : 0; }
int QL_GetVal(const char* text, int32_t* value, int base, int maxChars) {
  if (!text || base < 2 || base > 16) return 0;
  int used = 0;
  bool negative = false;
  // A minus sign counts toward maxChars, so with a limit of 1 it is not taken as a sign and the
  // answer is 0. A maxChars of 0 or less means no limit.
  if (text[0] == '-' && (maxChars <= 0 || maxChars > 1)) {
    negative = true;
    used = 1;
  }
  int digits = 0;
  int64_t v = 0;
  while (text[used] && (maxChars <= 0 || used < maxChars)) {
    int c = platform::AsciiToLower(static_cast<unsigned char>(text[used]));
    int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : 99;
    if (d >= base) break;
    v = v * base + d;
    // The cap is 2147483648, one above INT32_MAX, so that -2147483648 can still be reached; a
    // positive value is brought down to 2147483647 below. Further digits are still counted in
    // used.
    if (v > INT32_MAX + int64_t{1}) v = INT32_MAX + int64_t{1};  // saturate, never overflow
    ++used;
    ++digits;
  }
  // Without a digit the answer is 0, even after a minus sign, and *value keeps its old content.
  if (digits == 0) return 0;
  if (negative) v = -v;
  if (v > INT32_MAX) v = INT32_MAX;
  if (value) *value = static_cast<int32_t>(v);
  return used;
}

void* MiscEntry(unsigned ordinal) {
  switch (ordinal) {
    QL_ENTRY_CASE(RS_DisableUserBreak)
    QL_ENTRY_CASE(RS_EnableUserBreak)
    QL_ENTRY_CASE(RS_UserBreak)
    QL_ENTRY_CASE(RS_UserBreakPressed)
    QL_ENTRY_CASE(RS_UserBreakOption)
    QL_ENTRY_CASE(RS_Global_Yield)
    QL_ENTRY_CASE(RS_GetYieldState)
    QL_ENTRY_CASE(RS_SetYieldState)
    QL_ENTRY_CASE(ComGetSysTime)
    QL_ENTRY_CASE(ComGetElapsedTime)
    QL_ENTRY_CASE(RS_Delay)
    QL_ENTRY_CASE(RS_GetTimeZone)
    QL_ENTRY_CASE(RS_SetTimeZone)
    QL_ENTRY_CASE(RS_FileDateToUnix)
    QL_ENTRY_CASE(RS_FileDateToDos)
    QL_ENTRY_CASE(Do_CRC)
    QL_ENTRY_CASE(Do_CRC16)
    QL_ENTRY_CASE(Do_CRC32)
    QL_ENTRY_CASE(RS_GetChkSum)
    QL_ENTRY_CASE(RS_GetBCC)
    QL_ENTRY_CASE(RS_GetCRC16)
    QL_ENTRY_CASE(RS_GetCRC_CCITT)
    QL_ENTRY_CASE(RS_GetCRC_CCITT32)
    QL_ENTRY_CASE(ComEnterCritSec)
    QL_ENTRY_CASE(ComLeaveCritSec)
    QL_ENTRY_CASE(ComGetPriorityValues)
    QL_ENTRY_CASE(ComGetIRQVec)
    QL_ENTRY_CASE(ComGetVersion)
    QL_ENTRY_CASE(RS_ReportPlug)
    QL_ENTRY_CASE(ComShareableHandle)
    QL_ENTRY_CASE(TriggersZMODEM)
    QL_ENTRY_CASE(TriggersKERMIT)
    QL_ENTRY_CASE(TriggersEXMODEM)
    QL_ENTRY_CASE(TriggerGetZMODEM)
    QL_ENTRY_CASE(TriggerGetKERMIT)
    QL_ENTRY_CASE(TriggerGetEXMODEM)
    QL_ENTRY_CASE(TriggerIsZMODEM)
    QL_ENTRY_CASE(TriggerIsKERMIT)
    QL_ENTRY_CASE(TriggerIsEXMODEM)
    QL_ENTRY_CASE(QL_StrStri)
    QL_ENTRY_CASE(QL_StrSub)
    QL_ENTRY_CASE(QL_StrReplc)
    QL_ENTRY_CASE(QL_StrDelc)
    QL_ENTRY_CASE(QL_StrDels)
    QL_ENTRY_CASE(QL_IsDigit)
    QL_ENTRY_CASE(QL_GetVal)
    default:
      return nullptr;
  }
}

}  // namespace e

void* ModuleEntry(unsigned ordinal) {
  if (ordinal == 0 || ordinal > QL_MAX_ORDINAL) return nullptr;
  // The module's own entry comes first, which lets a transport module replace a common one under
  // the same ordinal.
  if (void* own = ThisModule().OwnEntry(ordinal)) return own;
  return CommonEntry(ordinal);
}

// Looks only among the common entries, port entries first, and answers null when neither table has
// the ordinal.
void* CommonEntry(unsigned ordinal) {
  if (void* p = e::PortEntry(ordinal)) return p;
  return e::MiscEntry(ordinal);
}

}  // namespace qlmod
