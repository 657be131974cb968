// "Live Stream": plays what the connected instrument hears on the computer's sound output,
// with a buffer length, automatic gain, the speaker volume and saving the stream as a WAV
// file while it plays. The stream itself is `livestream::CLiveStream`; this window starts and
// stops it, shows its state every 250 ms and turns its end into the right message.
#pragma once
#include <ctime>
#include <functional>
#include <memory>
#include <optional>

#include <QDialog>

#include "comm/audio_mixer.h"
#include "comm/live_stream.h"

class CNorvCommMngr;
class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSlider;
class QTimer;

class CLiveStreamDlg : public QDialog {
  Q_OBJECT

 public:
  static constexpr int IDD = 384;
  static constexpr int LIVESTREAM_TIMER_ID = 96971;
  static constexpr int IDS_BAD_BUFFER_LENGTH = 754;

  explicit CLiveStreamDlg(QWidget* parent = nullptr);
  ~CLiveStreamDlg() override;

  // Set by the opener before the window runs (not owned).
  CNorvCommMngr* m_pCommMngr = nullptr;
  // The instrument and the sound output of a stream; the facade and Qt Multimedia unless a
  // test gives others.
  std::function<std::shared_ptr<livestream::AudioInstrument>()> m_makeInstrument;
  std::function<std::shared_ptr<livestream::AudioSink>()> m_makeSink;
  // Seconds on the monotonic clock, for the elapsed time (tests set their own).
  std::function<time_t()> m_now;

  int DoModal();
  // The opening steps (DoModal runs them; tests that show the window call them).
  void OnInitDialog();

  // Buttons and check boxes.
  void OnPlay();
  void OnStop();
  void OnAutoGainControl();
  void OnSaveToFile();
  // The 250-ms display.
  void OnTimer();
  // Ends a running stream within its bounds (receive 40 s, playback 3 s).
  void OnClose();

  // State for tests.
  livestream::CLiveStream& Stream() { return m_stream; }
  bool Running() const { return m_bStreaming; }
  bool TimerActive() const;
  QString StateText() const;
  QString AmountText() const;
  QString ElapsedText() const;
  QString RateText() const;
  int ProgressValue() const;
  QPushButton* StartButton() const { return m_start; }
  QPushButton* StopButton() const { return m_stop; }
  QCheckBox* SaveBox() const { return m_save; }
  QCheckBox* GainBox() const { return m_gain; }
  QLineEdit* BufferEdit() const { return m_bufferEdit; }
  QSlider* Volume() const { return m_volume; }
  const QString& OutputPath() const { return m_strOutputPath; }
  CAudioMixer& Mixer() { return m_mixer; }
  // "%H:%M:%S" of a duration, with the whole days before it past a day.
  static QString FormatElapsed(int64_t seconds);

  // Close button, Escape: the stream ends first.
  void reject() override;

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void RunLiveStream();
  void PollStream();
  void StreamEnded();
  void BackToIdle(bool saveEnabled);
  void ShowRate(std::optional<int> code);
  void VolumeFromMixer();

  std::optional<time_t> m_tStartTime;  // none before the first Start
  livestream::CLiveStream m_stream;
  std::shared_ptr<livestream::AudioInstrument> m_instrument;
  bool m_bStreaming = false;
  // Start was clicked and its stream has not been started yet (Stop and Close withdraw it).
  bool m_bStartPending = false;
  bool m_bSaveToFile = false;
  bool m_bNoOutputShown = false;
  uint32_t m_nSampleRate = 0;
  int m_nBufferLength = 8;
  QString m_strOutputPath = "LiveStream.wav";
  CAudioMixer m_mixer;

  QLabel *m_elapsed, *m_fileName, *m_state, *m_amount, *m_rate;
  QCheckBox *m_gain, *m_save;
  QLineEdit* m_bufferEdit;
  QProgressBar* m_progress;
  QSlider* m_volume;
  QPushButton *m_start, *m_stop, *m_close;
  QTimer* m_timer;
  QTimer* m_poll;
};

// The main frame's View > Live Stream: the window, modal, over the facade.
void RunLiveStreamDialog(CNorvCommMngr* facade, QWidget* parent);
