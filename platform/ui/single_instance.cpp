#include "platform/ui/single_instance.h"

#include <unistd.h>

#include <QDataStream>
#include <QDeadlineTimer>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStringList>

namespace platform {
namespace {

constexpr char kAck = 'K';

QString RuntimeFolder() {
  QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
  if (!runtime.isEmpty() && QDir(QString::fromLocal8Bit(runtime)).exists()) return QString::fromLocal8Bit(runtime);
  return QDir::tempPath();
}

}  // namespace

SingleInstance::SingleInstance(const QString& name, QObject* parent) : QObject(parent) {
  QString folder = RuntimeFolder();
  QString file = folder == QDir::tempPath() ? QString("%1-%2.socket").arg(name).arg(::getuid()) : name + ".socket";
  path_ = QDir(folder).filePath(file);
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
  QByteArray payload;
  {
    QDataStream out(&payload, QIODevice::WriteOnly);
    out << files;
  }
  socket.write(payload);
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
  // Only one start at a time decides who listens.
  QLockFile lock(path_ + ".lock");
  if (!lock.tryLock(timeoutMs)) return Outcome::NoAnswer;
  bool refused = false;
  Outcome handed = HandOver(files, timeoutMs, &refused);
  if (handed == Outcome::HandedOver) return handed;
  if (!refused) return Outcome::NoAnswer;
  // Nobody listens: a socket file left behind by a crash is taken over.
  QLocalServer::removeServer(path_);
  server_ = new QLocalServer(this);
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  if (!server_->listen(path_)) {
    delete server_;
    server_ = nullptr;
    return Outcome::Failed;
  }
  connect(server_, &QLocalServer::newConnection, this, &SingleInstance::OnConnection);
  return Outcome::First;
}

void SingleInstance::OnConnection() {
  while (QLocalSocket* socket = server_->nextPendingConnection()) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    auto read = [this, socket] {
      QDataStream in(socket);
      in.startTransaction();
      QStringList files;
      in >> files;
      if (!in.commitTransaction()) return;  // not all there yet
      socket->disconnect(this);             // one request per connection
      socket->putChar(kAck);
      socket->flush();
      // Opening the files runs the wait window's event loop, in which the finished sender's
      // socket is deleted: the activation runs after this socket's signal has returned.
      QMetaObject::invokeMethod(this, [this, files] { emit activationRequested(files); }, Qt::QueuedConnection);
    };
    connect(socket, &QLocalSocket::readyRead, this, read);
    if (socket->bytesAvailable() > 0) read();
  }
}

}  // namespace platform
