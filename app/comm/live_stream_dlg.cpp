/*
 * Runs one audio stream at a time from a modal window. Start only marks a start as pending and
 * queues RunLiveStream, which reads the rate code, sets the instrument streaming and hands the
 * stream its parameters. Two timers then watch the shared state: a 20 ms poll notices a missing
 * sound output and the end of both threads, and a 250 ms clock redraws the time and buffer level.
 * Stop asks the threads to end without waiting, so a new start is held back until StreamEnded has
 * dealt with the old stream. Closing waits for the threads within bounds.
 */
#include "comm/live_stream_dlg.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>

#include "platform/folders.h"
#include "platform/registry.h"
#include "platform/resources.h"
#include "platform/time.h"
#include "platform/ui/dialog_services.h"
#include "platform/ui/window_roles.h"
#include "platform/ui/window_roles_qt.h"
#ifdef CORVANE_SOUND_OUTPUT
#include "comm/comm_mngr.h"
#include "comm/comm_request.h"
#include "comm/sound_output.h"
#endif

using namespace livestream;

namespace {

// Messages are looked up by these numbers, so an ID has to stay in step with the code that reports
// it.
const platform::StringResource kLiveStreamDlgStrings[] = {
    {CLiveStreamDlg::IDS_BAD_BUFFER_LENGTH, "Please enter a buffer length between 1 and 30 seconds."},
    {757, "Error creating wave file."},
    {758, "Error writing to wave file."},
    {759, "Error closing wave file."},
    {1132, "No data was read from NORV."},
    {1133, "While streaming audio, the data from the NORV was not read correctly."},
    {1134, "While streaming audio, the system could not create the data array."},
    {1135, "While streaming audio, the system could not send a message to the NORV."},
};
const platform::StringTableRegistrar kLiveStreamDlgRegistrar(kLiveStreamDlgStrings, std::size(kLiveStreamDlgStrings));

// 65535 / 5, so a slider over the full 0..65535 volume range is marked in five equal steps.
constexpr int kTickSpacing = 13107;
const char* kNoOutput = "No sound output device is available: the stream cannot be played (it can still be saved).";

}  // namespace

// Builds and wires the controls but asks nothing of the instrument or the mixer: m_pCommMngr is
// still null here, and OnInitDialog does that part later. Widgets and timers have this window as
// parent, so Qt deletes them with it.
CLiveStreamDlg::CLiveStreamDlg(QWidget* parent)
    : QDialog(platform::ModalOwner(parent)),
      m_elapsed(new QLabel("00:00:00", this)),
      m_fileName(new QLabel(this)),
      m_state(new QLabel("Buffered data", this)),
      m_amount(new QLabel(this)),
      m_rate(new QLabel(this)),
      m_gain(new QCheckBox("Automatic Gain Control", this)),
      m_save(new QCheckBox("Save to file", this)),
      m_bufferEdit(new QLineEdit(this)),
      m_progress(new QProgressBar(this)),
      m_volume(new QSlider(Qt::Vertical, this)),
      m_start(new QPushButton("Start", this)),
      m_stop(new QPushButton("Stop", this)),
      m_close(new QPushButton("Close", this)),
      m_timer(new QTimer(this)),
      m_poll(new QTimer(this)) {
  setWindowTitle("Live Stream");
  // Reads m_pCommMngr when called, not now, so the facade set after construction is the one used.
  m_makeInstrument = [this] { return std::make_shared<FacadeAudioInstrument>(m_pCommMngr); };
  m_makeSink = []() -> std::shared_ptr<AudioSink> {
#ifdef CORVANE_SOUND_OUTPUT
    return MakeSoundOutput();
#else
    return nullptr;
#endif
  };
  m_now = [] { return static_cast<time_t>(platform::MonotonicSeconds()); };

  auto* layout = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  auto* playback = new QGroupBox("Audio Playback", this);
  auto* pl = new QGridLayout(playback);
  pl->addWidget(new QLabel("Elapsed time", this), 0, 0);
  pl->addWidget(m_elapsed, 0, 1);
  pl->addWidget(m_gain, 1, 0, 1, 2);
  pl->addWidget(m_save, 2, 0);
  pl->addWidget(m_fileName, 2, 1);
  auto* note1 = new QLabel(
      "Audio playback can be affected by the quality of your sound card.  Certain sound cards cannot accurately "
      "match the specified sample rate, causing sounds to be replayed faster or slower than the original.",
      this);
  auto* note2 = new QLabel(
      "When this happens, the playback will occasionally pause to read more data, or, in the case of slower sound "
      "cards, skip data that has already been buffered.",
      this);
  for (QLabel* n : {note1, note2}) n->setWordWrap(true);
  pl->addWidget(note1, 3, 0, 1, 2);
  pl->addWidget(note2, 4, 0, 1, 2);
  top->addWidget(playback, 1);
  auto* volume = new QGroupBox("Volume", this);
  auto* vl = new QVBoxLayout(volume);
  vl->addWidget(m_volume);
  m_volume->setTickPosition(QSlider::TicksBothSides);
  m_volume->setTickInterval(kTickSpacing);
  top->addWidget(volume);
  layout->addLayout(top);
  auto* settings = new QGroupBox("Settings", this);
  auto* sl = new QGridLayout(settings);
  sl->addWidget(new QLabel("Buffer length (1 - 30 seconds)", this), 0, 0);
  sl->addWidget(m_bufferEdit, 0, 1);
  sl->addWidget(m_state, 1, 0);
  sl->addWidget(m_progress, 1, 1);
  sl->addWidget(m_amount, 1, 2);
  sl->addWidget(new QLabel("Sample rate", this), 2, 0);
  sl->addWidget(m_rate, 2, 1);
  layout->addWidget(settings);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(m_start);
  buttons->addWidget(m_stop);
  buttons->addStretch(1);
  buttons->addWidget(m_close);
  layout->addLayout(buttons);
  // Percent of the start threshold; OnTimer clamps to this range.
  m_progress->setRange(0, 100);

  connect(m_start, &QPushButton::clicked, this, &CLiveStreamDlg::OnPlay);
  connect(m_stop, &QPushButton::clicked, this, &CLiveStreamDlg::OnStop);
  connect(m_close, &QPushButton::clicked, this, &CLiveStreamDlg::reject);
  connect(m_gain, &QCheckBox::clicked, this, &CLiveStreamDlg::OnAutoGainControl);
  // setChecked does not emit clicked, so unchecking the box in OnSaveToFile or StreamEnded does
  // not run the handler again.
  connect(m_save, &QCheckBox::clicked, this, &CLiveStreamDlg::OnSaveToFile);
  // A vertical slider has its maximum at the top: the slider's value is the volume, so loud
  // is at the top.
  connect(m_volume, &QSlider::valueChanged, this, [this](int position) { m_mixer.SetVolume(DWORD(position)); });
  m_timer->setInterval(250);
  connect(m_timer, &QTimer::timeout, this, &CLiveStreamDlg::OnTimer);
  m_poll->setInterval(20);
  connect(m_poll, &QTimer::timeout, this, &CLiveStreamDlg::PollStream);
  platform::RegisterRoleWindow(platform::WindowRole::LiveStream, this);
}

// A window destroyed without being closed still has to end its stream. After OnClose m_bStreaming
// is false, so a closed window does not wait again.
CLiveStreamDlg::~CLiveStreamDlg() {
  platform::UnregisterRoleWindow(platform::WindowRole::LiveStream, this);
  if (m_bStreaming) OnClose();
}

int CLiveStreamDlg::DoModal() {
  OnInitDialog();
  return exec();
}

void CLiveStreamDlg::OnInitDialog() {
  m_bufferEdit->setText(QString::asprintf("%d", m_nBufferLength));
  m_progress->show();
  m_amount->hide();
  // Made once per opening and used for each stream of this window.
  m_instrument = m_makeInstrument ? m_makeInstrument() : nullptr;
  // Read here only for the label; RunLiveStream asks again and works with that answer.
  ShowRate(m_instrument ? m_instrument->RateCode() : std::nullopt);
  m_stop->setEnabled(false);
  const bool open = m_mixer.Open(this);
  if (open && m_mixer.FindSpeakerVolume()) {
    // A new range can move the slider's value, and valueChanged would then set the speaker volume
    // just because the window opened.
    QSignalBlocker block(m_volume);
    m_volume->setRange(int(m_mixer.m_dwMinimum), int(m_mixer.m_dwMaximum));
    VolumeFromMixer();
  }
  // Without a sound output there is no volume to move.
  m_volume->setEnabled(open && m_mixer.m_dwMaximum > 0);
  m_elapsed->setText("00:00:00");
}

// A missing code goes on as -1, outside the codes 0 to 3 that a stream accepts.
void CLiveStreamDlg::ShowRate(std::optional<int> code) { m_rate->setText(RateLabel(code ? *code : -1)); }

// Moves the slider to the mixer's volume without sending it back through valueChanged. When the
// volume cannot be read the slider stays where it is.
void CLiveStreamDlg::VolumeFromMixer() {
  DWORD v = 0;
  if (!m_mixer.GetVolume(&v)) return;
  QSignalBlocker block(m_volume);
  m_volume->setValue(int(v));
}

// Takes a whole decimal number from 1 to 30: "8" passes, while "0", "31", "7.5" and an empty box
// bring the message and select the text for retyping.
void CLiveStreamDlg::OnPlay() {
  bool ok = false;
  const int length = m_bufferEdit->text().trimmed().toInt(&ok, 10);
  if (!ok || length < 1 || length > 30) {
    platform::MessageBoxId(IDS_BAD_BUFFER_LENGTH);
    m_bufferEdit->setFocus();
    m_bufferEdit->selectAll();
    return;
  }
  m_nBufferLength = length;
  // RunLiveStream does nothing without this flag, which is how Stop or Close can withdraw a start
  // that is still queued.
  m_bStartPending = true;
  // Runs from the event loop once this handler has returned, so the clock and buttons below are
  // set before the instrument is asked anything. Destroying the window cancels the call.
  QTimer::singleShot(0, this, &CLiveStreamDlg::RunLiveStream);
  // Counted from the click, so the time spent filling the buffer is included.
  m_tStartTime = m_now();
  m_timer->start();
  m_save->setEnabled(false);
  m_start->setEnabled(false);
  m_stop->setEnabled(true);
}

// Takes back what OnPlay did to the clock and buttons when a start fails before a stream runs.
void CLiveStreamDlg::BackToIdle(bool saveEnabled) {
  m_timer->stop();
  m_start->setEnabled(true);
  m_stop->setEnabled(false);
  m_save->setEnabled(saveEnabled);
}

// The order matters: the rate decides the threshold and the pause between reads, the instrument
// has to be streaming before the receive thread reads from it, and m_bStreaming is set only once
// Start has succeeded.
void CLiveStreamDlg::RunLiveStream() {
  if (!m_bStartPending) return;  // Stop or Close came first
  if (m_bStreaming) {
    // Start right after Stop: the last stream is still ending (its read under way). Its end
    // is handled first, so that the instrument is told to stop that stream before it is asked
    // for the next one and the new threads do not meet the old ones.
    QTimer::singleShot(20, this, &CLiveStreamDlg::RunLiveStream);
    // The pending flag stays set during this wait, so Stop or Close can still withdraw the start
    // and StreamEnded leaves the buttons alone.
    return;
  }
  m_bStartPending = false;
  // The last stream's end left the buttons as Start set them, but an error of it may have
  // stopped the clock.
  if (!m_timer->isActive()) m_timer->start();
  if (!m_instrument) {
    BackToIdle(true);
    return;
  }
  const bool pause = !m_instrument->HasNetworkModule();
  const std::optional<int> code = m_instrument->RateCode();
  // Only codes 0 to 3 reach RateOfCode, so the threshold is not computed from an unread or unknown
  // code.
  if (!code || *code < 0 || *code > 3) {
    // Nothing started: back to idle, saying why.
    BackToIdle(true);
    platform::MessageBoxText("The instrument's sample rate could not be read.");
    return;
  }
  m_nSampleRate = RateOfCode(*code);
  ShowRate(code);
  if (!m_instrument->StartStream()) {
    BackToIdle(true);
    platform::MessageBoxText("The instrument did not start its audio stream.");
    return;
  }
  StreamParams p;
  p.instrument = m_instrument;
  p.sink = m_makeSink ? m_makeSink() : nullptr;
  // The mixer gets the same sink the playback thread will use, before that thread starts.
  // StreamEnded and OnClose take it away again.
  m_mixer.AttachSink(p.sink);
  p.rate = m_nSampleRate;
  // Two bytes per sample: 8 seconds at 8000 samples a second would be 8000 x 8 x 2 = 128000 bytes.
  // The longest length, 30 seconds, needs rate x 60, which fits the ring of rate x 240.
  p.threshold = StartThreshold(m_nSampleRate, m_nBufferLength);
  // m_strOutputPath keeps its last value, so the flag decides about saving; an empty savePath
  // means no file.
  if (m_bSaveToFile) p.savePath = m_strOutputPath.toStdString();
  p.pauseBetweenReads = pause;
  p.pause = PauseBetweenReads(m_nSampleRate);
  // Set on both sides of Start, so the check box holds whether or not Start begins with a fresh
  // state.
  m_stream.SetAutoGain(m_gain->isChecked());
  if (!m_stream.Start(p)) {
    // The instrument is already streaming here and no thread will read from it, so it is told to
    // stop.
    m_instrument->StopStream();
    BackToIdle(true);
    platform::MessageBoxText("The audio stream could not be started.");
    return;
  }
  m_stream.SetAutoGain(m_gain->isChecked());
  m_bStreaming = true;
  m_bNoOutputShown = false;
  m_poll->start();
}

// The warning comes before the end check: StreamEnded stops the poll, and a stream already over
// would otherwise end without it.
void CLiveStreamDlg::PollStream() {
  StreamState& s = m_stream.State();
  if (s.noOutput && !m_bNoOutputShown) {
    // Set before the box opens, so a poll that fires while it is up does not show it again.
    m_bNoOutputShown = true;
    platform::MessageBoxText(kNoOutput, QString(), platform::MB_OK | platform::MB_ICONWARNING);
  }
  if (m_stream.Finished()) StreamEnded();
}

// Handles the end of a stream whose threads have both finished, after Stop or by themselves.
// Setting m_bStreaming to false is what a waiting RunLiveStream looks for.
void CLiveStreamDlg::StreamEnded() {
  // Stopped before any message box: a poll firing behind the box would handle the same end twice.
  m_poll->stop();
  // Both threads have reported done, so no waiting time is needed.
  m_stream.Join(std::chrono::milliseconds(0), std::chrono::milliseconds(0));
  m_bStreaming = false;
  m_mixer.AttachSink(nullptr);
  const int error = m_stream.State().lastError;
  const ErrorReport report = ReportOf(error);
  if (report.killTimer) m_timer->stop();
  if (report.stringId) platform::MessageBoxText(report.text, QString(), platform::MB_OK | platform::MB_ICONWARNING);
  // Reads that failed on the network or USB link leave the link standing (the facade spares
  // those links): one whose link test fails too is gone, and counted lost, so that this window
  // and the Instrument Manager close and the frame says why, instead of both staying on a dead link.
  const bool readsFailed = error == -1 || error == -3 || error == kLost || error == kNoData;
  // The link is tested only after a failed read and while no loss is noted. LastResult has to be
  // read after CheckLink, since it tells why the test failed: a busy link is not a lost one.
  if (readsFailed && m_pCommMngr && !m_pCommMngr->LinkLostNoted() && !m_pCommMngr->CheckLink() &&
      m_pCommMngr->LastResult() != comm::kCommBusy)
    m_pCommMngr->NoteLinkLost();
  // With another start waiting, the buttons already stand as OnPlay set them; enabling Start here
  // would allow a second click.
  if (!m_bStartPending) {
    m_start->setEnabled(true);
    m_stop->setEnabled(false);
  }
  m_bSaveToFile = false;
  m_save->setChecked(false);
  m_fileName->clear();
  // After an error the instrument is not asked to stop.
  if (error == 0 && m_instrument) m_instrument->StopStream();
}

// Returns at once. The poll keeps running and finishes through StreamEnded when the threads are
// done.
void CLiveStreamDlg::OnStop() {
  m_bStartPending = false;
  m_stream.RequestStop();
  m_timer->stop();
  m_progress->setValue(0);
  m_save->setEnabled(true);
  m_start->setEnabled(true);
  m_stop->setEnabled(false);
}

void CLiveStreamDlg::OnAutoGainControl() { m_stream.SetAutoGain(m_gain->isChecked()); }

// Checking the box asks for the file right away but only remembers the path, which RunLiveStream
// gives to the stream. Cancelling the file dialog unchecks the box.
void CLiveStreamDlg::OnSaveToFile() {
  m_bSaveToFile = m_save->isChecked();
  if (!m_bSaveToFile) return;
  // The folder chosen last comes first, then the documents folder, then the common data folder,
  // each tried only when the one before is empty.
  QString folder = QString::fromStdU16String(platform::Profile::GetString("Settings", "DefaultWaveDirectory", u""));
  if (folder.isEmpty()) folder = QString::fromStdString(platform::DocumentsFolder().string());
  if (folder.isEmpty()) folder = QString::fromStdString(platform::CommonDataFolder().string());
  platform::FileRequest request;
  request.open = false;
  request.title = "Select Output File";
  request.folder = folder;
  request.fileName = m_strOutputPath;
  request.filters = {"Wave Files (*.wav)", "All Files (*.*)"};
  request.defaultSuffix = "wav";
  request.parent = this;
  const platform::FileAnswer answer = platform::Dialogs().GetFileName(request);
  if (answer.path.isEmpty()) {
    m_bSaveToFile = false;
    m_save->setChecked(false);
    return;
  }
  const QFileInfo chosen(answer.path);
  m_fileName->setText(chosen.fileName());
  // Kept absolute, so a later change of the working directory does not move the file.
  m_strOutputPath = chosen.absoluteFilePath();
  platform::Profile::WriteString("Settings", "DefaultWaveDirectory", chosen.absolutePath().toStdU16String());
}

// 3725 seconds give "01:02:05"; 90061 give one day and a rest of 3661, so "1  01:01:01". Negative
// values count as 0.
QString CLiveStreamDlg::FormatElapsed(int64_t seconds) {
  if (seconds < 0) seconds = 0;
  const int64_t days = seconds / 86400, rest = seconds % 86400;
  const QString hms = QString::asprintf("%02d:%02d:%02d", int(rest / 3600), int(rest / 60 % 60), int(rest % 60));
  return seconds > 86400 ? QString::number(days) + "  " + hms : hms;
}

void CLiveStreamDlg::OnTimer() {
  if (m_tStartTime) m_elapsed->setText(FormatElapsed(int64_t(m_now() - *m_tStartTime)));
  m_progress->show();
  m_amount->hide();
  const auto [used, free] = m_stream.UsedAndFree();
  const StreamState& s = m_stream.State();
  // The threshold is 0 until a stream has been started, and the clock already runs before that; at
  // least 1 avoids dividing by zero.
  const double threshold = std::max<double>(1.0, s.threshold);
  QString word;
  double percent;
  // Without a sound device nothing is ever played, so playback never stops buffering: the
  // window then tells how much has arrived instead of a "Buffering" that never ends.
  if (s.buffering && !s.noOutput) {
    word = "Buffering";
    percent = used / threshold * 100.0;
  } else if (s.paused) {
    word = "Paused";
    // Measures free bytes, so the bar rises as room is made in the ring.
    percent = free / threshold * 100.0;
  } else {
    word = "Buffered data";
    percent = used / threshold * 100.0;
    // Padded to three digits, and kilobytes are rounded down: 5 shows "005 Bytes", 1024 "1024
    // Bytes", 1500 "001 KB".
    m_amount->setText(used <= 1024 ? QString::asprintf("%.3d Bytes", int(used)) : QString::asprintf("%.3d KB", int(used / 1024)));
    m_amount->show();
  }
  m_progress->setValue(std::clamp(int(percent), 0, 100));
  m_state->setText(word);
}

// Can run without a stream and more than once; the steps that belong to a stream depend on
// m_bStreaming and so happen once. The window blocks while it waits.
void CLiveStreamDlg::OnClose() {
  m_bStartPending = false;
  m_stream.RequestStop();
  m_timer->stop();
  m_poll->stop();
  // The receive thread may be inside a request: the facade's own deadline ends it. A thread
  // that outlives its bound is left to end by itself, never killed.
  m_stream.Join(std::chrono::seconds(40), std::chrono::seconds(3));
  // With the poll stopped StreamEnded will not run for this stream, so its closing steps are done
  // here, without error messages.
  if (m_bStreaming) {
    m_bStreaming = false;
    m_mixer.AttachSink(nullptr);
    if (m_stream.State().lastError == 0 && m_instrument) m_instrument->StopStream();
  }
}

// Ends the stream before QDialog::reject lets exec return, because the dialog is destroyed soon
// after.
void CLiveStreamDlg::reject() {
  OnClose();
  QDialog::reject();
}

// QDialog::closeEvent calls reject() for a visible dialog, so OnClose may run again and then finds
// no stream.
void CLiveStreamDlg::closeEvent(QCloseEvent* event) {
  OnClose();
  QDialog::closeEvent(event);
}

bool CLiveStreamDlg::event(QEvent* e) {
  // The facade closes the window when the link is lost.
  if (e->type() == platform::RoleMessageEvent::TypeOf(platform::WM_CLOSE)) {
    reject();
    return true;
  }
  return QDialog::event(e);
}

bool CLiveStreamDlg::TimerActive() const { return m_timer->isActive(); }
QString CLiveStreamDlg::StateText() const { return m_state->text(); }
// isHidden looks at the label's own state, so this also works while the window itself is not
// shown.
QString CLiveStreamDlg::AmountText() const { return m_amount->isHidden() ? QString() : m_amount->text(); }
QString CLiveStreamDlg::ElapsedText() const { return m_elapsed->text(); }
QString CLiveStreamDlg::RateText() const { return m_rate->text(); }
int CLiveStreamDlg::ProgressValue() const { return m_progress->value(); }

// The facade has to be set before DoModal, whose opening steps already read the rate through it.
void RunLiveStreamDialog(CNorvCommMngr* facade, QWidget* parent) {
  CLiveStreamDlg dlg(parent);
  dlg.m_pCommMngr = facade;
  dlg.DoModal();
}
