// The microphones the sensitivity dialog offers, one row set of nine entries per preamplifier
// code 0..4: a name (at most 31 characters), the nominal sensitivity in mV/Pa and the noise
// floor in dB. The model names and values are neutral examples of the table's shape (set 0
// begins with "Other ", sets 1-3 end with "Other", set 4 lists each microphone as a "0dB Gain"
// and a "+20dB Gain" entry); entries without a microphone have an empty name and zeros.
#pragma once

struct MicrophoneEntry {
  const char* name;
  float nominal;     // mV/Pa
  float noiseFloor;  // dB
};

constexpr int kMicrophoneSets = 5;
constexpr int kMicrophonesPerSet = 9;

extern const MicrophoneEntry kMicrophoneTable[kMicrophoneSets][kMicrophonesPerSet];

// The row set of a preamplifier code: codes above 4 use set 3; negative codes have none (null).
const MicrophoneEntry* MicrophoneSet(int code);
