/*
 * Checks CArchive against exact byte layouts as well as by round trip, since a writer and reader
 * that changed together would still agree with each other. Store runs a writing function on a
 * memory file and returns the bytes, which a test compares or loads again. Other tests feed
 * handmade bytes to the reader, either valid older-looking forms or damaged ones that must raise
 * CArchiveException. Objects are covered through CTestThing, a small serializable class.
 */
#include "platform/archive.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

std::vector<uint8_t> Store(const std::function<void(CArchive&)>& fn) {
  platform::MemFile mem;
  {
    CArchive ar(mem, CArchive::store);
    fn(ar);
    // Closed before the bytes are taken below, so that buffered output has reached mem.
    ar.Close();
  }
  return mem.bytes();
}

struct StringCase {
  size_t length;
  std::vector<uint8_t> prefix;  // bytes before the characters
};

TEST(Archive, StringFormsMatchTheStoredLayout) {
  // The lengths sit on both sides of each change of form. Up to 254 one byte holds the length; up
  // to 65533 it is 0xFF and a 16-bit word; beyond that 0xFF, 0xFFFF and 32 bits. 70000 is 0x11170,
  // stored as 70 11 01 00.
  const StringCase cases[] = {
      {0, {0xFF, 0xFE, 0xFF, 0x00}},
      {3, {0xFF, 0xFE, 0xFF, 0x03}},
      {254, {0xFF, 0xFE, 0xFF, 0xFE}},
      {255, {0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0x00}},
      {65533, {0xFF, 0xFE, 0xFF, 0xFF, 0xFD, 0xFF}},
      {65534, {0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x00}},
      {70000, {0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0x70, 0x11, 0x01, 0x00}},
  };
  for (const auto& c : cases) {
    std::u16string text(c.length, u'\u00E9');
    auto bytes = Store([&](CArchive& ar) { ar.WriteString(text); });
    ASSERT_EQ(bytes.size(), c.prefix.size() + 2 * c.length) << c.length;
    EXPECT_TRUE(std::equal(c.prefix.begin(), c.prefix.end(), bytes.begin())) << c.length;
    if (c.length) {
      // U+00E9 is stored low byte first.
      EXPECT_EQ(bytes[c.prefix.size()], 0xE9);
      EXPECT_EQ(bytes[c.prefix.size() + 1], 0x00);
    }
    platform::MemFile in(bytes);
    CArchive ar(in, CArchive::load);
    EXPECT_EQ(ar.ReadString(), text) << c.length;
    EXPECT_EQ(ar.Remaining(), 0u);
  }
}

TEST(Archive, ReadsNarrowStringsAsWindows1252) {
  // Without the FF FE FF mark the first byte is the length, and each character takes one byte.
  // 0x80 must read as the euro sign, which Latin-1 would not give.
  const uint8_t bytes[] = {0x03, 'a', 0x80, 0xE9};
  platform::SpanFile in(bytes, sizeof bytes);
  CArchive ar(in, CArchive::load);
  EXPECT_EQ(ar.ReadString(), u"a\u20AC\u00E9");
}

TEST(Archive, DamagedInputRaisesArchiveError) {
  // A text claiming 0x7FFFFFF0 characters with four bytes behind it, and cut scalars.
  const std::vector<std::vector<uint8_t>> damaged = {
      {0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xF0, 0xFF, 0xFF, 0x7F, 1, 2, 3, 4},
      {0xFF, 0xFE},
      {0x05, 'a'},
  };
  for (const auto& d : damaged) {
    platform::SpanFile in(d.data(), d.size());
    CArchive ar(in, CArchive::load);
    EXPECT_THROW(ar.ReadString(), CArchiveException);
  }
  const uint8_t three[] = {1, 2, 3};
  platform::SpanFile in(three, 3);
  CArchive ar(in, CArchive::load);
  // A 32-bit value needs four bytes, and only three are there.
  EXPECT_THROW(ar.ReadU32(), CArchiveException);
  EXPECT_THROW(ar.CheckCount(-1, 4, 100, "element"), CArchiveException);
}

TEST(Archive, CountsAndScalarsRoundTrip) {
  auto bytes = Store([](CArchive& ar) {
    ar.WriteCount(3);
    ar.WriteCount(0x10000);
    ar.WriteI32(-2);
    ar.WriteF32(1.5f);
    ar.WriteTimeText(1709209800);  // 2024-02-29 12:30:00 UTC
  });
  // 3 fits in a 16-bit word; 0x10000 does not and becomes 0xFFFF followed by 32 bits; -2 is FE FF
  // FF FF. The float and the time are checked by reading back alone.
  const std::vector<uint8_t> head = {0x03, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0x01, 0x00, 0xFE, 0xFF, 0xFF, 0xFF};
  EXPECT_TRUE(std::equal(head.begin(), head.end(), bytes.begin()));
  platform::MemFile in(bytes);
  CArchive ar(in, CArchive::load);
  EXPECT_EQ(ar.ReadCount(), 3u);
  EXPECT_EQ(ar.ReadCount(), 0x10000u);
  EXPECT_EQ(ar.ReadI32(), -2);
  EXPECT_EQ(ar.ReadF32(), 1.5f);
  EXPECT_EQ(ar.ReadTimeText(), 1709209800);
}

// Builds the short stored form by hand, independent of the writer. The length is a single byte, so
// text must stay under 255 characters.
std::vector<uint8_t> Utf16Text(std::u16string_view text) {
  std::vector<uint8_t> bytes = {0xFF, 0xFE, 0xFF, static_cast<uint8_t>(text.size())};
  for (char16_t c : text) {
    bytes.push_back(static_cast<uint8_t>(c));
    bytes.push_back(static_cast<uint8_t>(c >> 8));
  }
  return bytes;
}

TEST(Archive, EveryStoredFormOfATimeTextReadsAsItsTime) {
  std::vector<uint8_t> narrow = {14};
  for (char c : std::string("20240229123000")) narrow.push_back(static_cast<uint8_t>(c));
  std::vector<uint8_t> longLength = Utf16Text(u"20240229123000");
  // Turns the one-byte length 14 into the longer form: 0xFF, then 14 as a 16-bit word.
  longLength[3] = 0xFF;
  longLength.insert(longLength.begin() + 4, {14, 0});
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    int64_t time;
  } cases[] = {
      {"usual form", Utf16Text(u"20240229123000"), 1709209800},
      {"narrow form", narrow, 1709209800},
      {"length in a word", longLength, 1709209800},
      {"arabic-indic digit", Utf16Text(u"2024022912300٠"), 0},
      {"digit with a high byte", Utf16Text(u"2024022912300İ"), 0},
      {"15 characters", Utf16Text(u"202402291230000"), 0},
      {"empty", Utf16Text(u""), 0},
      {"before 1970", Utf16Text(u"19691231235959"), 0},
  };
  // Text that is no valid time reads as 0 without an exception, but must still be consumed whole.
  // The number after it shows that: a reader stopping early or late would not get 0x12345678.
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = c.bytes;
    bytes.insert(bytes.end(), {0x78, 0x56, 0x34, 0x12});  // what follows must stay in place
    platform::MemFile in(bytes);
    CArchive ar(in, CArchive::load);
    EXPECT_EQ(ar.ReadTimeText(), c.time) << c.what;
    EXPECT_EQ(ar.ReadU32(), 0x12345678u) << c.what;
  }
  std::vector<uint8_t> cut = Utf16Text(u"20240229123000");
  // With its last byte gone the text is cut short, which is an error and not a time of 0.
  cut.pop_back();
  platform::MemFile in(cut);
  CArchive ar(in, CArchive::load);
  EXPECT_THROW(ar.ReadTimeText(), CArchiveException);
}

TEST(Archive, ItemsAcrossBufferBoundariesKeepTheirBytes) {
  // With the smallest buffer, time texts, scalars and arrays straddle every refill and flush.
  const std::vector<float> floats(300, 1.25f);
  auto write = [&](CArchive& ar) {
    // One byte first puts the items after it at odd offsets, so the 512-byte buffer ends inside
    // them.
    ar.WriteU8(7);
    for (int i = 0; i < 200; ++i) {
      // A step of one second less than a day gives each text a new date and a new time.
      ar.WriteTimeText(1700000000 + 86399LL * i);
      ar.WriteI32(i);
      // 300 floats take 1200 bytes, more than the whole small buffer.
      if (i % 50 == 0) ar.WriteF32Array(floats.data(), floats.size());
    }
  };
  platform::MemFile small;
  {
    CArchive ar(small, CArchive::store, 512);
    write(ar);
    ar.Close();
  }
  // The buffer size must not show in the output, so the same writes through the default buffer
  // have to give the same bytes.
  ASSERT_EQ(small.bytes(), Store(write));
  platform::MemFile in(small.bytes());
  CArchive ar(in, CArchive::load, 512);
  EXPECT_EQ(ar.ReadU8(), 7);
  for (int i = 0; i < 200; ++i) {
    ASSERT_EQ(ar.ReadTimeText(), 1700000000 + 86399LL * i) << i;
    ASSERT_EQ(ar.ReadI32(), i);
    if (i % 50 == 0) {
      std::vector<float> back(floats.size());
      ar.ReadF32Array(back.data(), back.size());
      ASSERT_EQ(back, floats);
    }
  }
  EXPECT_EQ(ar.Remaining(), 0u);
}

class CTestThing : public CObject {
  DECLARE_SERIAL(CTestThing)
 public:
  int32_t value = 0;
  UINT seenSchema = 0;
  void Serialize(CArchive& ar) override {
    if (ar.IsStoring()) {
      ar.WriteI32(value);
    } else {
      // Kept so that a test can see which schema the archive reports while an object loads.
      seenSchema = ar.GetObjectSchema();
      value = ar.ReadI32();
    }
  }
};
IMPLEMENT_SERIAL(CTestThing, CObject, VERSIONABLE_SCHEMA | 7)

TEST(Archive, ObjectsCarryClassRecords) {
  CTestThing a, b;
  a.value = 11;
  b.value = 22;
  auto bytes = Store([&](CArchive& ar) {
    ar.WriteObject(&a);
    ar.WriteObject(&b);
    ar.WriteObject(nullptr);
  });
  // The first object brings a new class record: FF FF, schema 7, name length 10 and the name, then
  // its value 11. The second refers back to that class as 0x8001, the high bit with index 1,
  // before its value 22. The null pointer is two zero bytes.
  const std::vector<uint8_t> expected = {0xFF, 0xFF, 0x07, 0x00, 0x0A, 0x00, 'C', 'T', 'e', 's', 't', 'T', 'h',
                                         'i',  'n',  'g',  11,   0,    0,    0,    0x01, 0x80, 22,  0,   0,   0,   0, 0};
  EXPECT_EQ(bytes, expected);
  platform::MemFile in(bytes);
  CArchive ar(in, CArchive::load);
  std::unique_ptr<CObject> x(ar.ReadObject(RUNTIME_CLASS(CTestThing)));
  std::unique_ptr<CObject> y(ar.ReadObject(RUNTIME_CLASS(CTestThing)));
  EXPECT_EQ(ar.ReadObject(nullptr), nullptr);
  EXPECT_EQ(static_cast<CTestThing*>(x.get())->value, 11);
  EXPECT_EQ(static_cast<CTestThing*>(y.get())->value, 22);
  // The second object has no schema in its own bytes, so the reader must have kept the 7 from the
  // class record.
  EXPECT_EQ(static_cast<CTestThing*>(y.get())->seenSchema, 7u);
}

TEST(Archive, UnknownClassAndBadIndexAreErrors) {
  // In turn: a class name that is not registered, a reference to class 5 with no class read yet,
  // and a reference to object 3 with no object read yet.
  const std::vector<std::vector<uint8_t>> damaged = {
      {0xFF, 0xFF, 0x01, 0x00, 0x03, 0x00, 'X', 'y', 'z'},
      {0x05, 0x80},
      {0x03, 0x00},
  };
  for (const auto& d : damaged) {
    platform::SpanFile in(d.data(), d.size());
    CArchive ar(in, CArchive::load);
    EXPECT_THROW(ar.ReadObject(nullptr), CArchiveException);
  }
}

}  // namespace
