#include "platform/ui/single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QByteArray>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/ui/hand_over_message.h"

namespace platform {
namespace {

constexpr char kAck = 'K';
// Connections the kernel queues for the instance before it accepts them.
constexpr int kBacklog = 50;
// Connections taken from the queue in one go, so a flood of them cannot hold the event loop.
constexpr int kAcceptsPerWake = 64;

// One descriptor, closed with its owner.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
      Reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { Reset(); }
  int Get() const { return fd_; }
  bool Valid() const { return fd_ >= 0; }
  void Reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

// A directory (not a link to one) owned by this user that nobody else may enter.
bool IsPrivateFolder(const QString& folder) {
  struct stat st {};
  return ::lstat(QFile::encodeName(folder).constData(), &st) == 0 && S_ISDIR(st.st_mode) &&
         st.st_uid == ::getuid() && (st.st_mode & 077) == 0;
}

// Makes `folder` the user's private folder: created 0700 when missing, made 0700 when it is
// the user's own directory already. Fails when it is anything else (another user's, a link).
bool MakePrivateFolder(const QString& folder) {
  const QByteArray path = QFile::encodeName(folder);
  if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) return false;
  struct stat st {};
  if (::lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) return false;
  if ((st.st_mode & 077) != 0 && ::chmod(path.constData(), 0700) != 0) return false;
  return IsPrivateFolder(folder);
}

// The user id at the other end of a connected local socket, or -1.
long PeerUid(int descriptor) {
  struct ucred cred {};
  socklen_t size = sizeof cred;
  if (descriptor < 0 || ::getsockopt(descriptor, SOL_SOCKET, SO_PEERCRED, &cred, &size) != 0) return -1;
  return static_cast<long>(cred.uid);
}

bool PeerIsThisUser(int descriptor) { return PeerUid(descriptor) == static_cast<long>(::getuid()); }

// Whatever sits at the socket's name and is not this user's socket is left over or planted:
// inside the private folder only this user could have put it there, so it is removed.
void RemoveForeignEntry(const QString& path) {
  const QByteArray p = QFile::encodeName(path);
  struct stat st {};
  if (::lstat(p.constData(), &st) != 0) return;
  if (!S_ISSOCK(st.st_mode) || st.st_uid != ::getuid()) ::unlink(p.constData());
}

// The lock file beside the socket belongs to this user as a plain file; whatever else sits
// there (a link, another user's file) is removed, so nobody else can hold the starts up. A
// lock file of this user's is left alone: another start may be holding it right now.
void RemoveForeignLock(const QString& path) {
  const QByteArray p = QFile::encodeName(path);
  struct stat st {};
  if (::lstat(p.constData(), &st) != 0) return;
  if (!S_ISREG(st.st_mode) || st.st_uid != ::getuid()) ::unlink(p.constData());
}

// Orders starts: an advisory lock on the file beside the socket, which the kernel releases
// with the descriptor, so a start that ends or crashes never leaves it held. The file stays.
class StartLock {
 public:
  explicit StartLock(const QString& path) : path_(QFile::encodeName(path)) {}
  bool TryLock(int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    fd_ = UniqueFd(::open(path_.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd_.Valid()) return false;
    for (;;) {
      if (::flock(fd_.Get(), LOCK_EX | LOCK_NB) == 0) return true;
      if (errno != EWOULDBLOCK && errno != EINTR) return false;
      if (deadline.hasExpired()) return false;
      ::poll(nullptr, 0, static_cast<int>(std::min<qint64>(10, deadline.remainingTime())));
    }
  }

 private:
  QByteArray path_;
  UniqueFd fd_;
};

// The socket's address, or false when the name is too long for one.
bool AddressOf(const QString& path, sockaddr_un* address) {
  const QByteArray p = QFile::encodeName(path);
  *address = sockaddr_un{};
  address->sun_family = AF_UNIX;
  if (p.isEmpty() || static_cast<size_t>(p.size()) >= sizeof address->sun_path) return false;
  std::memcpy(address->sun_path, p.constData(), static_cast<size_t>(p.size()));
  return true;
}

// Waits until `events` are ready on the descriptor, or false once the deadline has passed.
bool WaitFor(int descriptor, short events, const QDeadlineTimer& deadline) {
  for (;;) {
    pollfd p{descriptor, events, 0};
    const qint64 left = deadline.remainingTime();
    const int r = ::poll(&p, 1, static_cast<int>(std::clamp<qint64>(left, 0, 1 << 30)));
    if (r > 0) return true;
    if (r == 0 || errno != EINTR) return false;
  }
}

// Connects to the socket at `path` before the deadline. An invalid descriptor when no
// connection was made, with *nobody set when nothing listens at the name.
UniqueFd ConnectTo(const QString& path, const QDeadlineTimer& deadline, bool* nobody) {
  *nobody = false;
  sockaddr_un address;
  if (!AddressOf(path, &address)) {
    *nobody = true;
    return {};
  }
  UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (!fd.Valid()) return {};
  for (;;) {
    if (::connect(fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return fd;
    switch (errno) {
      case EINTR:
        continue;
      case EISCONN:
        return fd;
      case ENOENT:
      case ECONNREFUSED:
        *nobody = true;
        return {};
      case EAGAIN: {
        // The instance's queue of connections is full: it may take ours in a moment.
        if (deadline.hasExpired()) return {};
        ::poll(nullptr, 0, static_cast<int>(std::min<qint64>(10, deadline.remainingTime())));
        continue;
      }
      case EINPROGRESS: {
        if (!WaitFor(fd.Get(), POLLOUT, deadline)) return {};
        int error = 0;
        socklen_t size = sizeof error;
        if (::getsockopt(fd.Get(), SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0) {
          *nobody = error == ENOENT || error == ECONNREFUSED;
          return {};
        }
        return fd;
      }
      default:
        return {};
    }
  }
}

bool SendAll(int descriptor, const QByteArray& bytes, const QDeadlineTimer& deadline) {
  qsizetype sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = ::send(descriptor, bytes.constData() + sent, static_cast<size_t>(bytes.size() - sent),
                             MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      sent += n;
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!WaitFor(descriptor, POLLOUT, deadline)) return false;
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

// The listening socket and the socket file it made.
struct SingleInstance::Listener {
  UniqueFd fd;
  QSocketNotifier* notifier = nullptr;  // the instance's child
  dev_t device = 0;
  ino_t inode = 0;
};

// A connection that has not delivered its message yet.
class SingleInstance::Connection : public QObject {
 public:
  Connection(UniqueFd descriptor, QObject* parent)
      : QObject(parent), fd(std::move(descriptor)), notifier(fd.Get(), QSocketNotifier::Read, this), timeout(this) {
    timeout.setSingleShot(true);
  }
  UniqueFd fd;  // declared first: closed after the notifier is gone
  QSocketNotifier notifier;
  QTimer timeout;
  QByteArray arrived;
};

QString SingleInstanceFolder(const QString& name, QString* error) {
  const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
  if (!runtime.isEmpty()) {
    const QString folder = QFile::decodeName(runtime);
    if (IsPrivateFolder(folder)) return folder;
  }
  const QString temporary = QDir(QDir::tempPath()).filePath(QString("%1-%2").arg(name).arg(::getuid()));
  if (MakePrivateFolder(temporary)) return temporary;
  // Another user holds the name in the shared temporary folder: the user's own cache folder
  // is private by its place.
  const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
  if (!cache.isEmpty() && QDir().mkpath(cache)) {
    const QString folder = QDir(cache).filePath(name);
    if (MakePrivateFolder(folder)) return folder;
  }
  *error = QString("No private folder for the instance's socket: %1 is not a folder of this user's").arg(temporary);
  return {};
}

SingleInstance::SingleInstance(const QString& name, QObject* parent) : QObject(parent) {
  const QString folder = SingleInstanceFolder(name, &error_);
  if (!folder.isEmpty()) path_ = QDir(folder).filePath(name + ".socket");
}

SingleInstance::~SingleInstance() { StopListening(); }

SingleInstance::Outcome SingleInstance::HandOver(const QStringList& files, int timeoutMs, bool* refused) {
  *refused = false;
  const QDeadlineTimer deadline(timeoutMs);
  bool nobody = false;
  const UniqueFd socket = ConnectTo(path_, deadline, &nobody);
  if (!socket.Valid()) {
    *refused = nobody;
    return Outcome::NoAnswer;
  }
  if (!PeerIsThisUser(socket.Get())) {
    // Not ours: nothing is sent, and the name is taken over.
    *refused = true;
    return Outcome::NoAnswer;
  }
  if (!SendAll(socket.Get(), EncodeHandOver(files), deadline)) return Outcome::NoAnswer;
  for (;;) {
    if (!WaitFor(socket.Get(), POLLIN, deadline)) return Outcome::NoAnswer;
    char c = 0;
    const ssize_t n = ::recv(socket.Get(), &c, 1, MSG_DONTWAIT);
    if (n == 1 && c == kAck) return Outcome::HandedOver;
    if (n == 0) return Outcome::NoAnswer;  // closed without taking the files
    if (n < 0 && errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) return Outcome::NoAnswer;
  }
}

SingleInstance::Outcome SingleInstance::Start(const QStringList& files, int timeoutMs) {
  if (path_.isEmpty()) return Outcome::Failed;
  // Only one start at a time decides who listens.
  RemoveForeignLock(path_ + ".lock");
  StartLock lock(path_ + ".lock");
  if (!lock.TryLock(timeoutMs)) return Outcome::NoAnswer;
  RemoveForeignEntry(path_);
  bool refused = false;
  Outcome handed = HandOver(files, timeoutMs, &refused);
  if (handed == Outcome::HandedOver) return handed;
  if (!refused) return Outcome::NoAnswer;
  if (!Listen()) {
    error_ = QString("Cannot listen at %1").arg(path_);
    return Outcome::Failed;
  }
  // The socket is closed when an accept fails (the descriptor limit reached): the instance
  // then listens again, or every later start would become a second instance.
  watch_ = new QTimer(this);
  connect(watch_, &QTimer::timeout, this, &SingleInstance::ListenAgainIfClosed);
  watch_->start(1000);
  return Outcome::First;
}

bool SingleInstance::Listen() {
  sockaddr_un address;
  if (!AddressOf(path_, &address)) return false;
  const QByteArray path = QFile::encodeName(path_);
  UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (!fd.Valid()) return false;
  // Nobody listens: a socket file left behind by a crash is taken over.
  ::unlink(path.constData());
  if (::bind(fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return false;
  // Only the user may connect; set before anyone can, as connections start with the listen.
  struct stat st {};
  if (::chmod(path.constData(), 0600) != 0 || ::lstat(path.constData(), &st) != 0 ||
      ::listen(fd.Get(), kBacklog) != 0) {
    ::unlink(path.constData());
    return false;
  }
  auto listener = std::make_unique<Listener>();
  listener->device = st.st_dev;
  listener->inode = st.st_ino;
  listener->notifier = new QSocketNotifier(fd.Get(), QSocketNotifier::Read, this);
  listener->fd = std::move(fd);
  connect(listener->notifier, &QSocketNotifier::activated, this, &SingleInstance::OnConnection);
  listener_ = std::move(listener);
  return true;
}

// Runs when the process has no descriptor left (the accept failed for want of one). The
// sanitizer's check of a virtual call's object needs a pipe of its own to read the object
// safely, finds none, and would report every object as invalid: that check is off here.
#if defined(__clang__)
__attribute__((no_sanitize("vptr")))
#endif
void SingleInstance::StopListening() {
  if (!listener_) return;
  // The notifier may be the one signalling right now: it goes once that has returned.
  listener_->notifier->setEnabled(false);
  listener_->notifier->deleteLater();
  // Only the socket file this listener made is removed: another start may hold the name now.
  const QByteArray path = QFile::encodeName(path_);
  struct stat st {};
  if (::lstat(path.constData(), &st) == 0 && st.st_dev == listener_->device && st.st_ino == listener_->inode)
    ::unlink(path.constData());
  listener_.reset();
}

void SingleInstance::ListenAgainIfClosed() {
  if (listener_) return;
  StartLock lock(path_ + ".lock");
  if (!lock.TryLock(0)) return;  // a start is deciding right now; look again later
  bool nobody = false;
  const UniqueFd probe = ConnectTo(path_, QDeadlineTimer(200), &nobody);
  if (probe.Valid() && PeerIsThisUser(probe.Get())) {
    // Another start became the instance meanwhile: it keeps the name.
    watch_->stop();
    return;
  }
  Listen();
}

void SingleInstance::OnConnection() {
  for (int i = 0; i < kAcceptsPerWake && listener_; ++i) {
    const int fd = ::accept4(listener_->fd.Get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) return;
      // No descriptor (or memory) for the waiting connection: it stays queued and would wake
      // the loop without end, so the socket is closed and the watch listens again.
      StopListening();
      return;
    }
    if (!PeerIsThisUser(fd)) {
      ::close(fd);
      continue;
    }
    Accept(fd);
  }
}

void SingleInstance::Accept(int descriptor) {
  UniqueFd fd(descriptor);
  while (static_cast<int>(open_.size()) >= kMaxOpenConnections) Drop(open_.front());
  auto* connection = new Connection(std::move(fd), this);
  open_.push_back(connection);
  connect(&connection->notifier, &QSocketNotifier::activated, this, [this, connection] { Read(connection); });
  connect(&connection->timeout, &QTimer::timeout, this, [this, connection] { Drop(connection); });
  connection->timeout.start(kMessageTimeoutMs);
  Read(connection);  // what came with the connection
}

// What arrives is read with bounds, and a message past them ends the connection.
void SingleInstance::Read(Connection* connection) {
  char buffer[16384];
  for (;;) {
    const ssize_t n = ::recv(connection->fd.Get(), buffer, sizeof buffer, MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;  // the rest comes later
    if (n <= 0) {
      Drop(connection);  // ended or failed before the message was whole
      return;
    }
    connection->arrived.append(buffer, n);
    const HandOverMessage m = DecodeHandOver(connection->arrived);
    if (m.state == HandOverMessage::State::Incomplete) continue;
    if (m.state == HandOverMessage::State::Complete) {
      // One request per connection. The acknowledgement is a single byte into an empty
      // socket, and the sender reads it even after this end has closed.
      (void)::send(connection->fd.Get(), &kAck, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
      // Opening the files runs the wait window's event loop: the activation runs after this
      // notifier's signal has returned.
      const QStringList files = m.files;
      QMetaObject::invokeMethod(this, [this, files] { emit activationRequested(files); }, Qt::QueuedConnection);
    }
    Drop(connection);
    return;
  }
}

void SingleInstance::Drop(Connection* connection) {
  std::erase(open_, connection);
  if (!connection->fd.Valid()) return;
  connection->timeout.stop();
  // Its notifier may be the one signalling right now: the connection goes once that returned.
  connection->notifier.setEnabled(false);
  connection->fd.Reset();
  connection->deleteLater();
}

}  // namespace platform
