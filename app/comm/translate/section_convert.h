// The sections of the translator library's walk (translator/api/norv_translator.h) turned
// into a record: each section's fields go back to the record fields they came from. Plain
// C++, no Qt: the program, the tests and the fuzz target share it.
//
// Sections come from a library we link, but every count and pointer in them is still checked
// before it sizes a copy: band blocks at most 36 and only where a pointer is set, FFT spectra
// only for 0 < lines < 6402 with both pointers set, recordings and event rows only with their
// block, RT-60 curves at most 36 of at most 1995 points.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

class CNorvRecord;

class CSectionConverter {
 public:
  explicit CSectionConverter(CNorvRecord& record) : record_(record) {}

  // One delivered section (its type at offset 0; `size` bytes of buffer).
  void Convert(const uint8_t* section, size_t size);
  // The number of time-history samples the walk will deliver, as the library counts them: the
  // time history's store is made for them once, before the first arrives.
  void ExpectSamples(uint32_t count) { expectedSamples_ = count; }
  // After the walk: the room-acoustics measures keep copies of their header words.
  void Finish();
  // A recording arrived without its audio (or its audio could not be kept).
  bool RecordingErrors() const { return recordingErrors_; }
  int Sections() const { return sections_; }

 private:
  struct In;
  void Spectra(const In& in);
  void General(const In& in);
  void Measurement(const In& in);
  void Histogram(const In& in);
  void LogEntry(const In& in);
  void Recording(const In& in, bool sound);
  void Sample(const In& in);
  void Interval(const In& in);
  void Event(const In& in);
  void BandSummary(const In& in);
  void Rt60(const In& in);
  void Fft(const In& in, bool item);

  CNorvRecord& record_;
  bool recordingErrors_ = false;
  int sections_ = 0;
  uint32_t expectedSamples_ = 0;
};

// Frees the blocks a delivered section carries (by its type) and sets their pointers to null;
// sections without blocks are left as they are.
void ReleaseSectionBlocks(uint8_t* section, size_t size);
