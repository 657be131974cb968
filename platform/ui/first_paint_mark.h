// A start-up marker for the start-up benchmark, and for nothing else: when the variable
// CORVANE_FIRST_PAINT_FD names an open file descriptor, one byte is written to it once the
// watched window has finished its first paint (its first frame is on the screen), and the
// descriptor is closed. Without the variable nothing is watched and nothing changes. Header
// only, so that the benchmark's minimal Qt program marks its window the same way without
// linking the program's libraries.
#pragma once
#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>
#include <QObject>
#include <QWidget>

namespace platform {

class FirstPaintMark : public QObject {
 public:
  // Watches `window` when the variable is set; the mark lives as long as the window.
  static void Watch(QWidget* window) {
    bool ok = false;
    const int fd = qEnvironmentVariableIntValue("CORVANE_FIRST_PAINT_FD", &ok);
    if (!window || !ok || fd < 0) return;
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);  // no program started from here holds it open
    window->installEventFilter(new FirstPaintMark(window, fd));
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    // The paint runs after this filter; the queued call runs when it and the flush of the
    // window's frame have ended.
    if (event->type() == QEvent::Paint && fd_ >= 0 && !queued_) {
      queued_ = true;
      QMetaObject::invokeMethod(this, [this] { Mark(); }, Qt::QueuedConnection);
    }
    return QObject::eventFilter(watched, event);
  }

  ~FirstPaintMark() override {
    if (fd_ >= 0) ::close(fd_);
  }

 private:
  FirstPaintMark(QObject* parent, int fd) : QObject(parent), fd_(fd) {}
  void Mark() {
    const char byte = 'P';
    (void)!::write(fd_, &byte, 1);
    ::close(fd_);
    fd_ = -1;
  }
  int fd_;
  bool queued_ = false;
};

}  // namespace platform
