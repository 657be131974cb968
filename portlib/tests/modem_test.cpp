// Dialling through the serial module against a scripted AT modem on the far end of a
// pseudo-terminal: OK, CONNECT, BUSY, NO CARRIER and silence, in words or as numbers (ATV0),
// with or without the command echoed (ATE1).
#include <atomic>
#include <clocale>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "pty_peer.h"

namespace {

// Answers each command line ("...\r") by the first script entry whose key begins it. Like a
// Hayes modem it echoes the command while echo is on and answers in digits after V0; "E" and
// "V" in a command change that (a bare letter means 0), the answer to that command already in
// the new form.
class ScriptedModem {
 public:
  explicit ScriptedModem(PtyPeer& line, bool echo = false) : line_(line), echo_(echo), thread_([this] { Run(); }) {}
  ~ScriptedModem() {
    stop_ = true;
    thread_.join();
  }
  std::vector<std::string> Commands() {
    std::lock_guard<std::mutex> g(lock_);
    return commands_;
  }

 private:
  void Run() {
    static const std::vector<std::pair<std::string, std::string>> kScript = {
        {"ATDT123", "\r\nCONNECT 9600\r\n"}, {"ATDT555", "\r\nBUSY\r\n"}, {"ATDT777", "\r\nNO CARRIER\r\n"},
        {"ATDT999", ""},  // never answers
        {"ATDT666", "\r\nNO DIALTONE\r\n"},   {"ATDT888", "\r\nNO ANSWER\r\n"},
        {"ATDT4711", "\r\nCONNECT 9600/ARQ\r\n"},
        {"ATBAD", "\r\nERROR\r\n"},          {"AT", "\r\nOK\r\n"},
    };
    // The result codes of the classic Hayes table.
    static const std::map<std::string, std::string> kDigits = {
        {"OK", "0"},   {"CONNECT", "1"},     {"NO CARRIER", "3"}, {"ERROR", "4"},
        {"NO DIALTONE", "6"}, {"BUSY", "7"}, {"NO ANSWER", "8"},  {"CONNECT 9600", "12"},
    };
    while (!stop_) {
      std::string cmd = line_.ReceiveLine(50);
      if (cmd.empty()) continue;
      {
        std::lock_guard<std::mutex> g(lock_);
        commands_.push_back(cmd);
      }
      if (echo_) line_.Send(cmd + "\r");
      if (cmd.rfind("ATD", 0) != 0) TakeSettings(cmd);
      for (const auto& [key, reply] : kScript)
        if (cmd.rfind(key, 0) == 0) {
          if (reply.empty()) break;
          if (verbal_) {
            line_.Send(reply);
          } else {
            std::string words = reply.substr(2, reply.size() - 4);
            auto code = kDigits.find(words);
            line_.Send((code != kDigits.end() ? code->second : words) + "\r");
          }
          break;
        }
    }
  }
  void TakeSettings(const std::string& cmd) {
    for (size_t i = 2; i < cmd.size(); ++i) {
      char c = cmd[i];
      bool on = i + 1 < cmd.size() && cmd[i + 1] == '1';
      if (c == '&') ++i;  // &C1, &D2: not echo or verbal
      else if (c == 'E') echo_ = on;
      else if (c == 'V') verbal_ = on;
    }
  }
  PtyPeer& line_;
  bool echo_;
  bool verbal_ = true;
  std::atomic<bool> stop_{false};
  std::mutex lock_;
  std::vector<std::string> commands_;
  std::thread thread_;
};

std::vector<int> g_actions;
std::mutex g_actionsLock;
int g_cancelAfter = -1;  // answer 0 to the n-th progress report

int Progress(int, int action, int, void*) {
  std::lock_guard<std::mutex> g(g_actionsLock);
  g_actions.push_back(action);
  if (action == QL_ACTION_CONNECT_INFO && g_cancelAfter >= 0 && g_cancelAfter-- == 0) return 0;
  return 1;
}

bool Saw(int action) {
  std::lock_guard<std::mutex> g(g_actionsLock);
  return std::find(g_actions.begin(), g_actions.end(), action) != g_actions.end();
}

class Modem : public testing::Test {
 protected:
  void SetUp() override {
    PortlibConfig::Get().Ini("[COM2]\nDevice=" + peer_.Device() + "\n[TAPI0]\nDevice=" + peer_.Device() +
                             "\nInit=ATZ\n[TAPI1]\nDevice=/nonexistent/modem\n");
    ASSERT_EQ(ComInit(1), 1);
    std::lock_guard<std::mutex> g(g_actionsLock);
    g_actions.clear();
    g_cancelAfter = -1;
  }
  void TearDown() override { ComReset(1); }
  PtyPeer peer_;
  ScriptedModem modem_{peer_};
};

TEST_F(Modem, InitDialAndConnect) {
  EXPECT_EQ(RSH_ModemInit(1, "ATE0V1M1L1Q0&C1&D2&S1S0=0"), 1);
  EXPECT_EQ(RS_Dial(1, "ATDT123"), 1);
  char result[80] = {};
  EXPECT_EQ(RS_Connect(1, 2000, 1, result, Progress), 1);
  EXPECT_STREQ(result, "CONNECT 9600");
  EXPECT_EQ(RS_ConnectState(1), QL_CONNECT_IDLE);
  EXPECT_EQ(RS_Carrier(1), 1);
  EXPECT_TRUE(ComModemState(1) & QL_MS_DCD);
  EXPECT_TRUE(Saw(QL_ACTION_CONNECTING));
  EXPECT_TRUE(Saw(QL_ACTION_CONNECTED));
  auto cmds = modem_.Commands();
  ASSERT_EQ(cmds.size(), 2u);
  EXPECT_EQ(cmds[0], "ATE0V1M1L1Q0&C1&D2&S1S0=0");
  EXPECT_EQ(cmds[1], "ATDT123");

  EXPECT_EQ(RS_HangUp(1), 1);
  EXPECT_EQ(RS_Carrier(1), 0);
}

TEST_F(Modem, FailedCallsReportTheModemsAnswer) {
  struct Case {
    const char* dial;
    int timeoutMs;
    const char* answer;
  } cases[] = {
      {"ATDT555", 2000, "BUSY"},
      {"ATDT777", 2000, "NO CARRIER"},
      {"ATDT999", 300, "TIMEOUT"},
  };
  for (const auto& c : cases) {
    char result[80] = {};
    EXPECT_EQ(RS_ConnectEx(1, c.timeoutMs, 1, result, Progress, "", c.dial, 1), 0) << c.dial;
    EXPECT_STREQ(result, c.answer);  // the modem's own answer, or TIMEOUT when it gave none
    EXPECT_EQ(RS_Carrier(1), 0);
    EXPECT_EQ(RS_ConnectState(1), QL_CONNECT_IDLE);
  }
  EXPECT_TRUE(Saw(QL_ACTION_CONNECT_FAILED));
  EXPECT_EQ(RSH_ModemInit(1, "ATBAD"), 0);  // ERROR is not OK
}

// A modem answers in words or, after ATV0 (the "ATEV" that the link sends on COM3 and up), in
// digits, echoing the commands or not: each answer must be read as the modem meant it, with a
// digit at the end of an echoed number never taken for one, and a failed call named in words.
TEST_F(Modem, AnswersInWordsOrDigitsEchoedOrNot) {
  struct Case {
    const char* dial;
    int expected;
    const char* result;
  } cases[] = {
      {"123", 1, "CONNECT 9600"}, {"4711", 1, "CONNECT 9600/ARQ"}, {"555", 0, "BUSY"},
      {"777", 0, "NO CARRIER"},   {"666", 0, "NO DIALTONE"},       {"888", 0, "NO ANSWER"},
  };
  struct Mode {
    const char* init;
    bool echo;
  } modes[] = {{"ATE0V1", false}, {"ATEV", false}, {"ATE1V1", true}, {"ATE1V0", true}};
  for (const Mode& mode : modes) {
    PtyPeer peer;
    ScriptedModem modem(peer, mode.echo);
    PortlibConfig::Get().Ini("[COM3]\nDevice=" + peer.Device() + "\n");
    ASSERT_EQ(ComInit(2), 1);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(mode.init) + " ATDT" + c.dial);
      char result[80] = {};
      EXPECT_EQ(RS_ConnectEx(2, 2000, 1, result, Progress, mode.init, c.dial, 1), c.expected);
      EXPECT_STREQ(result, c.result);
      EXPECT_EQ(RS_Carrier(2), c.expected);
    }
    EXPECT_EQ(RSH_ModemInit(2, "ATBAD"), 0);  // ERROR, "4" in digits, is not OK
    EXPECT_EQ(ComReset(2), 1);
  }
}

TEST_F(Modem, ConnectExSendsInitThenDialsTheNumber) {
  char result[80] = {};
  EXPECT_EQ(RS_ConnectEx(1, 2000, 1, result, Progress, "ATEV", "123", 1), 1);
  EXPECT_STREQ(result, "CONNECT 9600");
  auto cmds = modem_.Commands();
  ASSERT_EQ(cmds.size(), 2u);
  EXPECT_EQ(cmds[0], "ATEV");
  EXPECT_EQ(cmds[1], "ATDT123");
  EXPECT_TRUE(Saw(QL_ACTION_MODEM_INIT));
  EXPECT_TRUE(Saw(QL_ACTION_DIALING));
}

TEST_F(Modem, ProgressAnsweringZeroCancelsTheWait) {
  g_cancelAfter = 0;
  char result[80] = {};
  // -1, not the time-out's 0: the modem never answers, and only the cancel ends the wait.
  EXPECT_EQ(RS_ConnectEx(1, 600000, 1, result, Progress, "", "ATDT999", 1), -1);
}

TEST_F(Modem, UserBreakEndsTheWait) {
  RS_EnableUserBreak();
  std::thread breaker([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    RS_UserBreakPressed();
  });
  char result[80] = {};
  // -1, not the time-out's 0: the modem never answers, and only the break ends the wait.
  EXPECT_EQ(RS_ConnectEx(1, 600000, 1, result, nullptr, "", "ATDT999", 1), -1);
  breaker.join();
  EXPECT_NE(RS_UserBreak(), 0);
  RS_EnableUserBreak();  // clears it
  EXPECT_EQ(RS_UserBreak(), 0);
}

TEST_F(Modem, TapiModemIsOpenedByItsIndexWhenDialling) {
  ComReset(1);  // the TAPI modem is the same line: one reader only
  ComConfigRecord tapi{};
  tapi.flags = QL_CFG_SET_TYPE;
  tapi.transportType = QL_TYPE_TAPI;
  EXPECT_EQ(ComGetSetConfigEx(QL_PORT_TAPI, &tapi, 1), 1);
  ASSERT_EQ(ComInit(QL_PORT_TAPI), 1);
  EXPECT_EQ(ComValid(QL_PORT_TAPI), 1);  // set up, but on no device yet
  char result[80] = {};
  EXPECT_EQ(RS_ConnectEx(QL_PORT_TAPI, 2000, 1, result, Progress, "TAPI:5", "123", 1), 0);
  EXPECT_STREQ(result, "NO DEVICE");
  EXPECT_EQ(RS_ConnectEx(QL_PORT_TAPI, 2000, 1, result, Progress, "TAPI:1", "123", 1), 0);
  EXPECT_EQ(RS_ConnectEx(QL_PORT_TAPI, 2000, 1, result, Progress, "TAPI:0", "123", 1), 1);
  EXPECT_STREQ(result, "CONNECT 9600");
  auto cmds = modem_.Commands();
  ASSERT_GE(cmds.size(), 2u);
  EXPECT_EQ(cmds[cmds.size() - 2], "ATZ");  // the modem's own init string
  EXPECT_EQ(cmds.back(), "ATDT123");
  EXPECT_EQ(RS_Carrier(QL_PORT_TAPI), 1);
  EXPECT_EQ(ComReset(QL_PORT_TAPI), 1);
}

// A hand-written QUENLINK.INI in other letters, a modem named in small letters and a text
// waited for in any case are found whatever the session's language: under a Turkish locale the
// C library keeps "I" apart from "i".
TEST_F(Modem, NamesAndTextsInAnyCaseInEveryLocale) {
  ComReset(1);  // the TAPI modem is the same line: one reader only
  PortlibConfig::Get().Ini("[tapi0]\nDEVICE=" + peer_.Device() + "\nINIT=ATZ\n");
  const std::string saved = std::setlocale(LC_ALL, nullptr);
  for (const char* locale : {"C", "tr_TR.UTF-8", "de_DE.UTF-8"}) {
    SCOPED_TRACE(locale);
    ASSERT_TRUE(std::setlocale(LC_ALL, locale)) << "not generated (tools/install-deps --test)";
    ComConfigRecord tapi{};
    tapi.flags = QL_CFG_SET_TYPE;
    tapi.transportType = QL_TYPE_TAPI;
    ASSERT_EQ(ComGetSetConfigEx(QL_PORT_TAPI, &tapi, 1), 1);
    ASSERT_EQ(ComInit(QL_PORT_TAPI), 1);
    char result[80] = {};
    EXPECT_EQ(RS_ConnectEx(QL_PORT_TAPI, 2000, 1, result, Progress, "tapi:0", "123", 1), 1);
    EXPECT_STREQ(result, "CONNECT 9600");
    const auto cmds = modem_.Commands();
    ASSERT_GE(cmds.size(), 2u);
    EXPECT_EQ(cmds[cmds.size() - 2], "ATZ");  // the modem's own init string

    ASSERT_TRUE(peer_.Send("\r\nNO DIALTONE\r\n"));
    char seen[80] = {};
    EXPECT_EQ(RS_WaitString(QL_PORT_TAPI, "No Dialtone", seen, sizeof seen, 2000, 1, 0), 1);
    EXPECT_NE(QL_StrStri(seen, "dialtone"), nullptr) << seen;
    EXPECT_EQ(ComReset(QL_PORT_TAPI), 1);
  }
  std::setlocale(LC_ALL, saved.c_str());
}

}  // namespace
