/*
 * The C interface of libNorvTranslator.so: an instrument data file (binary container, record
 * archive or USB download folder) becomes one loaded measurement record, which the caller
 * fetches as a header record, a walk of typed sections and bulk item arrays.
 *
 * Every record that crosses this interface is caller-owned memory of a fixed layout; the
 * offsets below are the interface. Texts: narrow fields are Windows-1252, wide fields UTF-16
 * (WCHAR = char16_t). Paths are UTF-8. Pointers inside sections are 64-bit and may sit at
 * offsets that are not multiples of 8: read them with memcpy. The blocks they point to are
 * zero-filled "process heap" blocks (calloc) that belong to the caller, who frees them with
 * free() and sets the pointer to null.
 *
 * One translation per process, on one thread. Notifications go to the window given to
 * SetNotifyWnd (an object whose first virtual function is send(msg, wParam, lParam)),
 * synchronously; see TranslateNotifyCode in translator/core/notify.h for the codes.
 * A call made while another call of this library is still running (for instance from the
 * notify window's handler) does nothing and returns the call's failure result.
 */
#ifndef NORV_TRANSLATOR_H
#define NORV_TRANSLATOR_H

#include <stdint.h>
#ifndef __cplusplus
#include <uchar.h>
#endif

#ifdef __cplusplus
struct WindowTarget;
typedef WindowTarget* NorvWindow;
extern "C" {
#else
typedef void* NorvWindow;
#endif

/* ---- Header records (2932 bytes) ---- */

typedef struct NorvHeaderEx {
  int32_t serialNumber;          /* decimal value of the serial-number text */
  char serialText[16];
  char user[64];
  char location[128];
  char jobDescription[128];
  char note[512];
  char identifier[16];           /* the instrument's name of the data file */
  char description[64];          /* measurement description */
  char model[16];
  char firmware[16];
  char preamplifier[16];
  char16_t wSerialText[16];
  char16_t wUser[64];
  char16_t wLocation[128];
  char16_t wJobDescription[128];
  char16_t wNote[512];
  char16_t wIdentifier[16];
  char16_t wDescription[64];
  char16_t wModel[16];
  char16_t wFirmware[16];
  char16_t wPreamplifier[16];
} NorvHeaderEx;

/* The older header: serial-number text first, then the number; identical from byte 20. */
typedef struct NorvHeader {
  char serialText[16];
  int32_t serialNumber;
  char user[64];
  char location[128];
  char jobDescription[128];
  char note[512];
  char identifier[16];
  char description[64];
  char model[16];
  char firmware[16];
  char preamplifier[16];
  char16_t wSerialText[16];
  char16_t wUser[64];
  char16_t wLocation[128];
  char16_t wJobDescription[128];
  char16_t wNote[512];
  char16_t wIdentifier[16];
  char16_t wDescription[64];
  char16_t wModel[16];
  char16_t wFirmware[16];
  char16_t wPreamplifier[16];
} NorvHeader;

/* ---- Sections ----
 * A section buffer starts with its uint32 type; the payload follows at the offsets below
 * (from the start of the buffer). The caller frees the blocks a section carries and zeroes
 * the first NORV_SECTION_CLEARED_BYTES before the next call: before the library allocates
 * into a pointer field of sections 2, 9, 15 and 16 it frees a non-null pointer found there.
 *
 *  0 NS_SPECTRA: f32 at 4, 8, 12, 16 (result words 1-4), u32 at 20 (spectrum mode), f32 at 24
 *    (result word 5): the five exceedance trigger levels; four 12-float octave spectra at 28, 76, 124, 172; four 36-float
 *    third-octave spectra at 220, 364, 508, 652; eight labels char[13] from 796 (step 13)
 *    and the same as WCHAR[13] from 900 (step 26).
 *  1 NS_GENERAL: i32 4 measurement mode; char[9] 8 first dose-set name; f32 20..68 result
 *    words 17-29 (run time, pause time, Leq, ...); f32 72..92 the six statistics
 *    percentages; i32 96 flag word; (Q47, or Vyx from firmware 1.0:) i32 100 and 104 the dose
 *    sets' words and ten free texts char[33] from 108 (step 33); i32 440, 444, 448 day,
 *    evening and night start; f32 452, 456 evening and night penalty; i32 460, 464, 468, 472
 *    frequency weighting, detector, peak weighting, spectrum mode; f32 476, 480 dose levels;
 *    first dose set i32 484 exchange code, f32 488 criterion level, 492 threshold, 496
 *    criterion hours; second dose set i32 500, f32 504, 508, 576; char[64] 512 measurement
 *    description; i32 580 record type, 584..596 RT-60 words 1-4, 600 settings word 6 (time-history
 *    period code); the time history's layout (NORV_GENERAL_TH_*): u32 604, 608, 612 channel
 *    masks 1-3, i32 616 values, 620 octave spectra, 624 third-octave spectra per sample, 628
 *    the manager's extra value; i64 632, 640, 648 the times of the maximum, peak and minimum
 *    (NORV_GENERAL_LEVEL_TIMES);
 *    i64 716 start time, 724 stop time; i32 732 settings word 12; five char[48] setup texts
 *    at 660, 736, 784, 840, 888; i32 832 settings word 14, 836 band-block flag; char[16] 936;
 *    i32 952, 956, 960 settings words 9-11 (band weighting,
 *    integration, statistics mode); char[9] 964 second dose-set name. UTF-16 copies:
 *    WCHAR[9] 976 and 994 (dose-set names), five WCHAR[48] from 1012 (step 96), WCHAR[16]
 *    1492, WCHAR[64] 1848 (description), ten WCHAR[33] from 1976 (step 66, with the texts);
 *    i32 1524..1564 RT-60 words 5-15 (NORV_GENERAL_RT60_WORD5; the places of words 9 and 13
 *    stay 0, the words themselves are at 2636 and 2640);
 *    i32 1568, 1572, 1576 the room-acoustics measurement's decays per position, decays in
 *    the ensemble and positions (NORV_GENERAL_RT60_*; zero for other records); past the
 *    texts, in GetNextNorvRecordEx's section only: i32 2636 RT-60 word 9 (bandwidth code) and
 *    2640 word 13 (sample-period code) as the settings hold them, for every record.
 *  2 NS_MEASUREMENT: i64 4 start, 12 stop time; i32 20..76 settings words 1-15; 36-float
 *    spectra at 80, 224, 368 (flag word bit 1) and 524, 668, 812 (bit 0); i32 956 band-block
 *    count; char[16] 960 preamplifier (WCHAR[16] at 3528); i32 976..1020 the twelve overall
 *    words; i32 1024 band-block flag; 4 bytes 1028; f32 1032, 1036 dose levels (Vyx models
 *    or flag word bit 6); 16 bytes 1040; 236-byte block 1056; 32-byte position block 1292;
 *    f32 1324..1336 four levels of the selected dose set; u32 1340 band blocks delivered,
 *    1344 values per band block (2000); 36 pointers 1348..1628 to 8000-byte band blocks;
 *    WCHAR[70] 1636 identifier; 440-byte calibration block 1776; 140-byte block 2216; three
 *    12-byte blocks 2356; two 48-byte blocks 2392; two 144-byte blocks 2488; eleven header
 *    words 2776 (2-11: date order, wind-direction mode, spectrum range, maximum-spectrum
 *    mode, gain, LAFTM5, preamplifier code, measurement history, counts, measurement time);
 *    eight tail words 2820 (1: microphone correction); seven FFT words 2852; 48 result
 *    words 2880;
 *    room acoustics (RT-60 records; zero otherwise): u32 3560 band count (12, 36, 0), eleven
 *    36-float rows of the ensemble's value table from 3564 (step 144: Leq, Lmax, Lbk, T20,
 *    NLT20, SdT20, T30, NLT30, SdT30, Cu, EDT; octave band i in slot i), 100 bytes 5148 the
 *    decays taken at each position.
 *  3 NS_RAW_8008: 2002 i32 histogram bins at 4; i32 8012 base, 8016 word, 8020 total.
 *  4 NS_LOG_ENTRY: i32 4 kind, 8 flags, i64 12 time, i32 20 the index of its recording
 *    (-1 for none), 24 value 1, 28 value 2.
 *  5 NS_SOUND_RECORDING, 7 NS_VOICE_MESSAGE: i32 4 sample count, 8 type, 12 sample rate,
 *    16 bits per sample, 20 channels, 24 byte count n, pointer 28 to n bytes of audio.
 *  6 NS_TIME_HISTORY: i32 4 time, 8 flag value, 12, 16 two values; a negative flag value
 *    carries nothing else (0 at 1816); else f32 channel values from 24 (at most 256),
 *    four 12-float octave spectra from 1048, four 36-float third-octave spectra from 1240,
 *    i32 1816 final value.
 *  8 NS_INTERVAL: i64 4 start time; f32 12 duration, 16 Leq, 20, 24 values 1, 2, 28 SEL,
 *    32..48 values 3-7; u32 52 value 8; f32 56 value 9; i32 60, 64 values 10, 11, 68 index,
 *    72 spectrum length; i64 76 time 2; i32 84 analyser word; 2000 u32 value block 88;
 *    i32 8088..8100 four words, 8104 value-block present; six 36-float band arrays from 8108
 *    (step 144); 8972: 24+24+8+8+8 bytes of blocks, i64 9044 time 3, 16 bytes 9052;
 *    140-byte block 9068; 16 bytes 9208; spectrum sets at 9224 (kind 0) and 9668 (kind 1),
 *    each kind, two i32, three 36-float spectra; i64 10112 time 4, 10120 time 5; 24 bytes
 *    10128; in GetNextNorvRecordEx's buffer only, 480 bytes 10152: five pairs of i32 event
 *    count and f32 duration (SPL 1, SPL 2, Peak 1-3), then the rest of the interval's block.
 *  9 NS_EVENT: as the offsets in the field names: i32 4 word 1, 8 word 3, i64 12 start time,
 *    f32 20, 24, 28 words 8-10, i64 32 time 2, f32 40 word 11, i32 44..56 words 13-16,
 *    60, 64 words 5, 6, f32 68 word 12, i32 72 word 2, 76 word 4, 480 word 7; record type 0:
 *    octave blocks 80, 128, third-octave blocks 176, 320 (each only when present); record
 *    type 1: the decay's value-table rows 1 to 15 as 36 floats each from 488 (step 144):
 *    rows 1-11 at 488..2071, rows 12-15 (576 bytes) at 2072..2647; pointer 464 to count x 148
 *    bytes (f32 row level, up to 36 f32 band values), u32 472 count, 476 band values per row.
 * 10 NS_RAW_440: 440 bytes at 4.
 * 11 NS_BAND_SUMMARY: twelve 32-bit overall words from 4; two 12-float arrays 52, 100; two
 *    36-float arrays 148, 292.
 * 12 NS_RAW_10604: 8800 bytes calibration history at 4, 1804 bytes at 8804.
 * 13 NS_REPAIR_FLAG: i32 at 4 (at 8 in the older layout).
 * 14 NS_RT60: curve c (0-35) at 4 + 7980c, up to 1995 f32; four u32 per curve from
 *    287284 + 16c; f32 287860 sample period, 287864 decay duration; u32 287868 points per
 *    curve, 287872 band count.
 * 15 NS_FFT, 16 NS_FFT_ITEM: the 40-byte FFT header at 4 (line count n at 40); when
 *    0 < n < 6402 pointers at 44 and 52 to n floats (average, maximum).
 *
 * The older layout (GetNextNorvRecord, sections 0-13) keeps these offsets except: section 0
 * has no floats at 4-16 and 24 and its u32 at 24; section 13 its flag at 8; section 1 ends at
 * 2636, section 2 at 3560 (no room acoustics), section 8 at 10132 and section 9 at 492.
 */
enum {
  NS_SPECTRA = 0, NS_GENERAL = 1, NS_MEASUREMENT = 2, NS_RAW_8008 = 3, NS_LOG_ENTRY = 4,
  NS_SOUND_RECORDING = 5, NS_TIME_HISTORY = 6, NS_VOICE_MESSAGE = 7, NS_INTERVAL = 8,
  NS_EVENT = 9, NS_RAW_440 = 10, NS_BAND_SUMMARY = 11, NS_RAW_10604 = 12, NS_REPAIR_FLAG = 13,
  NS_RT60 = 14, NS_FFT = 15, NS_FFT_ITEM = 16
};
/* Section 1 carries the time history's layout ahead of the samples (section 6), which are
 * sized by it: the three channel masks and the per-sample counts the translator derived from
 * them; the room-acoustics settings behind RT-60 words 1-4 and the room-acoustics
 * measurement's counts. */
enum {
  NORV_GENERAL_TH_MASK1 = 604,
  NORV_GENERAL_TH_MASK2 = 608,
  NORV_GENERAL_TH_MASK3 = 612,
  NORV_GENERAL_TH_LEVELS = 616,
  NORV_GENERAL_TH_OCTAVES = 620,
  NORV_GENERAL_TH_THIRDS = 624,
  NORV_GENERAL_TH_EXTRA = 628,
  /* The times of the overall maximum, peak and minimum (record times 2-4, 64-bit each, at 632,
   * 640 and 648), which the levels among result words 17-29 need beside them. */
  NORV_GENERAL_LEVEL_TIMES = 632,
  /* RT-60 words 5-15 (noise attenuation, method, trigger band and level, bandwidth, build and
   * run time, decays per position, sample-period code, save average, save all), step 4; the
   * places of word 9 and 13 stay 0: the bandwidth is section 2's band count, the sample
   * period section 14's. */
  NORV_GENERAL_RT60_WORD5 = 1524,
  /* The room-acoustics measurement's counts: decays taken per position, decays averaged into
   * the ensemble, positions measured. */
  NORV_GENERAL_RT60_DECAYS_PER_POSITION = 1568,
  NORV_GENERAL_RT60_ENSEMBLE = 1572,
  NORV_GENERAL_RT60_POSITIONS = 1576,
  /* RT-60 words 9 and 13 as the settings hold them (the bandwidth code, the sample-period
   * code), for every record, past the section's texts; not in GetNextNorvRecord's section. */
  NORV_GENERAL_RT60_BANDWIDTH = 2636,
  NORV_GENERAL_RT60_PERIOD_CODE = 2640
};
enum {
  NORV_HEADER_SIZE = 2932,
  NORV_SECTION_EX_SIZE = 288004,
  NORV_SECTION_SIZE = 10616,
  NORV_SECTION_CLEARED_BYTES = 10616
};

/* ---- Bulk data ----
 * GetBulkCounts (and GetBulkCountsEx, the same function) fills six counts in the order of the
 * NORV_COUNT_* indexes below, which is NOT the numbering of the bulk kinds: index the counts
 * with NORV_COUNT_*, size the item array with the count of the kind you request. The sample
 * count of a container record is the number of samples left in the data file.
 *
 * Request: u32 kind at 0, 64-bit item-array pointer at 4 (12 bytes, no gap). Items are laid
 * out as the matching section from its byte 4 on. Kinds and item sizes (current / older):
 * 0 time-history sample 1816; 1 event 2644 / 488 (pointer at 460, count at 468); 2 interval
 * 10148 / 10128; 3 log entry 28; 4 sound recording 32, 5 voice message 32 (pointer at 24).
 * GetBulkDataEx writes the current item layouts, GetBulkData the older ones; both return 1
 * when the items were written and 0 for a kind above 5, a null array, no loaded record or a
 * kind the record has no items of. */
enum {
  NORV_COUNT_EVENTS = 0, NORV_COUNT_SAMPLES = 1, NORV_COUNT_INTERVALS = 2, NORV_COUNT_SOUND = 3,
  NORV_COUNT_VOICE = 4, NORV_COUNT_LOG = 5
};
enum {
  NORV_BULK_SAMPLES = 0, NORV_BULK_EVENTS = 1, NORV_BULK_INTERVALS = 2, NORV_BULK_LOG = 3,
  NORV_BULK_SOUND = 4, NORV_BULK_VOICE = 5
};
enum { NORV_BULK_REQUEST_SIZE = 12 };

/* ---- Files and values ----
 * File types (GetHVFileType): 0 unknown, 1 record archive (.norvdl), 2 binary container
 * (.hvbin; *version gets its version, 0 for the headerless form), 3 USB download folder.
 * Value ids: GetStringValue 1001 serial-number text, 1002 identifier, 1003 measurement
 * description, 1004 model, 1005 firmware, 1006 preamplifier (UTF-16, at most bufLen - 1
 * characters and a zero; returns 0 always, buf untouched for another id or no record).
 * GetIntValue 1007 / 1009 / 1011 / 1014 the buffer sizes (5752, 1576, 996, 1812) of
 * GetBinaryValue 1008 (measurement section packed), 1010 (general section), 1012 (spectra
 * section), 1015 (time-history sample number `index`, from 0); GetIntValue 1013 the number of
 * time-history samples. GetIntValue returns 1 for a known id (0 and *out = 0 otherwise);
 * GetBinaryValue 1 when packed (fields that do not fit in bufLen are left out), else 0. */
enum {
  NORV_FILE_UNKNOWN = 0, NORV_FILE_ARCHIVE = 1, NORV_FILE_CONTAINER = 2, NORV_FILE_USB_FOLDER = 3
};
enum {
  NORV_VALUE_SERIAL = 1001, NORV_VALUE_IDENTIFIER = 1002, NORV_VALUE_DESCRIPTION = 1003,
  NORV_VALUE_MODEL = 1004, NORV_VALUE_FIRMWARE = 1005, NORV_VALUE_PREAMPLIFIER = 1006,
  NORV_VALUE_MEASUREMENT_SIZE = 1007, NORV_VALUE_MEASUREMENT = 1008,
  NORV_VALUE_GENERAL_SIZE = 1009, NORV_VALUE_GENERAL = 1010, NORV_VALUE_SPECTRA_SIZE = 1011,
  NORV_VALUE_SPECTRA = 1012, NORV_VALUE_SAMPLE_COUNT = 1013, NORV_VALUE_SAMPLE_SIZE = 1014,
  NORV_VALUE_SAMPLE = 1015
};
/* Section number that asks GetNextNorvRecord(Ex) for the next section of the walk. */
#define NORV_NEXT_SECTION 0xFFFFFFFFu

/* The 19 exports, in the order of the library's export table. Nonzero is success unless said
 * otherwise. */
/* Loads record number fileNumber, counted from 1 (below 1 means 1), of the container, record
 * archive or USB download folder at path, replacing any record held. 0 when it could not be
 * opened or parsed; the header of what was parsed can still be fetched. */
int StartNorvTranslation(const char* path, int fileNumber);
/* Fill the caller's header record; always 1. */
int GetNorvHeader(NorvHeader* out);
int GetNorvHeaderEx(NorvHeaderEx* out);
/* sectionNumber NORV_NEXT_SECTION: the next section of the walk; 0..16: that section now.
 * 1 when a section was delivered into the buffer (its type at 0), 0 when none is left. */
int GetNextNorvRecord(void* section, unsigned sectionNumber);
int GetNextNorvRecordEx(void* section, unsigned sectionNumber);
/* Drops the record and closes the file; also after a failed start. */
void EndNorvTranslation(void);
void GetBulkCounts(unsigned counts[6]);
void GetBulkCountsEx(unsigned counts[6]);
int GetBulkData(void* request);
int GetBulkDataEx(void* request);
/* One of NORV_FILE_*. */
int GetHVFileType(const char* path, unsigned* version);
/* Writes the download folders into one container at outPath; 1 when written. On 0, errno holds
 * the system's reason the container could not be created or written (ENOSPC, EACCES, ...), or
 * 0 when the failure was none of the system's (nothing to convert, cancelled). */
int ConvertUsbFileToBinFile(const char** folders, int count, const char* outPath);
void SetNotifyWnd(NorvWindow window, uint32_t message);
/* Number of records (stored files) the file holds. */
int GetTotalRecords(const char* path);
int GetBinaryValue(int id, unsigned char* buf, int bufLen, unsigned index);
int GetStringValue(int id, char16_t* buf, int bufLen);
int GetIntValue(int id, int* out);
/* Always 0; no effect. */
int GetFloatValue(void);
/* The loaded record's type: 0 sound level, 1 room acoustics, 2 FFT; 0xFFFFFFFF without one. */
unsigned GetInstrumentMode(void);

#ifdef __cplusplus
}
#endif

#endif
