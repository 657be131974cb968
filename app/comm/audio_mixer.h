// The speaker volume of the live stream. This system has no mixer device of its own: the
// stand-in is the sound output's volume (0..65535), which exists from Open on and reaches the
// output when a stream starts. Without a sound output there is no volume: FindSpeakerVolume
// fails and the volume calls return 0. No widgets.
#pragma once
#include <functional>
#include <memory>

#include "comm/live_stream.h"
#include "platform/archive.h"
#include "platform/types.h"

class QObject;

class CAudioMixer : public CObject {
 public:
  CAudioMixer();
  // 0 for a null notify window; otherwise 1.
  BOOL Open(QObject* notifyWnd);
  // The volume control's range: 0..65535 while a sound output exists.
  BOOL FindSpeakerVolume();
  BOOL GetVolume(DWORD* value);
  BOOL SetVolume(DWORD value);
  // The output of the stream that starts now: it takes the volume.
  void AttachSink(std::shared_ptr<livestream::AudioSink> sink);

  DWORD m_dwMinimum = 0, m_dwMaximum = 0, m_dwVolumeControlId = 0;
  // Whether the system has a sound output (tests answer it).
  std::function<bool()> m_hasOutput;

 private:
  bool m_bOpen = false, m_bFound = false;
  DWORD m_dwVolume = 65535;
  std::shared_ptr<livestream::AudioSink> m_pSink;
};
