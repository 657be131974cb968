/*
 * Plays queued sound buffers on a thread of its own. Write puts copies in a queue on the caller's
 * thread, and a 5 ms timer on the sink's thread moves them to the device. Opening, volume changes
 * and closing are sent to that thread as calls, so only the queue needs the mutex. Open must
 * succeed before anything queued is played, and Close drops what is still waiting.
 */
#include "comm/audio_out/qt_audio_sink.h"

#include <atomic>
#include <deque>
#include <mutex>

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QIODevice>
#include <QMediaDevices>
#include <QThread>
#include <QTimer>

namespace livestream {
namespace {

// Lives on the sink's own thread: feeds queued bytes to the device as it has room.
class SinkWorker : public QObject {
 public:
  bool Start(const QAudioDevice& device, uint32_t rate, float volume) {
    QAudioFormat format;
    format.setSampleRate(int(rate));
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    if (device.isNull() || !device.isFormatSupported(format)) return false;
    sink_ = std::make_unique<QAudioSink>(device, format);
    sink_->setVolume(volume);
    io_ = sink_->start();
    if (!io_) {
      sink_.reset();
      return false;
    }
    // Created here, not in a constructor, so that the timer belongs to the worker's thread and
    // Feed runs there.
    timer_ = std::make_unique<QTimer>();
    QObject::connect(timer_.get(), &QTimer::timeout, [this] { Feed(); });
    timer_->start(5);
    return true;
  }
  void Stop() {
    timer_.reset();
    if (sink_) sink_->stop();
    sink_.reset();
    // The device belonged to the QAudioSink just destroyed, so it is forgotten, not deleted.
    io_ = nullptr;
    std::lock_guard lock(mutex);
    queue.clear();
  }
  void SetVolume(float v) {
    if (sink_) sink_->setVolume(v);
  }
  std::mutex mutex;
  std::deque<std::vector<BYTE>> queue;  // guarded by mutex

 private:
  void Feed() {
    if (!sink_ || !io_) return;
    for (;;) {
      std::vector<BYTE> next;
      {
        std::lock_guard lock(mutex);
        // A buffer goes out whole or waits: with 1000 bytes free, one of 1024 stays queued until a
        // later tick.
        if (queue.empty() || sink_->bytesFree() < qsizetype(queue.front().size())) return;
        next = std::move(queue.front());
        queue.pop_front();
      }
      // Written outside the lock, so Write and FreeBuffers don't wait for the device.
      io_->write(reinterpret_cast<const char*>(next.data()), qint64(next.size()));
    }
  }
  std::unique_ptr<QAudioSink> sink_;
  QIODevice* io_ = nullptr;
  std::unique_ptr<QTimer> timer_;
};

class QtAudioSink : public AudioSink {
 public:
  explicit QtAudioSink(QAudioDevice device) : device_(std::move(device)) {
    thread_.start();
    worker_ = new SinkWorker;
    worker_->moveToThread(&thread_);
  }
  ~QtAudioSink() override {
    Close();
    // Must run before quit: the worker is deleted on its own thread, and a blocking call needs
    // that thread's event loop still running.
    QMetaObject::invokeMethod(worker_, [w = worker_] { delete w; }, Qt::BlockingQueuedConnection);
    thread_.quit();
    thread_.wait();
  }
  bool Open(uint32_t rate) override {
    bool ok = false;
    const float volume = float(volume_) / 65535.0f;
    // Blocking keeps the locals captured by reference alive until Start has filled in ok.
    QMetaObject::invokeMethod(worker_, [&] { ok = worker_->Start(device_, rate, volume); }, Qt::BlockingQueuedConnection);
    if (!ok) error_ = "The sound output device cannot play this stream.";
    return ok;
  }
  int FreeBuffers() override {
    std::lock_guard lock(worker_->mutex);
    return int(kPlaybackBuffers) - int(worker_->queue.size());
  }
  bool Write(const BYTE* data, size_t n) override {
    std::lock_guard lock(worker_->mutex);
    // A full queue takes nothing, so the caller has to offer the same data again.
    if (worker_->queue.size() >= kPlaybackBuffers) return false;
    worker_->queue.emplace_back(data, data + n);
    return true;
  }
  void SetVolume(uint32_t v) override {
    volume_ = std::min<uint32_t>(v, 65535);
    const float f = float(volume_) / 65535.0f;
    // Doesn't wait, hence f is captured by value. Before Open the worker has no sink to change,
    // but volume_ is kept and Open hands it to Start.
    QMetaObject::invokeMethod(worker_, [w = worker_, f] { w->SetVolume(f); }, Qt::QueuedConnection);
  }
  uint32_t Volume() override { return volume_; }
  void Close() override {
    QMetaObject::invokeMethod(worker_, [w = worker_] { w->Stop(); }, Qt::BlockingQueuedConnection);
  }
  std::string LastError() const override { return error_; }

 private:
  QAudioDevice device_;
  QThread thread_;
  SinkWorker* worker_;
  std::atomic<uint32_t> volume_{65535};
  std::string error_;
};

}  // namespace

bool QtSoundOutputAvailable() { return !QMediaDevices::defaultAudioOutput().isNull(); }

std::shared_ptr<AudioSink> MakeQtSoundOutput() {
  const QAudioDevice device = QMediaDevices::defaultAudioOutput();
  if (device.isNull()) return nullptr;
  return std::make_shared<QtAudioSink>(device);
}

}  // namespace livestream

// The module's one entry: the program looks it up by name after loading the module.
extern "C" __attribute__((visibility("default"))) const livestream::SoundOutputEntry* corvane_sound_output_entry() {
  // Static, so the returned pointer stays valid after the call.
  static const livestream::SoundOutputEntry entry{livestream::kSoundOutputEntryVersion, &livestream::QtSoundOutputAvailable,
                                                  &livestream::MakeQtSoundOutput};
  return &entry;
}

namespace livestream {

}  // namespace livestream
