// The single instance against other local users and against peers that never finish: the
// socket's folder is the user's own, a name another user planted receives nothing, silent
// connections are dropped, and the instance listens again after its server had to close.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/ui/hand_over_message.h"
#include "platform/ui/single_instance.h"
#include "platform/ui/ui_test_support.h"

using namespace platform;

namespace {

// Sets (or unsets) an environment variable for one scope.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
    if (const char* v = std::getenv(name)) old_ = v;
    if (value) ::setenv(name, value->c_str(), 1);
    else ::unsetenv(name);
  }
  ~ScopedEnv() {
    if (old_) ::setenv(name_, old_->c_str(), 1);
    else ::unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

bool PumpUntil(const std::function<bool()>& done, int ms = 15000) {
  QDeadlineTimer deadline(ms);
  while (!done()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

mode_t ModeOf(const QString& path) {
  struct stat st {};
  return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

int ConnectRaw(const QString& path) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const QByteArray p = QFile::encodeName(path);
  std::memcpy(addr.sun_path, p.constData(), std::min<size_t>(p.size(), sizeof addr.sun_path - 1));
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Hands `files` over from another thread while this one serves the instance.
SingleInstance::Outcome HandOverFromThread(const QString& name, const QStringList& files, bool* received) {
  SingleInstance::Outcome outcome = SingleInstance::Outcome::Failed;
  std::thread t([&] { outcome = SingleInstance(name).Start(files); });
  PumpUntil([&] { return *received; });
  t.join();
  return outcome;
}

struct SingleInstanceTest : ::testing::Test {
  void SetUp() override { uitest::TestApp(); }
  uitest::TempXdg xdg;
};

TEST_F(SingleInstanceTest, TheSocketLivesInAFolderOnlyTheUserCanEnter) {
  // Short paths: a local socket's name has at most 107 bytes.
  QTemporaryDir shared("/tmp/cv-XXXXXX");
  ASSERT_TRUE(QFile::setPermissions(shared.path(), QFileDevice::Permissions(0x7777)));
  ScopedEnv tmp("TMPDIR", shared.path().toStdString());
  const QString own = QDir(shared.path()).filePath(QString("cv-fold-%1").arg(::getuid()));

  struct Case {
    const char* what;
    std::optional<std::string> runtime;
    QString expectedFolder;
  } cases[] = {
      {"a private runtime folder is used", xdg.Path("runtime").toStdString(), xdg.Path("runtime")},
      {"no runtime folder: the user's folder in the temporary folder", std::nullopt, own},
      {"a runtime folder others may enter is not used", shared.path().toStdString(), own},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScopedEnv runtime("XDG_RUNTIME_DIR", c.runtime);
    SingleInstance instance("cv-fold");
    EXPECT_EQ(QFileInfo(instance.SocketPath()).path(), c.expectedFolder);
    EXPECT_EQ(ModeOf(c.expectedFolder) & 077, 0u);
  }

  // The user's own folder left open (a chmod by hand) is closed again before use.
  ASSERT_EQ(::chmod(QFile::encodeName(own).constData(), 0777), 0);
  ScopedEnv runtime("XDG_RUNTIME_DIR", std::nullopt);
  SingleInstance instance("cv-fold");
  ASSERT_EQ(instance.Start({}), SingleInstance::Outcome::First);
  EXPECT_EQ(ModeOf(own), 0700u);
}

TEST_F(SingleInstanceTest, SilentConnectionsAreDroppedAndFilesStillArrive) {
  SingleInstance first("cv-silent");
  ASSERT_EQ(first.Start({}), SingleInstance::Outcome::First);
  bool received = false;
  QStringList files;
  QObject::connect(&first, &SingleInstance::activationRequested, [&](const QStringList& f) {
    files = f;
    received = true;
  });

  // More silent peers than the instance keeps open at once.
  std::vector<int> silent;
  for (int i = 0; i < 3 * SingleInstance::kMaxOpenConnections; ++i) {
    const int fd = ConnectRaw(first.SocketPath());
    ASSERT_GE(fd, 0);
    silent.push_back(fd);
  }
  QCoreApplication::processEvents();
  EXPECT_EQ(HandOverFromThread("cv-silent", {"/data/a.norvdl"}, &received), SingleInstance::Outcome::HandedOver);
  EXPECT_EQ(files, QStringList{"/data/a.norvdl"});

  // Every silent peer is let go: its read sees the end of the connection.
  for (int fd : silent) ::fcntl(fd, F_SETFL, O_NONBLOCK);
  auto allClosed = [&] {
    for (int& fd : silent) {
      if (fd < 0) continue;
      char c;
      const ssize_t n = ::read(fd, &c, 1);
      if (n == 0 || (n < 0 && errno != EAGAIN)) {
        ::close(fd);
        fd = -1;
      }
    }
    return std::all_of(silent.begin(), silent.end(), [](int fd) { return fd < 0; });
  };
  EXPECT_TRUE(PumpUntil(allClosed, 60000));
  for (int fd : silent)
    if (fd >= 0) ::close(fd);
}

// Peers whose bytes are no whole message of ours: each connection is ended without an
// answer and nothing is opened; a real start afterwards is still served, and the socket file
// goes with the instance.
TEST_F(SingleInstanceTest, BrokenMessagesEndTheirConnectionAndOpenNothing) {
  auto instance = std::make_unique<SingleInstance>("cv-broken");
  ASSERT_EQ(instance->Start({}), SingleInstance::Outcome::First);
  const QString socketPath = instance->SocketPath();
  bool received = false;
  QStringList files;
  QObject::connect(instance.get(), &SingleInstance::activationRequested, [&](const QStringList& f) {
    files << f;
    received = true;
  });

  const QByteArray whole = EncodeHandOver({"/data/x.norvdl"});
  const QByteArray bigCount("\xFF\xFF\xFF\x00", 4);
  const QByteArray bigName("\x00\x00\x00\x01\x7F\xFF\xFF\xFE", 8);
  const QByteArray oddName("\x00\x00\x00\x01\x00\x00\x00\x03", 8);
  struct Case {
    const char* what;
    QByteArray bytes;
    bool senderEnds;  // the sender shuts its writing side after the bytes
  } cases[] = {
      {"a message cut off by its sender", whole.left(whole.size() - 3), true},
      {"a file count past the bounds", bigCount, false},
      {"a name longer than any path", bigName, false},
      {"a name of an odd byte count", oddName, false},
      {"bytes past the message's end", whole + "x", false},
      {"a message past the size bound", QByteArray(kHandOverMaxBytes + 16, '\0'), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int fd = ConnectRaw(socketPath);
    ASSERT_GE(fd, 0);
    ::fcntl(fd, F_SETFL, O_NONBLOCK);
    qsizetype sent = 0;
    QByteArray answer;
    bool ended = false;
    // Sends while the instance reads (the biggest case does not fit the socket's buffer), then
    // waits for the end of the connection.
    PumpUntil([&] {
      if (sent < c.bytes.size()) {
        const ssize_t n = ::send(fd, c.bytes.constData() + sent, static_cast<size_t>(c.bytes.size() - sent), MSG_NOSIGNAL);
        if (n > 0) sent += n;
        else if (errno != EAGAIN) sent = c.bytes.size();  // the instance ended it early
        if (sent == c.bytes.size() && c.senderEnds) ::shutdown(fd, SHUT_WR);
      }
      char buffer[64];
      const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
      if (n > 0) answer.append(buffer, n);
      if (n == 0 || (n < 0 && errno != EAGAIN)) ended = true;
      return ended;
    }, 10000);
    ::close(fd);
    EXPECT_TRUE(ended);
    EXPECT_TRUE(answer.isEmpty()) << answer.toStdString();
  }
  QCoreApplication::processEvents();
  EXPECT_TRUE(files.isEmpty()) << files.join(' ').toStdString();

  EXPECT_EQ(HandOverFromThread("cv-broken", {"/data/c.norvdl"}, &received), SingleInstance::Outcome::HandedOver);
  EXPECT_EQ(files, QStringList{"/data/c.norvdl"});
  instance.reset();
  EXPECT_FALSE(QFile::exists(socketPath));
}

// Two starts at once are ordered by the lock file beside the socket: while one holds it the
// other neither hands over nor takes the name; a link planted at the lock's name is removed,
// not followed.
TEST_F(SingleInstanceTest, AStartWaitsWhileAnotherHoldsTheLock) {
  const QString socketPath = SingleInstance("cv-order").SocketPath();
  const QByteArray lockPath = QFile::encodeName(socketPath + ".lock");
  const int held = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  {
    SingleInstance waiting("cv-order");
    EXPECT_EQ(waiting.Start({}, 300), SingleInstance::Outcome::NoAnswer);
    EXPECT_FALSE(QFile::exists(socketPath));
  }
  ::close(held);

  const QString target = xdg.Path("elsewhere");
  ASSERT_EQ(::unlink(lockPath.constData()), 0);
  ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), lockPath.constData()), 0);
  SingleInstance first("cv-order");
  EXPECT_EQ(first.Start({}, 300), SingleInstance::Outcome::First);
  EXPECT_FALSE(QFile::exists(target));
  EXPECT_FALSE(QFileInfo(QFile::decodeName(lockPath)).isSymLink());
}

TEST_F(SingleInstanceTest, ListensAgainAfterItsServerHadToClose) {
  SingleInstance first("cv-limit");
  ASSERT_EQ(first.Start({}), SingleInstance::Outcome::First);
  bool received = false;
  QObject::connect(&first, &SingleInstance::activationRequested, [&] { received = true; });

  // No descriptor left for the accept: the server fails it and closes its socket.
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  const int probe = ::dup(0);
  ASSERT_GE(probe, 0);
  ::close(probe);
  const int client = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(client, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const QByteArray path = QFile::encodeName(first.SocketPath());
  std::memcpy(addr.sun_path, path.constData(), path.size());
  rlimit tight = saved;
  tight.rlim_cur = static_cast<rlim_t>(client + 1);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
  ASSERT_EQ(::connect(client, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  const bool closed = PumpUntil([&] { return !QFile::exists(first.SocketPath()); }, 5000);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
  ::close(client);
  if (!closed) GTEST_SKIP() << "the accept did not fail at the descriptor limit here";

  // The instance takes its name again, and a later start hands its files over.
  ASSERT_TRUE(PumpUntil([&] { return QFile::exists(first.SocketPath()); }));
  EXPECT_EQ(HandOverFromThread("cv-limit", {"/data/b.norvdl"}, &received), SingleInstance::Outcome::HandedOver);
}

// Another local user squats the instance's names in a shared sticky temporary folder. Needs
// root, to be the other user in a child process.
TEST_F(SingleInstanceTest, AnotherUsersSquatReceivesNothingAndBlocksNothing) {
  if (::geteuid() != 0) GTEST_SKIP() << "switching to a second user needs root";
  // The other user must reach the folder, so it is not inside the test's private home.
  QTemporaryDir shared("/tmp/cv-XXXXXX");
  ASSERT_TRUE(shared.isValid());
  ASSERT_TRUE(QFile::setPermissions(shared.path(), QFileDevice::Permissions(0x7777)));
  ASSERT_EQ(::chmod(QFile::encodeName(shared.path()).constData(), 01777), 0);
  ScopedEnv tmp("TMPDIR", shared.path().toStdString());
  ScopedEnv runtime("XDG_RUNTIME_DIR", std::nullopt);
  // A short path: a local socket's name has at most 107 bytes.
  QTemporaryDir cacheHome("/tmp/cv-XXXXXX");
  ScopedEnv cache("XDG_CACHE_HOME", cacheHome.path().toStdString());
  const QString name = "cv-squat";
  const QString squatFolder = QDir(shared.path()).filePath(QString("%1-%2").arg(name).arg(::getuid()));
  const QString squatSocket = QDir(squatFolder).filePath(name + ".socket");

  // The squatter: as user "nobody", makes the folder the program would use, listens at the
  // socket's name, and reports how many bytes anyone sent it.
  int ready[2], report[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(report), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
    ::umask(0);
    if (::mkdir(QFile::encodeName(squatFolder).constData(), 0777) != 0) ::_exit(4);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const QByteArray p = QFile::encodeName(squatSocket);
    std::memcpy(addr.sun_path, p.constData(), p.size());
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 8) != 0) ::_exit(5);
    const QByteArray lock = QFile::encodeName(squatSocket + ".lock");
    ::close(::open(lock.constData(), O_CREAT | O_WRONLY, 0666));
    char ok = 'R';
    (void)!::write(ready[1], &ok, 1);
    long total = 0;
    ::fcntl(fd, F_SETFL, O_NONBLOCK);
    for (int i = 0; i < 300; ++i) {  // three seconds
      const int peer = ::accept(fd, nullptr, nullptr);
      if (peer >= 0) {
        char buf[4096];
        ::usleep(100000);
        const ssize_t n = ::recv(peer, buf, sizeof buf, MSG_DONTWAIT);
        if (n > 0) total += n;
        ::close(peer);
      }
      ::usleep(10000);
    }
    (void)!::write(report[1], &total, sizeof total);
    ::_exit(0);
  }
  char c = 0;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);

  SingleInstance instance(name);
  EXPECT_NE(QFileInfo(instance.SocketPath()).path(), squatFolder);
  EXPECT_EQ(instance.Start({"/home/user/secret/site-a.norvdl"}), SingleInstance::Outcome::First) << instance.ErrorText().toStdString();

  long total = -1;
  EXPECT_EQ(::read(report[0], &total, sizeof total), static_cast<ssize_t>(sizeof total));
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "squatter status " << status;
  EXPECT_EQ(total, 0) << "the squatter received the hand-over";
  for (int fd : {ready[0], ready[1], report[0], report[1]}) ::close(fd);
}

}  // namespace
