/*
 * Exercises recordings on their way between caller, side file, archive and instrument data file. A
 * CSpeechData built from samples or loaded from an archive puts them in the side file and keeps
 * their offset; LoadSamples brings them back into the buffer, scaled for type 9. The normalisation
 * tests fill the buffer by hand and need no file, while the fixture gives each side file test its
 * own directory. Failures show in three forms: a return of 0, a SideFileError from the side file
 * itself, and a CArchiveException for damaged archive bytes.
 */
#include "records/measlog/speech_data.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>

#include "records/tests/stored_form.h"

#include "test_file_size_limit.h"

using stored_form::Bytes;

namespace {

// Two bytes per sample in the host's byte order, the form in which recordings hold their buffer.
std::vector<uint8_t> Pcm(const std::vector<int16_t>& s) {
  std::vector<uint8_t> b(s.size() * 2);
  std::memcpy(b.data(), s.data(), b.size());
  return b;
}

// The recording must have its buffer loaded: an empty optional is not checked for here. An odd
// last byte would be dropped.
std::vector<int16_t> Samples(const CSpeechData& r) {
  std::vector<int16_t> s(r.samples->size() / 2);
  std::memcpy(s.data(), r.samples->data(), s.size() * 2);
  return s;
}

class SideFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name together keep test processes that run at the same time out of each
    // other's directories.
    dir_ = std::filesystem::temp_directory_path() /
           ("corvane-side-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  // Runs after the test body, when the side files local to it are already destroyed.
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::filesystem::path dir_;
};

// --- normalisation ---------------------------------------------------------------------

struct NormCase {
  const char* what;
  std::vector<int16_t> in;
  float limit;
  std::vector<int16_t> out;
};

// The gain is full scale over the peak, capped by the limit: peak 100 allows 327.68, so a limit of
// 10 wins and a limit of 1000 does not. The expected values fit scaling, taking off one half and
// cutting toward zero: 100 * 10 gives 999.5 and so 999, -50 * 10 gives -500.5 and so -500.
TEST(SpeechDataNormalize, PeakSearchGainAndLimit) {
  std::vector<int16_t> loudStart(1000, 10);
  loudStart[9] = 30000;  // inside the first 1 %: ignored by the peak search, clamped after
  loudStart[10] = 100;
  // One percent of 1000 samples is 10, so indexes 0 to 9 are skipped and the peak is the 100 at
  // index 10. The gain of 327.68 then turns 10 into 3276 and would push 30000 far past full scale.
  std::vector<int16_t> loudStartOut(1000, static_cast<int16_t>(3276));
  loudStartOut[9] = 32767;
  loudStartOut[10] = 32767;

  const NormCase cases[] = {
      {"peak 100, limit 10", {100, -50, 0}, 10.0f, {999, -500, 0}},
      {"peak 100, limit 1000", {100, -50, 1}, 1000.0f, {32767, -16384, 327}},
      {"full scale keeps gain 1", {-32768, 1000, 3}, 44.67f, {-32768, 999, 2}},
      {"full scale below limit 1", {-32768, 1000, 4}, 0.5f, {-16384, 499, 1}},
      {"silence gets the limit", {0, 0, 0}, 10.0f, {0, 0, 0}},
      {"first 1 percent excluded", loudStart, 1000.0f, loudStartOut},
  };
  for (const auto& c : cases) {
    CSpeechData r;
    r.sampleCount = static_cast<int32_t>(c.in.size());
    r.byteSize = r.sampleCount * 2;
    r.samples = Pcm(c.in);
    r.Normalize(c.limit);
    EXPECT_EQ(Samples(r), c.out) << c.what;
  }
}

TEST(SpeechDataNormalize, SampleCountBeyondTheBufferIsBounded) {
  CSpeechData r;
  r.sampleCount = 1000000;  // more than the buffer holds
  r.byteSize = 6;
  r.samples = Pcm({100, 50, -25});
  r.Normalize(2.0f);
  // Only the three samples present are scaled, with the limit 2 as gain: 200 - 0.5 is cut to 199.
  EXPECT_EQ(Samples(r), (std::vector<int16_t>{199, 99, -50}));
  CSpeechData none;
  none.Normalize(2.0f);  // no buffer: nothing happens
  EXPECT_FALSE(none.samples.has_value());
}

// --- side file ---------------------------------------------------------------------------

TEST_F(SideFileTest, AppendsReadsAndGoesWithItsOwner) {
  // Declared outside the block so that the path can still be checked once the side file is
  // destroyed.
  std::filesystem::path path;
  {
    CAudioSideFile side(dir_);
    EXPECT_TRUE(side.Path().empty());  // nothing made until audio arrives
    EXPECT_EQ(side.Append("abcd", 4), 0);
    EXPECT_EQ(side.Append("ef", 2), 4);
    path = side.Path();
    EXPECT_TRUE(std::filesystem::exists(path));
    char buf[3] = {};
    // Offset 3 with length 3 crosses the border between the two appends; offset 4 with the same
    // length would end at 7, past the 6 bytes held.
    side.ReadAt(3, buf, 3);
    EXPECT_EQ(std::string(buf, 3), "def");
    EXPECT_THROW(side.ReadAt(4, buf, 3), SideFileError);
    EXPECT_THROW(side.ReadAt(-1, buf, 1), SideFileError);
  }
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(SideFileTest, VanishedOrChangedFileIsAClearError) {
  CAudioSideFile side(dir_);
  side.Append("abcd", 4);
  {
    // One byte added from outside makes the file 5 bytes long where the side file knows of 4, so
    // even a read inside the original range is refused.
    std::FILE* f = std::fopen(side.Path().c_str(), "ab");
    std::fputs("x", f);
    std::fclose(f);
  }
  char buf[4];
  EXPECT_THROW(side.ReadAt(0, buf, 4), SideFileError);
  std::filesystem::remove(side.Path());
  try {
    side.ReadAt(0, buf, 4);
    FAIL() << "read from a vanished side file";
  } catch (const SideFileError& e) {
    EXPECT_NE(std::string(e.what()).find("is missing"), std::string::npos) << e.what();
  }
  // Not silently re-created: earlier offsets would point at other audio.
  EXPECT_THROW(side.Append("ef", 2), SideFileError);
  EXPECT_FALSE(std::filesystem::exists(side.Path()));
}

TEST_F(SideFileTest, FullDiskFailsTheAppendAndKeepsTheFile) {
  CAudioSideFile side(dir_);
  side.Append("abcd", 4);
  // A file-size limit stands in for a full disk.
  std::vector<uint8_t> big(100, 7);
  {
    TestFileSizeLimit full(10);
    ASSERT_TRUE(full.ok());
    EXPECT_THROW(side.Append(big.data(), big.size()), SideFileError);
  }
  // Whatever part of the 100 bytes reached the disk must be gone again, or the next append would
  // return an offset that does not match its data.
  EXPECT_EQ(side.Size(), 4u);
  EXPECT_EQ(std::filesystem::file_size(side.Path()), 4u);
  EXPECT_EQ(side.Append("ef", 2), 4);  // still usable afterwards

  CSpeechData r;
  {
    TestFileSizeLimit full(10);
    // SaveSamples turns the side file's exception into a return of 0 and keeps the reason in
    // LastError.
    EXPECT_EQ(r.SaveSamples(side, big.data(), 100), 0);
  }
  EXPECT_EQ(r.inSideFile, 0);
  EXPECT_TRUE(r.IsAudioMissing());
  EXPECT_FALSE(r.LastError().empty());
}

// --- recordings and their archive exchange -----------------------------------------------

TEST_F(SideFileTest, RecordingKeepsItsSamplesInTheSideFile) {
  CAudioSideFile side(dir_);
  const auto pcm = Pcm({1, -2, 3, -4});
  // 6 data bytes plus 2 wrap bytes make the 8 bytes that are stored, so the next recording starts
  // at offset 8.
  CSpeechData first(side, 4, CSpeechData::kTypeSound, 8000, 6, pcm.data(), 3, 2, 10.0f, 16, 1);
  EXPECT_EQ(first.byteSize, 8);
  EXPECT_EQ(first.inSideFile, 1);
  EXPECT_EQ(first.sideFileOffset, 0);
  CSpeechData second(side, 4, CSpeechData::kTypeSound, 8000, 8, pcm.data(), 4, 0, 10.0f, 16, 1);
  EXPECT_EQ(second.sideFileOffset, 8);
  ASSERT_EQ(second.LoadSamples(side), 1);
  EXPECT_EQ(*second.samples, pcm);
  second.FreeSamples();
  EXPECT_FALSE(second.samples.has_value());

  CSpeechData nothing(side, 0, CSpeechData::kTypeSound, 8000, 0, nullptr, 5, 0, 10.0f, 16, 1);
  EXPECT_EQ(nothing.inSideFile, 0);
  // A recording made without samples has lost nothing, so it does not count as missing audio.
  EXPECT_FALSE(nothing.IsAudioMissing());
}

TEST_F(SideFileTest, ArchiveFormByteForByteAndLoadingAppendsAgain) {
  CAudioSideFile side(dir_);
  const auto pcm = Pcm({10, 20, 30});
  CSpeechData r(side, 3, CSpeechData::kTypeSound, 10240, 6, pcm.data(), 7, 0, 0.0f, 16, 1);
  const auto stored = stored_form::Store([&](CArchive& ar) { r.SerializeWithSideFile(ar, side); });
  Bytes expected;
  // Eight 32-bit numbers, 32 bytes in all, come before the samples; the seventh, 6, is the byte
  // size that tells a reader how many sample bytes follow. Offset, wrap and gain limit are not
  // written.
  expected.i32(1).i32(3).i32(11).i32(10240).i32(16).i32(1).i32(6).i32(7).append(pcm);
  EXPECT_EQ(stored, expected.bytes());
  EXPECT_FALSE(r.samples.has_value());  // the buffer is freed after storing

  CSpeechData back;
  EXPECT_EQ(stored_form::Load(stored, [&](CArchive& ar) { back.SerializeWithSideFile(ar, side); }), 0u);
  EXPECT_EQ(back.sideFileOffset, 6);  // appended once more
  EXPECT_EQ(side.Size(), 12u);
  EXPECT_EQ(back.itemNumber, 7);
  EXPECT_EQ(back.wrapBytes, 0);
  ASSERT_EQ(back.LoadSamples(side), 1);
  EXPECT_EQ(*back.samples, pcm);

  // Older form: version 1 has no itemNumber.
  Bytes old;
  // The first number is 1 here as well, so the schema passed to the load, 1999, and not this
  // version decides that no item number is read.
  old.i32(1).i32(3).i32(9).i32(8000).i32(8).i32(1).i32(6).append(pcm);
  CSpeechData fromOld;
  EXPECT_EQ(stored_form::Load(old.bytes(), [&](CArchive& ar) { fromOld.SerializeWithSideFile(ar, side); }, 1999), 0u);
  EXPECT_EQ(fromOld.itemNumber, -1);
  EXPECT_EQ(fromOld.bitsPerSample, 8);
  EXPECT_EQ(fromOld.type, 9);
}

TEST_F(SideFileTest, NormalisedVoiceSurvivesRepeatedSaves) {
  // Open, save, open, save: each save must carry the recorded samples, not normalised ones
  // (the gain limit is not stored; a loaded recording would otherwise be scaled by 0).
  CAudioSideFile side(dir_);
  const auto pcm = Pcm({0, 100, -200, 300});
  CSpeechData voice(side, 4, CSpeechData::kTypeNormalised, 8000, 8, pcm.data(), -1, 0, 10.0f, 16, 1);
  auto stored = stored_form::Store([&](CArchive& ar) { voice.SerializeWithSideFile(ar, side); });
  for (int round = 0; round < 3; ++round) {
    CSpeechData loaded;
    stored_form::Load(stored, [&](CArchive& ar) { loaded.SerializeWithSideFile(ar, side); });
    // The limit stays 0 in the loaded object; LoadSamples has to replace it when it reads back.
    EXPECT_FLOAT_EQ(loaded.gainLimit, 0.0f);
    stored = stored_form::Store([&](CArchive& ar) { loaded.SerializeWithSideFile(ar, side); });
    ASSERT_EQ(loaded.LoadSamples(side), 1);
    // Playback normalisation of a loaded recording uses the program's limit for voice
    // annotations (1), as before the record was saved.
    EXPECT_EQ(Samples(loaded), (std::vector<int16_t>{0, 99, -200, 299})) << round;
  }
  // The last 8 bytes are the four samples. Gain 1 already turns 100 into 99, so saving normalised
  // samples would show here.
  EXPECT_TRUE(std::equal(pcm.begin(), pcm.end(), stored.end() - 8));
}

TEST_F(SideFileTest, StoringWithAVanishedSideFileWritesSilenceAndReportsIt) {
  auto side = std::make_unique<CAudioSideFile>(dir_);
  const auto pcm = Pcm({5, 6});
  CSpeechData r(*side, 2, CSpeechData::kTypeSound, 8000, 4, pcm.data(), 1, 0, 0.0f, 16, 1);
  std::filesystem::remove(side->Path());
  const auto stored = stored_form::Store([&](CArchive& ar) {
    r.SerializeWithSideFile(ar, *side);
    // A marker behind the recording: it stays in its place only if the four sample bytes are
    // written even when they cannot be read.
    ar.WriteI32(0x7E57);
  });
  EXPECT_TRUE(r.IsAudioMissing());
  EXPECT_NE(r.LastError().find("missing"), std::string::npos);
  ASSERT_EQ(stored.size(), 32u + 4u + 4u);
  EXPECT_EQ(stored[32], 0);
  EXPECT_EQ(r.LoadSamples(*side), 0);
  EXPECT_EQ(*r.samples, std::vector<uint8_t>(4, 0));
}

TEST_F(SideFileTest, AudioArrayBothForms) {
  CAudioSideFile side(dir_);
  const auto pcm = Pcm({1, 2});
  CSpeechData a(side, 2, 11, 8000, 4, pcm.data(), 1, 0, 0.0f, 16, 1);
  CSpeechData b(side, 2, 11, 8000, 4, pcm.data(), 2, 0, 0.0f, 16, 1);
  CAudioArray list;
  list.Add(&a);
  list.Add(nullptr);
  list.Add(&b);
  const auto stored = stored_form::Store([&](CArchive& ar) { list.SerializeWithSideFile(ar, side); });
  // Version and count take 8 bytes, then each of the two recordings takes a 32-byte header and 4
  // sample bytes; the null element leaves no trace.
  EXPECT_EQ(stored.size(), 8u + 2 * (32u + 4u));
  int32_t count;
  std::memcpy(&count, stored.data() + 4, 4);
  EXPECT_EQ(count, 2);  // only present elements are counted

  CAudioArray back;
  stored_form::Load(stored, [&](CArchive& ar) { back.SerializeWithSideFile(ar, side); });
  ASSERT_EQ(back.GetSize(), 2);
  EXPECT_EQ(back[1]->itemNumber, 2);
  // The list does not delete its elements, so the test takes over the loaded ones.
  std::unique_ptr<CSpeechData> own0(back[0]), own1(back[1]);
  ASSERT_EQ(back[1]->LoadSamples(side), 1);
  EXPECT_EQ(*back[1]->samples, pcm);

  // Older archive: a framework object array of SPEECHDATA with class records.
  Bytes old;
  old.i16(2);                                                  // framework count
  old.u8(0xFF).u8(0xFF).i16(1).i16(10).raw("SPEECHDATA", 10);  // new class record
  // The element that starts with 2 carries an item number after its byte size; the next one starts
  // with 1 and has none, so it keeps the default -1.
  old.i32(2).i32(2).i32(9).i32(8000).i32(8).i32(1).i32(4).i32(-1).append(pcm);
  // Read low byte first this is 0x8001: the high bit marks a class already met and 1 is its index
  // in the archive.
  old.u8(0x01).u8(0x80);                                       // the same class again
  old.i32(1).i32(1).i32(11).i32(8000).i32(8).i32(1).i32(2).raw(pcm.data(), 2);
  CAudioArray fromOld;
  EXPECT_EQ(stored_form::Load(old.bytes(), [&](CArchive& ar) { fromOld.SerializeWithSideFile(ar, side); }, 1999), 0u);
  ASSERT_EQ(fromOld.GetSize(), 2);
  std::unique_ptr<CSpeechData> o0(fromOld[0]), o1(fromOld[1]);
  EXPECT_EQ(o0->bitsPerSample, 8);
  // Conversion moves the samples from the old object's memory to the side file and leaves no
  // buffer behind.
  EXPECT_EQ(o0->inSideFile, 1);
  EXPECT_FALSE(o0->samples.has_value());
  EXPECT_EQ(o1->itemNumber, -1);
  ASSERT_EQ(o1->LoadSamples(side), 1);
  EXPECT_EQ(o1->samples->size(), 2u);
  EXPECT_EQ((*o1->samples)[0], 1);
}

TEST_F(SideFileTest, DamagedRecordingFormsEndInArchiveError) {
  CAudioSideFile side(dir_);
  const Bytes negative = Bytes().i32(1).i32(1).i32(11).i32(8000).i32(16).i32(1).i32(-4).i32(0);
  const Bytes beyond = Bytes().i32(1).i32(1).i32(11).i32(8000).i32(16).i32(1).i32(0x7FFFFFFF).i32(0).fill(16, 0);
  // A count of 0x7FFFFFFF with only 40 bytes behind it, enough for one 32-byte header and part of
  // a second.
  const Bytes hugeCount = Bytes().i32(1).i32(0x7FFFFFFF).fill(40, 0);
  for (const auto* form : {&negative, &beyond}) {
    CSpeechData r;
    EXPECT_THROW(stored_form::Load(form->bytes(), [&](CArchive& ar) { r.SerializeWithSideFile(ar, side); }),
                 CArchiveException);
  }
  CAudioArray list;
  EXPECT_THROW(stored_form::Load(hugeCount.bytes(), [&](CArchive& ar) { list.SerializeWithSideFile(ar, side); }),
               CArchiveException);
  EXPECT_EQ(list.GetSize(), 0);
  // None of the rejected forms may leave bytes in the side file.
  EXPECT_EQ(side.Size(), 0u);
}

// --- translator read-back from the data file ---------------------------------------------

TEST(SpeechDataFile, UndoesTheRingBufferWrap) {
  // At offset 5 the data file holds the later part (C D E F) then the earlier part (A B).
  std::vector<uint8_t> file = {0, 0, 0, 0, 0, 'C', 'D', 'E', 'F', 'A', 'B', 0xEE};
  platform::MemFile data(file);
  // The constructor takes the stream's current position as the recording's offset, so the seek
  // must come first.
  data.Seek(5);
  CSpeechData r(3, 11, 8000, 4, &data, 1, 2, 10.0f, 16, 1);
  EXPECT_EQ(r.sideFileOffset, 5);
  EXPECT_EQ(r.byteSize, 6);
  ASSERT_EQ(r.ReadFromDataFile(&data), 1);
  EXPECT_EQ(std::string(r.samples->begin(), r.samples->end()), "ABCDEF");
  // The 2 wrap bytes at 9 are read before the 4 data bytes at 5, which leaves the stream at 5 + 4
  // = 9.
  EXPECT_EQ(data.Position(), 9u);

  CSpeechData plain(3, 11, 8000, 6, &data, 1, 0, 10.0f, 16, 1);  // at 9 now
  plain.sideFileOffset = 5;
  ASSERT_EQ(plain.ReadFromDataFile(&data), 1);
  EXPECT_EQ(std::string(plain.samples->begin(), plain.samples->end()), "CDEFAB");

  // In turn: wrap larger than the size, negative wrap, an end at 14 in a file of 12 bytes,
  // negative offset, negative size, and a size far beyond the file.
  const struct { int32_t offset, byteSize, wrap; } bad[] = {{5, 6, 7}, {5, 6, -1}, {8, 6, 0}, {-1, 2, 0}, {5, -2, 0}, {0, 0x7FFFFFF0, 0}};
  for (const auto& c : bad) {
    CSpeechData d;
    d.sideFileOffset = c.offset;
    d.byteSize = c.byteSize;
    d.wrapBytes = c.wrap;
    EXPECT_EQ(d.ReadFromDataFile(&data), 0) << c.offset << " " << c.byteSize << " " << c.wrap;
    ASSERT_TRUE(d.samples.has_value());
    EXPECT_EQ(*d.samples, std::vector<uint8_t>(d.samples->size(), 0));
    EXPECT_LE(d.samples->size(), data.Length());  // a size the file cannot hold allocates nothing
  }
  CSpeechData none;
  EXPECT_EQ(none.ReadFromDataFile(nullptr), 0);
  // Sizes from the instrument that cannot add up to a byte count give no audio.
  CSpeechData overflow(3, 11, 8000, INT32_MAX, &data, 1, 10, 10.0f, 16, 1);
  // INT32_MAX + 10 does not fit in 32 bits; the negative size makes the read refuse it, as with -2
  // above.
  EXPECT_LT(overflow.byteSize, 0);
  EXPECT_EQ(overflow.ReadFromDataFile(&data), 0);
}

}  // namespace
