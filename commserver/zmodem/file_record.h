// The fixed-layout records that pass between a link and the file-transfer layer: the file
// record handed to every action callback and the request record of ProtocolQuery. Fields
// sit at fixed byte offsets and are read and written with memcpy.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace zmodem {

constexpr uint16_t kProtocolZmodem = 5;

class FileRecord {
 public:
  static constexpr size_t kSize = 686;
  static constexpr size_t kNameSize = 512;
  static constexpr size_t kSerialSize = 674 - 542;

  FileRecord() { std::memset(raw_, 0, sizeof raw_); }
  uint8_t* data() { return raw_; }

  std::string Name() const { return Text(0, kNameSize); }
  // False (and the field unchanged) when the text does not fit with its terminator.
  bool SetName(std::string_view s) { return SetText(0, kNameSize, s); }
  uint16_t Protocol() const { return U16(512); }
  void SetProtocol(uint16_t v) { Put(512, v); }
  int32_t Size() const { return Get<int32_t>(514); }
  void SetSize(int32_t v) { Put(514, v); }
  uint16_t Year() const { return U16(518); }
  uint16_t Month() const { return U16(520); }
  uint16_t Day() const { return U16(522); }
  uint16_t Hour() const { return U16(524); }
  uint16_t Minute() const { return U16(526); }
  uint16_t Second() const { return U16(528); }
  void SetDate(uint16_t y, uint16_t mo, uint16_t d, uint16_t h, uint16_t mi, uint16_t s) {
    Put(518, y); Put(520, mo); Put(522, d); Put(524, h); Put(526, mi); Put(528, s);
  }
  bool Extended() const { return (raw_[530] & 0x80) != 0; }
  void SetExtended(bool on) { raw_[530] = static_cast<uint8_t>(on ? (raw_[530] | 0x80) : (raw_[530] & 0x7F)); }
  int32_t Options() const { return Get<int32_t>(538); }
  void SetOptions(int32_t v) { Put(538, v); }
  std::string Serial() const { return Text(542, kSerialSize); }
  void SetSerial(std::string_view s) { SetText(542, kSerialSize, s.substr(0, kSerialSize - 1)); }
  int32_t FilesExpected() const { return Get<int32_t>(674); }
  void SetFilesExpected(int32_t v) { Put(674, v); }
  int64_t BytesExpected() const { return Get<int64_t>(678); }
  void SetBytesExpected(int64_t v) { Put(678, v); }

 private:
  template <typename T> T Get(size_t off) const { T v; std::memcpy(&v, raw_ + off, sizeof v); return v; }
  uint16_t U16(size_t off) const { return Get<uint16_t>(off); }
  template <typename T> void Put(size_t off, T v) { std::memcpy(raw_ + off, &v, sizeof v); }
  std::string Text(size_t off, size_t cap) const {
    const void* nul = std::memchr(raw_ + off, 0, cap);
    size_t n = nul ? static_cast<size_t>(static_cast<const uint8_t*>(nul) - (raw_ + off)) : cap;
    return std::string(reinterpret_cast<const char*>(raw_ + off), n);
  }
  bool SetText(size_t off, size_t cap, std::string_view s) {
    if (s.size() >= cap) return false;
    std::memset(raw_ + off, 0, cap);
    std::memcpy(raw_ + off, s.data(), s.size());
    return true;
  }

  uint8_t raw_[kSize];
};

// Request record of ProtocolQuery.
class ProtocolRequest {
 public:
  static constexpr size_t kSize = 96;
  static constexpr int32_t kStatus = 2;
  static constexpr int32_t kUserBreak = 8;

  ProtocolRequest() { std::memset(raw_, 0, sizeof raw_); }
  explicit ProtocolRequest(int32_t code) : ProtocolRequest() {
    Put(0, code);
    Put(4, code == kStatus ? 1 : 0);
  }
  uint8_t* data() { return raw_; }
  int32_t Code() const { return Get(0); }
  int32_t Error() const { return Get(52); }
  void SetError(int32_t v) { Put(52, v); }
  // Beside an error of a file that could not be written: the system's error number, 0 when
  // the system gave none (bytes 56 to 63 are otherwise unused).
  int32_t FileError() const { return Get(56); }
  void SetFileError(int32_t v) { Put(56, v); }
  std::string FileName() const {
    const void* nul = std::memchr(raw_ + 64, 0, kSize - 64);
    size_t n = nul ? static_cast<size_t>(static_cast<const uint8_t*>(nul) - (raw_ + 64)) : kSize - 64;
    return std::string(reinterpret_cast<const char*>(raw_ + 64), n);
  }
  void SetFileName(std::string_view s) {
    std::memset(raw_ + 64, 0, kSize - 64);
    std::memcpy(raw_ + 64, s.data(), s.size() < kSize - 65 ? s.size() : kSize - 65);
  }

 private:
  int32_t Get(size_t off) const { int32_t v; std::memcpy(&v, raw_ + off, 4); return v; }
  void Put(size_t off, int32_t v) { std::memcpy(raw_ + off, &v, 4); }
  uint8_t raw_[kSize];
};

}  // namespace zmodem
