#include "platform/ui/single_instance.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QStringList>
#include <QTimer>
#include <memory>

#include "platform/ui/hand_over_message.h"

namespace platform {
namespace {

constexpr char kAck = 'K';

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
long PeerUid(qintptr descriptor) {
  struct ucred cred {};
  socklen_t size = sizeof cred;
  if (descriptor < 0 || ::getsockopt(static_cast<int>(descriptor), SOL_SOCKET, SO_PEERCRED, &cred, &size) != 0)
    return -1;
  return static_cast<long>(cred.uid);
}

bool PeerIsThisUser(const QLocalSocket& socket) { return PeerUid(socket.socketDescriptor()) == static_cast<long>(::getuid()); }

// Whatever sits at the socket's name and is not this user's socket is left over or planted:
// inside the private folder only this user could have put it there, so it is removed.
void RemoveForeignEntry(const QString& path) {
  const QByteArray p = QFile::encodeName(path);
  struct stat st {};
  if (::lstat(p.constData(), &st) != 0) return;
  if (!S_ISSOCK(st.st_mode) || st.st_uid != ::getuid()) ::unlink(p.constData());
}

}  // namespace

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

SingleInstance::~SingleInstance() {
  if (server_) server_->close();  // removes the socket file
}

SingleInstance::Outcome SingleInstance::HandOver(const QStringList& files, int timeoutMs, bool* refused) {
  *refused = false;
  QDeadlineTimer deadline(timeoutMs);
  QLocalSocket socket;
  socket.connectToServer(path_);
  if (!socket.waitForConnected(static_cast<int>(deadline.remainingTime()))) {
    *refused = socket.error() == QLocalSocket::ServerNotFoundError || socket.error() == QLocalSocket::ConnectionRefusedError;
    return Outcome::NoAnswer;
  }
  if (!PeerIsThisUser(socket)) {
    // Not ours: nothing is sent, and the name is taken over.
    socket.abort();
    *refused = true;
    return Outcome::NoAnswer;
  }
  socket.write(EncodeHandOver(files));
  while (!deadline.hasExpired()) {
    if (socket.bytesAvailable() > 0 || socket.waitForReadyRead(static_cast<int>(deadline.remainingTime()))) {
      char c = 0;
      if (socket.getChar(&c) && c == kAck) return Outcome::HandedOver;
    }
    if (socket.state() != QLocalSocket::ConnectedState) break;
  }
  return Outcome::NoAnswer;
}

SingleInstance::Outcome SingleInstance::Start(const QStringList& files, int timeoutMs) {
  if (path_.isEmpty()) return Outcome::Failed;
  // Only one start at a time decides who listens.
  RemoveForeignEntry(path_ + ".lock");
  QLockFile lock(path_ + ".lock");
  if (!lock.tryLock(timeoutMs)) return Outcome::NoAnswer;
  RemoveForeignEntry(path_);
  bool refused = false;
  Outcome handed = HandOver(files, timeoutMs, &refused);
  if (handed == Outcome::HandedOver) return handed;
  if (!refused) return Outcome::NoAnswer;
  if (!Listen()) {
    error_ = QString("Cannot listen at %1").arg(path_);
    return Outcome::Failed;
  }
  // The server closes its socket when an accept fails (the descriptor limit reached): the
  // instance then listens again, or every later start would become a second instance.
  watch_ = new QTimer(this);
  connect(watch_, &QTimer::timeout, this, &SingleInstance::ListenAgainIfClosed);
  watch_->start(1000);
  return Outcome::First;
}

bool SingleInstance::Listen() {
  // Nobody listens: a socket file left behind by a crash is taken over.
  QLocalServer::removeServer(path_);
  if (!server_) {
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    server_->setMaxPendingConnections(kMaxOpenConnections);
    connect(server_, &QLocalServer::newConnection, this, &SingleInstance::OnConnection);
  }
  return server_->listen(path_);
}

void SingleInstance::ListenAgainIfClosed() {
  if (!server_ || server_->isListening()) return;
  QLockFile lock(path_ + ".lock");
  if (!lock.tryLock(0)) return;  // a start is deciding right now; look again later
  QLocalSocket probe;
  probe.connectToServer(path_);
  if (probe.waitForConnected(200) && PeerIsThisUser(probe)) {
    // Another start became the instance meanwhile: it keeps the name.
    watch_->stop();
    return;
  }
  probe.abort();
  Listen();
}

void SingleInstance::OnConnection() {
  while (QLocalSocket* socket = server_->nextPendingConnection()) {
    if (!PeerIsThisUser(*socket)) {
      socket->abort();
      socket->deleteLater();
      continue;
    }
    Accept(socket);
  }
}

void SingleInstance::Accept(QLocalSocket* socket) {
  std::erase_if(open_, [](const QPointer<QLocalSocket>& s) { return s.isNull(); });
  while (static_cast<int>(open_.size()) >= kMaxOpenConnections) {
    QPointer<QLocalSocket> oldest = open_.front();
    open_.pop_front();
    if (oldest) {
      oldest->abort();
      oldest->deleteLater();
    }
  }
  open_.push_back(socket);
  auto finish = [this, socket] { std::erase(open_, QPointer<QLocalSocket>(socket)); };
  connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
  auto* timeout = new QTimer(socket);
  timeout->setSingleShot(true);
  connect(timeout, &QTimer::timeout, socket, [socket] {
    socket->abort();
    socket->deleteLater();
  });
  timeout->start(kMessageTimeoutMs);
  // What arrives is read with bounds, and a message past them ends the connection.
  auto arrived = std::make_shared<QByteArray>();
  auto read = [this, socket, arrived, timeout, finish] {
    arrived->append(socket->readAll());
    const HandOverMessage m = DecodeHandOver(*arrived);
    if (m.state == HandOverMessage::State::Incomplete) return;  // not all there yet
    timeout->stop();
    finish();
    if (m.state == HandOverMessage::State::Refused) {
      socket->abort();
      return;
    }
    socket->disconnect(this);  // one request per connection
    socket->putChar(kAck);
    socket->flush();
    // Opening the files runs the wait window's event loop, in which the finished sender's
    // socket is deleted: the activation runs after this socket's signal has returned.
    const QStringList files = m.files;
    QMetaObject::invokeMethod(this, [this, files] { emit activationRequested(files); }, Qt::QueuedConnection);
  };
  connect(socket, &QLocalSocket::readyRead, this, read);
  if (socket->bytesAvailable() > 0) read();
}

}  // namespace platform
