/*
 * Keeps one volume value for the live stream and passes it on to the attached sink. Open must come
 * before FindSpeakerVolume, and GetVolume and SetVolume return 0 until that has succeeded.
 */
#include "comm/audio_mixer.h"

#ifdef CORVANE_SOUND_OUTPUT
#include "comm/sound_output.h"
#endif

CAudioMixer::CAudioMixer() {
#ifdef CORVANE_SOUND_OUTPUT
  m_hasOutput = [] { return livestream::HasSoundOutput(); };
#else
  m_hasOutput = [] { return false; };
#endif
}

BOOL CAudioMixer::Open(QObject* notifyWnd) {
  if (!notifyWnd) return 0;
  m_dwMinimum = m_dwMaximum = m_dwVolumeControlId = 0;
  m_bOpen = true;
  // Opening again calls for a new FindSpeakerVolume, while m_dwVolume and the sink stay.
  m_bFound = false;
  return 1;
}

BOOL CAudioMixer::FindSpeakerVolume() {
  if (!m_bOpen || !m_hasOutput || !m_hasOutput()) return 0;
  m_dwMinimum = 0;
  m_dwMaximum = 65535;
  m_dwVolumeControlId = 1;
  m_bFound = true;
  return 1;
}

BOOL CAudioMixer::GetVolume(DWORD* value) {
  if (!m_bFound || !value) return 0;
  *value = m_pSink ? m_pSink->Volume() : m_dwVolume;
  return 1;
}

BOOL CAudioMixer::SetVolume(DWORD value) {
  if (!m_bFound) return 0;
  m_dwVolume = std::min<DWORD>(value, m_dwMaximum);
  if (m_pSink) m_pSink->SetVolume(m_dwVolume);
  return 1;
}

void CAudioMixer::AttachSink(std::shared_ptr<livestream::AudioSink> sink) {
  m_pSink = std::move(sink);
  // Before FindSpeakerVolume has succeeded, the sink keeps its own volume.
  if (m_pSink && m_bFound) m_pSink->SetVolume(m_dwVolume);
}
