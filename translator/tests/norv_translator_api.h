// The built libNorvTranslator.so loaded with dlopen, as an outside caller loads it, and
// helpers for section buffers.
#pragma once
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "fixtures.h"
#include "notify_recorder.h"
#include "translator/api/norv_translator.h"

// The record number that asks GetNextNorvRecord(Ex) for the record after the last one read.
constexpr uint32_t kNext = 0xFFFFFFFFu;

struct TranslatorApi {
#define NORV_EXPORTS(X)                                                                        \
  X(StartNorvTranslation) X(GetNorvHeader) X(GetNorvHeaderEx) X(GetNextNorvRecord)             \
  X(GetNextNorvRecordEx) X(EndNorvTranslation) X(GetBulkCounts) X(GetBulkCountsEx) X(GetBulkData) \
  X(GetBulkDataEx) X(GetHVFileType) X(ConvertUsbFileToBinFile) X(SetNotifyWnd) X(GetTotalRecords) \
  X(GetBinaryValue) X(GetStringValue) X(GetIntValue) X(GetFloatValue) X(GetInstrumentMode)
#define NORV_MEMBER(name) decltype(&::name) name = nullptr;
  NORV_EXPORTS(NORV_MEMBER)
#undef NORV_MEMBER

  void* handle = nullptr;

  static TranslatorApi& Get() {
    static TranslatorApi api = [] {
      TranslatorApi a;
      const std::string path = std::string(CORVANE_BIN_DIR) + "/libNorvTranslator.so";
      a.handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
      if (!a.handle) return a;
#define NORV_LOAD(name) a.name = reinterpret_cast<decltype(&::name)>(::dlsym(a.handle, #name));
      NORV_EXPORTS(NORV_LOAD)
#undef NORV_LOAD
      return a;
    }();
    return api;
  }
  bool Complete() const {
    bool all = handle != nullptr;
#define NORV_CHECK(name) all = all && name != nullptr;
    NORV_EXPORTS(NORV_CHECK)
#undef NORV_CHECK
    return all;
  }
};

// A reusable section buffer that frees the blocks a delivered section carries and zeroes its
// head before the next call, as the caller of the walk must.
class SectionBuffer {
 public:
  explicit SectionBuffer(size_t size = NORV_SECTION_EX_SIZE) : bytes_(size, 0) {}
  ~SectionBuffer() { Release(); }
  uint8_t* data() { return bytes_.data(); }
  uint32_t type() const { return U32(0); }
  uint32_t U32(size_t off) const {
    uint32_t v;
    std::memcpy(&v, &bytes_[off], 4);
    return v;
  }
  int32_t I32(size_t off) const { return int32_t(U32(off)); }
  int64_t I64(size_t off) const {
    int64_t v;
    std::memcpy(&v, &bytes_[off], 8);
    return v;
  }
  float F32(size_t off) const {
    float v;
    std::memcpy(&v, &bytes_[off], 4);
    return v;
  }
  template <typename T = uint8_t>
  T* Ptr(size_t off) const {
    void* p;
    std::memcpy(&p, &bytes_[off], sizeof p);
    return static_cast<T*>(p);
  }
  std::string Text(size_t off) const { return std::string(reinterpret_cast<const char*>(&bytes_[off])); }
  std::u16string WText(size_t off) const { return std::u16string(reinterpret_cast<const char16_t*>(&bytes_[off])); }
  // Frees every block of the delivered section and clears the buffer's head.
  void Release() {
    std::vector<size_t> at;
    switch (type()) {
      case NS_MEASUREMENT:
        for (size_t k = 0; k < 36; ++k) at.push_back(1348 + 8 * k);
        break;
      case NS_SOUND_RECORDING:
      case NS_VOICE_MESSAGE: at.push_back(28); break;
      case NS_EVENT: at.push_back(464); break;
      case NS_FFT:
      case NS_FFT_ITEM:
        at.push_back(44);
        at.push_back(52);
        break;
      default: break;
    }
    for (size_t off : at) {
      std::free(Ptr(off));
      void* null = nullptr;
      std::memcpy(&bytes_[off], &null, sizeof null);
    }
    std::memset(bytes_.data(), 0, std::min<size_t>(bytes_.size(), NORV_SECTION_CLEARED_BYTES));
  }

 private:
  std::vector<uint8_t> bytes_;
};

// Tests of the loaded library: a data folder of their own (for temporary containers), no
// translation left from an earlier test, and a window that records the notifications.
class TranslatorInterfaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(api.Complete()) << ::dlerror();
    // Temporary containers go to a common data folder of the test's own.
    ::setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
    api.EndNorvTranslation();
    api.SetNotifyWnd(&window, 0x83FF);
    window.calls.clear();
  }
  void TearDown() override {
    api.EndNorvTranslation();
    api.SetNotifyWnd(nullptr, 0);
  }

  std::filesystem::path Write(const std::string& name, const fixtures::Bytes& bytes) {
    fixtures::WriteFile(dir / name, bytes);
    return dir / name;
  }
  // The walk, the bulk counts and the values give nothing.
  void ExpectNothingAnswered() {
    std::vector<uint8_t> section(NORV_SECTION_EX_SIZE, 0);
    EXPECT_EQ(api.GetNextNorvRecordEx(section.data(), 0xFFFFFFFFu), 0);
    EXPECT_EQ(api.GetNextNorvRecord(section.data(), 0xFFFFFFFFu), 0);
    unsigned counts[6] = {9, 9, 9, 9, 9, 9};
    api.GetBulkCounts(counts);
    EXPECT_EQ(std::vector<unsigned>(counts, counts + 6), std::vector<unsigned>(6, 0));
    int v = 5;
    EXPECT_EQ(api.GetIntValue(1013, &v), 0);
  }

  TranslatorApi& api = TranslatorApi::Get();
  fixtures::TempDir dir;
  NotifyRecorder window;  // outlives the end of the translation in TearDown
};
