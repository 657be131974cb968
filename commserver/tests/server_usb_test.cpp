// The server object over the USB link, against the simulator on its simulated bus. The
// server is linked in here (not loaded) so that the test can put the bus behind the link.
#include <gtest/gtest.h>

#include <chrono>
#include <clocale>
#include <cmath>
#include <cstring>
#include <thread>
#include <filesystem>
#include <functional>

#include "commserver/link/usb_backend.h"
#include "commserver/link/usb_comm.h"
#include "commserver/server/comm_errors.h"
#include "commserver/server/connection_string.h"
#include "commserver/server/control_tags.h"
#include "commserver/server/norvcomm.h"
#include "commserver/server/registration.h"
#include "fixtures.h"
#include "server_test_util.h"
#include "tools/sim/usb_frontend.h"

namespace {

using namespace servertest;
using norv::MakeTag;
using sim::Bytes;
namespace fs = std::filesystem;

LONG T(const char* tag) { return static_cast<LONG>(MakeTag(tag)); }

struct UsbServer : ::testing::Test {
  sim::InstrumentModel model{"Q47", "Q4700123"};
  sim::UsbFrontend device{model, "Q47 Sound Level Meter", "Q4700123"};
  sim::SimUsbBus bus;
  norv::Inorvcomm* comm = nullptr;
  NotifyWindow window;
  fixtures::TempDir dir;

  void SetUp() override {
    bus.Attach(&device);
    norv::SetUsbBackend(&bus);
    IClassFactory* factory = nullptr;
    ASSERT_EQ(norv::ServerGetClassObject(norv::CLSID_norvcomm, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
    ASSERT_EQ(factory->CreateInstance(nullptr, norv::IID_Inorvcomm, reinterpret_cast<void**>(&comm)), S_OK);
    factory->Release();
  }
  void TearDown() override {
    if (comm) comm->Release();
    norv::SetUsbBackend(nullptr);
  }
  HRESULT Connect(const std::string& text = "USB;0", LONG op = norv::kOpConnect) {
    Text t(text);
    return comm->SetOperationVal(op, t.v);
  }
  // Requests the host sent whose first byte is `code`.
  int CountRequests(uint8_t code) {
    int n = 0;
    for (auto& r : model.requests()) n += !r.empty() && r[0] == code;
    return n;
  }
  int CountControlReads(const char* tag) {
    int n = 0;
    uint32_t t = MakeTag(tag);
    for (auto& r : model.requests())
      if (r.size() >= 7 && r[0] == 0x9F && std::memcmp(&r[3], &t, 4) == 0) ++n;
    return n;
  }
};

TEST(ConnectionString, FieldsOfEveryKeyword) {
  norv::ConnectionSpec s;
  ASSERT_TRUE(norv::ParseConnectionString("USB;S12345MQ47;20", &s));
  EXPECT_TRUE(s.bySerial);
  EXPECT_EQ(s.usbSerial, "12345");
  EXPECT_EQ(s.usbDeviceType, 3);
  EXPECT_EQ(s.wait, 20);
  ASSERT_TRUE(norv::ParseConnectionString("USB;s777m40", &s));
  EXPECT_EQ(s.usbDeviceType, 1);
  ASSERT_TRUE(norv::ParseConnectionString("RS232;;115200", &s));
  EXPECT_EQ(s.comPort, 0);
  EXPECT_EQ(s.baudRate, 115200);
  ASSERT_TRUE(norv::ParseConnectionString("MODEM;2;9600;77;" + std::string(80, 'I') + ";0123456789012345678", &s));
  EXPECT_EQ(s.password, 77);
  EXPECT_EQ(s.modemInit.size(), 63u);  // the link's buffers hold no more
  EXPECT_EQ(s.phone, "012345678901234");
  ASSERT_TRUE(norv::ParseConnectionString("TAPI;1a2b;5", &s));
  EXPECT_EQ(s.tapiLine, 0x1a2b);
  ASSERT_TRUE(norv::ParseConnectionString("TAPIEX;3;9600;1;ATZ;555", &s));
  EXPECT_TRUE(s.tapiEx);
  EXPECT_EQ(s.tapiDevice, 3);
  ASSERT_TRUE(norv::ParseConnectionString("IPSBC;2130706433;5000;30;secret", &s));
  EXPECT_EQ(norv::DottedAddress(s.ip), "127.0.0.1");
  EXPECT_EQ(s.passwordText, "secret");
  ASSERT_TRUE(norv::ParseConnectionString("TCPIP;" + std::string(200, 'e') + ";SMSMODE1;4;6000;60;3232235777;9", &s));
  EXPECT_EQ(s.email.size(), 127u);
  EXPECT_EQ(s.smsMode, "SMSMODE");
  EXPECT_EQ(norv::DottedAddress(s.ip), "192.168.1.1");
  EXPECT_EQ(s.password, 9);
  EXPECT_FALSE(norv::ParseConnectionString("usb;1", &s));
  EXPECT_FALSE(norv::ParseConnectionString("", &s));
  // Fields keep their places; a leading ";" is dropped, a trailing one adds a field.
  EXPECT_EQ(norv::SplitConnectionFields(";A;;B;"), (std::vector<std::string>{"A", "", "B", ""}));
}

TEST_F(UsbServer, ConnectsByNumberSerialAndVariantAndRefusesBadStrings) {
  EXPECT_EQ(Connect("USB;0"), S_OK);
  Var info;
  EXPECT_EQ(comm->GetSystemInfo(0x20001, 0, &info.v), S_OK);
  EXPECT_EQ(info.Text(), "Q47");
  EXPECT_EQ(Connect("USB;SQ4700123MQ47"), S_OK);
  EXPECT_EQ(Connect("USB;SQ4700999MQ47"), E_FAIL);  // no such serial number
  EXPECT_EQ(Connect("USB"), E_FAIL);                 // no device field
  EXPECT_EQ(Connect("usb;0"), E_FAIL);
  EXPECT_EQ(comm->SetOperationVal(norv::kOpConnect, Var::I4(-1)), E_FAIL);  // device 999
  Var dev;
  EXPECT_EQ(comm->GetSystemInfo(0x20012, 0, &dev.v), S_OK);
  EXPECT_EQ(dev.v.lVal, 999);
  EXPECT_EQ(comm->SetOperationVal(norv::kOpConnect, Var::I4(0)), S_OK);
  // Waiting connect on a ready instrument: identity read at once.
  EXPECT_EQ(Connect("USB;0;5", norv::kOpConnectWait), S_OK);
  EXPECT_EQ(comm->SetOperationVal(norv::kOpDisconnect, Var::I4(0)), S_OK);
  EXPECT_EQ(comm->GetSystemInfo(0x20001, 0, &info.v), E_FAIL);
}

TEST_F(UsbServer, WithoutConnectionOnlyTheNamedCallsWork) {
  Var v;
  EXPECT_EQ(comm->GetSystemInfo(0x20011, 0, nullptr), S_OK);
  EXPECT_EQ(comm->GetSystemInfo(0x20001, 0, &v.v), E_FAIL);
  EXPECT_EQ(comm->GetLastErrorText(&v.v, -2), S_OK);
  EXPECT_EQ(v.Text(), "NORVComm Error = fffffffe; Not Connected to an ");
  EXPECT_EQ(comm->GetControl(T("LK01"), 0, &v.v), E_FAIL);
  EXPECT_EQ(comm->SetControl(T("LK01"), Var::I4(1), 0), E_FAIL);
  EXPECT_EQ(comm->SetOperation(5), E_FAIL);
  EXPECT_EQ(comm->BeginTransaction(), S_OK);
  EXPECT_EQ(comm->EndTransaction(), S_OK);
  EXPECT_EQ(comm->ReadControlTEDS(1, 2, &v.v), E_INVALIDARG);
  EXPECT_EQ(comm->GetFilenames(0, 0, &v.v), S_FALSE);
  // Code 0 stands for the last error, here the refused request.
  EXPECT_EQ(comm->GetSystemInfo(0x20001, 0, &v.v), E_FAIL);
  EXPECT_EQ(comm->GetLastErrorText(&v.v, 0), S_OK);
  EXPECT_EQ(v.Text(), "NORVComm Error = fffffffe; Not Connected to an ");
  LONG ack = 0;
  unsigned char b[4] = {};
  EXPECT_EQ(comm->RawWrite(b, 4, &ack), E_FAIL);
  EXPECT_EQ(ack, -32768);
  EXPECT_EQ(comm->RawRead(b, 4), E_FAIL);
  // Downloads: the file cannot be selected.
  Array idx{0}, sizes{10};
  BSTR name = Bstr((dir / "x.hvbin").string());
  BSTR folder = Bstr(dir.path().string());
  EXPECT_EQ(comm->DownloadBinaryData(name, &idx.v, &sizes.v, 0), norv::kCommSelectFile);
  EXPECT_EQ(comm->DownloadDataZModem(folder, &idx.v, &sizes.v, 0, 1), norv::kCommSelectFile);
  SysFreeString(name);
  SysFreeString(folder);
}

TEST_F(UsbServer, ErrorTextsAndTheLastError) {
  ASSERT_EQ(Connect(), S_OK);
  Var v;
  ASSERT_EQ(comm->GetSystemInfo(0x20001, 0, &v.v), S_OK);
  struct Case {
    uint32_t code;
    const char* text;
  } cases[] = {{0xFFFF0001, "NORVComm Error = ffff0001; CRC Error"},
               {0xFFFF0002, "NORVComm Error = ffff0002; Invalid Request"},
               {0xFFFF0003, "NORVComm Error = ffff0003; Data has been Modified"},
               {0xFFFF0010, "NORVComm Error = ffff0010; Q47 is Busy"},
               {0xFFFF0011, "NORVComm Error = ffff0011; Q47 was Rebooted"},
               {0x1234, "NORVComm Error = 1234; Unknown error occurred"}};
  for (auto& c : cases) {
    ASSERT_EQ(comm->GetLastErrorText(&v.v, static_cast<LONG>(c.code)), S_OK);
    EXPECT_EQ(v.Text(), c.text);
  }
  // Code 0 is the object's last error, even when asked from another thread.
  model.InjectFault(sim::Fault::kHugeLength, 2);  // the ROM-mode test, then the operation
  EXPECT_EQ(comm->SetOperation(7), E_FAIL);
  std::thread([&] { EXPECT_EQ(comm->GetLastErrorText(&v.v, 0), S_OK); }).join();
  EXPECT_EQ(v.Text(), "NORVComm Error = 7ffffff0; Unknown error occurred");
}

TEST_F(UsbServer, RawReadChecksTheLengthWordAndReadsTheUsbEndByte) {
  ASSERT_EQ(Connect(), S_OK);
  unsigned char buf[200];
  // A 64-byte body is followed by one more byte on USB.
  Bytes reply(4 + 64 + 1, 0xAB);
  uint32_t len = 64;
  std::memcpy(reply.data(), &len, 4);
  device.QueueIn(Bytes(reply.begin(), reply.begin() + 4));
  device.QueueIn(Bytes(reply.begin() + 4, reply.begin() + 68));
  device.QueueIn(Bytes{0});
  EXPECT_EQ(comm->RawRead(buf, sizeof buf), S_OK);
  EXPECT_EQ(device.pendingIn(), 0u);
  for (uint32_t bad : {0u, 102401u}) {
    Bytes word(4);
    std::memcpy(word.data(), &bad, 4);
    device.QueueIn(word);
    device.QueueIn(Bytes(8, 1));
    EXPECT_EQ(comm->RawRead(buf, sizeof buf), E_FAIL) << bad;
    EXPECT_EQ(device.pendingIn(), 8u) << "no body read for " << bad;
    comm->RawWrite(buf, 0, nullptr);  // purges what was left
  }
  // A body that arrives only in part is no reply, and none of it reaches the caller.
  uint32_t announced = 16;
  Bytes word(4);
  std::memcpy(word.data(), &announced, 4);
  device.QueueIn(word);
  device.QueueIn(Bytes(10, 0x77));
  std::memset(buf, 0, sizeof buf);
  EXPECT_EQ(comm->RawRead(buf, sizeof buf), E_FAIL);
  EXPECT_EQ(buf[0], 0);
  EXPECT_EQ(comm->RawRead(buf, 0), E_INVALIDARG);
}

// A reply as the device sends it: the length word, then the body in one transfer.
sim::Answer Raw(std::initializer_list<uint32_t> words) {
  sim::Answer a;
  Bytes all(4 * words.size());
  std::memcpy(all.data(), words.begin(), all.size());
  a.chunks.emplace_back(all.begin(), all.begin() + 4);
  if (all.size() > 4) a.chunks.emplace_back(all.begin() + 4, all.end());
  return a;
}

TEST_F(UsbServer, StatusOfShortAndLongReplies) {
  ASSERT_EQ(Connect(), S_OK);
  Var v;
  ASSERT_EQ(comm->GetSystemInfo(0x20001, 0, &v.v), S_OK);
  const sim::Answer notRom = Raw({4, 0});
  // A length word of 8: the body is read whole and its first word is the status.
  model.ScriptAnswers(0x01, {notRom, Raw({8, 0xFFFF0010, 0})});
  EXPECT_EQ(comm->SetOperation(5), norv::kCommStatus);
  ASSERT_EQ(comm->GetLastErrorText(&v.v, 0), S_OK);
  EXPECT_EQ(v.Text(), "NORVComm Error = ffff0010; Q47 is Busy");
  // A length word of 4: the 4 bytes are the status.
  model.ScriptAnswers(0x01, {notRom, Raw({4, 0xFFFF0002})});
  EXPECT_EQ(comm->SetOperation(5), norv::kCommStatus);
  model.ScriptAnswers(0x01, {notRom, Raw({8, 0, 0xFFFFFFFF})});
  EXPECT_EQ(comm->SetOperation(5), S_OK);
  EXPECT_EQ(device.pendingIn(), 0u);
}

TEST_F(UsbServer, BlockCheckFailuresEndTheTransfer) {
  sim::InstrumentModel vyx{"Vyx", "VX000777"};
  sim::UsbFrontend vyxDevice{vyx, "Vyx Sound Level Meter", "VX000777"};
  bus.Detach(&device);
  bus.Attach(&vyxDevice);
  vyx.SetFirmware(1, 4, 0);  // a firmware whose transfers carry a block check on every link
  ASSERT_EQ(Connect(), S_OK);
  Var v;
  ASSERT_EQ(comm->GetControl(T("LK01"), 0, &v.v), S_OK);
  ASSERT_EQ(comm->SetControl(T("FN02"), Var::I4(1), 0), S_OK);
  const Bytes file = vyx.files()[0].data;
  sim::Answer bad;
  Bytes len(4), body(file), crc(4, 0x5A);
  uint32_t n = static_cast<uint32_t>(file.size() + 4);
  std::memcpy(len.data(), &n, 4);
  body.resize(n, 0);
  bad.chunks = {len, body, crc};
  Array data(VT_UI1, n);
  vyx.ScriptAnswers(160, {bad, bad, bad});
  EXPECT_EQ(comm->GetData(0, 0, &data.v), E_FAIL);
  int repeats = 0;
  for (auto& r : vyx.requests()) repeats += r == Bytes{162, 0, 51};
  EXPECT_EQ(repeats, 3);
  // One bad check, then the block again: the transfer goes through.
  vyx.ScriptAnswers(160, {bad});
  ASSERT_EQ(comm->GetData(0, 0, &data.v), S_OK);
  EXPECT_TRUE(std::equal(file.begin(), file.end(), data.data()));
  bus.Detach(&vyxDevice);
}

TEST_F(UsbServer, OperationsAndTheirStatus) {
  ASSERT_EQ(Connect(), S_OK);
  EXPECT_EQ(comm->SetOperation(5), S_OK);
  model.InjectFault(sim::Fault::kGarbage, 2);
  EXPECT_NE(comm->SetOperation(5), S_OK);
  // The remote flag and a name operation travel in their exact forms.
  model.ClearRequests();
  VARIANT b = Var::I4(1);
  EXPECT_EQ(comm->SetOperationVal(0x30005, b), S_OK);
  Text name("A_VERY_LONG_FILE_NAME");
  EXPECT_EQ(comm->SetOperationVal(263, name.v), S_OK);
  auto reqs = model.requests();
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_EQ(reqs[0], (Bytes{0x83, 0, 0, 1}));
  ASSERT_EQ(reqs[1].size(), 5u + 1 + 15 + 1);  // cut to 15 characters
  EXPECT_EQ(reqs[1][5], 15);
  // Deleting a setup: selector from the first word, then the name as the instrument's 16-byte
  // name field holds it (15 characters and its zero), then three zero bytes.
  Array setup(VT_UI1, 4 + 17);
  setup.data()[0] = 1;
  std::memcpy(setup.data() + 4, "SIXTEEN_CHARS_AB", 17);
  model.ClearRequests();
  EXPECT_EQ(comm->SetOperationVal(265, setup.v), S_OK);
  reqs = model.requests();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0], (Bytes{0x01, 0, 1, 9, 1, 15, 'S', 'I', 'X', 'T', 'E', 'E', 'N', '_', 'C', 'H', 'A', 'R', 'S', '_', 'A',
                            0, 0, 0, 0}));
  // A ROM block whose length field is not 1024 is not sent.
  Array rom(VT_UI1, 1032);
  uint32_t bad = 1023;
  std::memcpy(rom.data(), &bad, 4);
  model.ClearRequests();
  EXPECT_EQ(comm->SetOperationVal(0x30003, rom.v), E_FAIL);
  EXPECT_TRUE(model.requests().empty());
  EXPECT_EQ(comm->SetOperationVal(12345, b), E_FAIL);
}

TEST_F(UsbServer, SystemInformation) {
  ASSERT_EQ(Connect(), S_OK);
  model.SetFirmware(2, 2, 99, "NM 9.9");
  Var v;
  EXPECT_EQ(comm->GetSystemInfo(0x20000, 1, &v.v), S_OK);
  EXPECT_FLOAT_EQ(v.v.fltVal, 2.299f);
  EXPECT_EQ(comm->GetSystemInfo(0x20000, 0, &v.v), S_OK);
  EXPECT_EQ(v.Text(), "2.299");
  EXPECT_EQ(comm->GetSystemInfo(0x20000, 2, &v.v), E_FAIL);
  EXPECT_EQ(comm->GetSystemInfo(0x20A01, 0, &v.v), S_OK);
  EXPECT_EQ(v.Text(), "NM 9.9");
  EXPECT_EQ(comm->GetSystemInfo(0x20002, 0, &v.v), S_OK);
  EXPECT_EQ(v.Text(), "Q4700123");
  EXPECT_EQ(comm->GetSystemInfo(0x2000F, 0, &v.v), S_OK);
  EXPECT_EQ(v.Text(), "Simulated instrument");
  EXPECT_EQ(comm->GetSystemInfo(T("CTS1"), 0, &v.v), S_OK);
  EXPECT_EQ(v.Text(), "CAL 94.0 dB");
  Var w;
  w.v.vt = VT_I4;
  EXPECT_EQ(comm->GetSystemInfo(0x20008, 0, &w.v), S_OK);
  EXPECT_EQ(w.v.lVal, 1);
  EXPECT_EQ(comm->GetSystemInfo(0x2000B, 0, &w.v), S_OK);
  EXPECT_EQ(w.v.lVal, 51200);
  EXPECT_EQ(comm->GetSystemInfo(0x20A04, 0, &w.v), S_OK);
  EXPECT_EQ(w.v.lVal, 0);
  EXPECT_EQ(comm->GetSystemInfo(0x20013, 0, &w.v), S_OK);
  // A system block array larger than the block gets the block only.
  Array sys(VT_UI1, 1000);
  std::memset(sys.data(), 0xEE, 1000);
  EXPECT_EQ(comm->GetSystemInfo(0x20016, 0, &sys.v), S_OK);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(sys.data()) + 4), "Q47");
  EXPECT_EQ(sys.data()[620], 0xEE);
  // Status words into an array; a word answer needs an array where one is due.
  Array status(VT_UI4, 4);
  model.SetStatusWords(0x80000, 0x80, 5);
  EXPECT_EQ(comm->GetSystemInfo(0x20007, 0, &status.v), S_OK);
  EXPECT_EQ(status.word(3), 5u);
  EXPECT_EQ(comm->GetSystemInfo(0x20004, 0, &w.v), E_FAIL);
  EXPECT_EQ(comm->GetSystemInfo(0x20A03, 0, &w.v), E_FAIL);  // network link only
  EXPECT_EQ(comm->GetSystemInfo(0x7777, 0, &w.v), E_FAIL);
  EXPECT_EQ(comm->GetSystemInfo(0x20001, 0, nullptr), E_FAIL);
  // File-name query.
  Array name(VT_UI1, 16);
  std::memcpy(name.data(), "RT60001.R00", 12);
  EXPECT_EQ(comm->GetSystemInfo(T("FN04"), 0, &name.v), S_OK);
  EXPECT_EQ(name.data()[0], 1);
}

TEST_F(UsbServer, FileNameQueryAnswersInTheWholeFirstWord) {
  ASSERT_EQ(Connect(), S_OK);
  // As the program asks: the name, a zero byte and four zero bytes; the answer is the
  // array's first 32-bit word.
  const struct {
    const char* name;
    uint32_t word;
  } cases[] = {{"AB", 0}, {"X", 0}, {"LONGNAME.R01", 0}, {"RT60001.R00", 1}};
  for (const auto& c : cases) {
    const size_t n = std::strlen(c.name);
    Array name(VT_UI1, n + 5);
    std::memcpy(name.data(), c.name, n);
    EXPECT_EQ(comm->GetSystemInfo(T("FN04"), 0, &name.v), S_OK) << c.name;
    uint32_t word;
    std::memcpy(&word, name.data(), 4);
    EXPECT_EQ(word, c.word) << c.name;
  }
}

TEST_F(UsbServer, ControlsThroughTheMirror) {
  // The keypad locked with Manual Store: a value the seeded preferences do not hold.
  model.SetControl(sim::Tag("LK01"), 0, {1, 0, 0, 0});
  ASSERT_EQ(Connect(), S_OK);
  Var v;
  v.v.vt = VT_I4;
  // The first mirrored read loads the three blocks, the next ones ask nothing.
  ASSERT_EQ(comm->GetControl(T("LK01"), 0, &v.v), S_OK);
  EXPECT_EQ(v.v.lVal, 1);
  EXPECT_EQ(CountControlReads("CO01") + CountControlReads("CO02") + CountControlReads("CO03"), 3);
  model.ClearRequests();
  EXPECT_EQ(comm->GetControl(T("RM01"), 0, &v.v), S_OK);
  EXPECT_EQ(v.v.lVal, 3);
  EXPECT_EQ(comm->GetControl(T("CT01"), 0, &v.v), S_OK);
  EXPECT_EQ(v.v.lVal, 42);
  EXPECT_TRUE(model.requests().empty());
  // A word into a VARIANT that held a text or an array: the old value is let go, never
  // half overwritten (freeing it afterwards would free a pointer made of the word).
  Text held("old");
  ASSERT_EQ(comm->GetControl(T("RM01"), 0, &held.v), S_OK);
  EXPECT_EQ(held.v.vt, VT_I4);
  EXPECT_EQ(held.v.lVal, 3);
  Array heldArray(VT_UI1, 4);
  ASSERT_EQ(comm->GetSystemInfo(0x20A04, 0, &heldArray.v), S_OK);
  EXPECT_EQ(heldArray.v.vt, VT_I4);

  // "RM18" from two settings words; "DS02" with index 9 at 4568 + 12.
  struct Case {
    uint32_t w504, w468;
    int32_t expected;
  } rm18[] = {{1, 1, 2}, {0, 1, 1}, {0, 0, 0}};
  for (auto& c : rm18) {
    Array block(VT_UI1, norv::kSettingsBlockSize);
    std::memcpy(block.data() + 504, &c.w504, 4);
    std::memcpy(block.data() + 468, &c.w468, 4);
    uint32_t ds = 77;
    std::memcpy(block.data() + 4580, &ds, 4);
    ASSERT_EQ(comm->SetControl(T("CO01"), block.v, 0), S_OK);
    model.ClearRequests();
    ASSERT_EQ(comm->GetControl(T("RM18"), 0, &v.v), S_OK);
    EXPECT_EQ(v.v.lVal, c.expected);
    EXPECT_EQ(CountControlReads("CO01"), 1) << "the write made the mirror stale";
    ASSERT_EQ(comm->GetControl(T("DS02"), 9, &v.v), S_OK);
    EXPECT_EQ(v.v.lVal, 77);
  }
  // "MK02" with index 15..24 is the enable of marker 1..10 (never the evening penalty); an
  // index past the last marker is asked of the instrument.
  {
    Array block(VT_UI1, norv::kSettingsBlockSize);
    for (uint32_t k = 0; k < 10; ++k) {
      const uint32_t enable = 100 + k;
      std::memcpy(block.data() + 3348 + 12 * k, &enable, 4);
    }
    const float penalty = 5.0f;
    std::memcpy(block.data() + 3528, &penalty, 4);
    ASSERT_EQ(comm->SetControl(T("CO01"), block.v, 0), S_OK);
    for (int g : {15, 19, 24}) {
      ASSERT_EQ(comm->GetControl(T("MK02"), g, &v.v), S_OK);
      EXPECT_EQ(v.v.lVal, 100 + g - 15) << g;
    }
    model.ClearRequests();
    EXPECT_EQ(comm->GetControl(T("MK02"), 25, &v.v), S_OK);
    EXPECT_EQ(CountControlReads("MK02"), 1);
  }
  // "FN02" does not make the mirror stale; "RM01" does.
  model.ClearRequests();
  ASSERT_EQ(comm->SetControl(T("FN02"), Var::I4(0), 0), S_OK);
  ASSERT_EQ(comm->GetControl(T("LK01"), 0, &v.v), S_OK);
  EXPECT_EQ(CountControlReads("CO01"), 0);
  ASSERT_EQ(comm->SetControl(T("RM01"), Var::I4(4), 0), S_OK);
  ASSERT_EQ(comm->GetControl(T("LK01"), 0, &v.v), S_OK);
  EXPECT_EQ(CountControlReads("CO01") + CountControlReads("CO02") + CountControlReads("CO03"), 3);
  // An index that lands outside the block is asked of the instrument.
  model.ClearRequests();
  EXPECT_EQ(comm->GetControl(T("DS02"), 100000, &v.v), S_OK);
  EXPECT_EQ(CountControlReads("DS02"), 1);
  // Mirror off: the instrument is asked.
  ASSERT_EQ(comm->SetControl(norv::kCtlMirrorMode, Var::I4(0), 0), S_OK);
  ASSERT_EQ(comm->GetControl(norv::kCtlMirrorMode, 0, &v.v), S_OK);
  EXPECT_EQ(v.v.lVal, 0);
  model.ClearRequests();
  ASSERT_EQ(comm->GetControl(T("LK01"), 0, &v.v), S_OK);
  EXPECT_EQ(CountControlReads("LK01"), 1);
}

// Marker enables written with "MK02" index 15 + i reach marker i on the instrument and read
// back through the mirror as written; the evening penalty beside them stays as it was.
TEST_F(UsbServer, MarkerEnablesWriteAndReadByMarker) {
  ASSERT_EQ(Connect(), S_OK);
  namespace S = norv::settings_block;
  const float penalty = norv::blocks::GetFloat(model.Block(1), S::EveningPenalty);
  for (int i = 0; i < 10; ++i) ASSERT_EQ(comm->SetControl(T("MK02"), Var::I4(200 + i), 15 + i), S_OK) << i;
  const auto block = model.Block(1);
  Var v;
  v.v.vt = VT_I4;
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(norv::blocks::GetInt(block, S::MarkerEnable, i), 200 + i) << i;
    ASSERT_EQ(comm->GetControl(T("MK02"), 15 + i, &v.v), S_OK);
    EXPECT_EQ(v.v.lVal, 200 + i) << i;
  }
  EXPECT_EQ(norv::blocks::GetFloat(model.Block(1), S::EveningPenalty), penalty);
}

TEST_F(UsbServer, AFailedMirrorReloadAsksTheInstrument) {
  ASSERT_EQ(Connect(), S_OK);
  Var v;
  v.v.vt = VT_I4;
  ASSERT_EQ(comm->GetControl(T("RM01"), 0, &v.v), S_OK);  // identity and mirror loaded
  ASSERT_EQ(comm->SetControl(T("RM01"), Var::I4(9), 0), S_OK);
  model.InjectFault(sim::Fault::kHugeLength, 2);  // the ROM-mode test and the "CO01" read
  EXPECT_EQ(comm->GetControl(T("RM01"), 0, &v.v), S_OK);
  EXPECT_EQ(v.v.lVal, 9) << "a zeroed block is no answer";
}

TEST_F(UsbServer, ControlWriteForms) {
  ASSERT_EQ(Connect(), S_OK);
  Var v;
  ASSERT_EQ(comm->GetControl(T("LK01"), 0, &v.v), S_OK);
  model.ClearRequests();
  // Three-phase controls go out three times with phases 1, 2, 3 whatever the index.
  ASSERT_EQ(comm->SetControl(T("FW01"), Var::I4(5), 9), S_OK);
  auto reqs = model.requests();
  ASSERT_EQ(reqs.size(), 3u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(reqs[i][1], i + 1);
  // A text is a length byte, the characters and a zero; over-long texts are cut to 255.
  model.ClearRequests();
  Text longText(std::string(300, 'x'));
  ASSERT_EQ(comm->SetControl(T("FN01"), longText.v, 0), S_OK);
  reqs = model.requests();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].size(), 255u + 13);
  EXPECT_EQ(reqs[0][11], 255);
  // Calibrator words use selector 3, "CT01" group 0 and selector 4.
  model.ClearRequests();
  ASSERT_EQ(comm->SetControl(T("CB01"), Var::I4(1), 2), S_OK);
  ASSERT_EQ(comm->SetControl(T("CT01"), Var::I4(1), 7), S_OK);
  reqs = model.requests();
  EXPECT_EQ((Bytes{reqs[0][1], reqs[0][2]}), (Bytes{2, 3}));
  EXPECT_EQ((Bytes{reqs[1][1], reqs[1][2]}), (Bytes{0, 4}));
  // Unknown tags and arrays that are too short are refused without a request.
  model.ClearRequests();
  EXPECT_EQ(comm->SetControl(T("ZZ99"), Var::I4(1), 0), E_FAIL);
  Array shortLn(VT_UI1, 8);
  EXPECT_EQ(comm->SetControl(T("LN02"), shortLn.v, 0), E_INVALIDARG);
  // A value of the wrong kind: a text's pointer is no word, a number no text.
  Text name("abc");
  EXPECT_EQ(comm->SetControl(T("RM01"), name.v, 0), E_INVALIDARG);
  EXPECT_EQ(comm->SetControl(T("FW01"), shortLn.v, 0), E_INVALIDARG);
  EXPECT_EQ(comm->SetControl(T("FN01"), Var::I4(7), 0), E_INVALIDARG);
  EXPECT_TRUE(model.requests().empty());
  // A text reply whose length byte is 0 is an empty text.
  ASSERT_EQ(comm->SetControl(norv::kCtlMirrorMode, Var::I4(0), 0), S_OK);
  model.SetControl(MakeTag("MK01"), 15, Bytes{0, 'a', 'b'});
  Var t;
  EXPECT_EQ(comm->GetControl(T("MK01"), 15, &t.v), S_OK);
  EXPECT_EQ(t.Text(), "");
  model.SetControl(MakeTag("MK01"), 15, Bytes{2, 'a', 'b', 'c'});
  EXPECT_EQ(comm->GetControl(T("MK01"), 15, &t.v), S_OK);
  EXPECT_EQ(t.Text(), "ab");
}

TEST_F(UsbServer, SystemBlockIsWrittenOnlyAfterItWasRead) {
  ASSERT_EQ(Connect(), S_OK);
  model.InjectFault(sim::Fault::kHugeLength, 4);  // the whole identity read fails
  model.ClearRequests();
  EXPECT_EQ(comm->SetControl(norv::kCtlSystemWord, Var::I4(5), 0), E_FAIL);
  for (auto& r : model.requests()) EXPECT_NE(r[0], 0x30) << "no ROM block without the identity";
  EXPECT_EQ(comm->SetControl(norv::kCtlSystemWord, Var::I4(5), 0), S_OK);
  Bytes sys = model.SystemBlock();
  EXPECT_EQ(std::string(reinterpret_cast<char*>(sys.data()) + 12), "Q4700123");
  EXPECT_EQ(sys[236], 5);
  // The rest of the ROM block is the start of the instrument's settings, read for the write.
  Bytes rom;
  for (auto& r : model.requests())
    if (r.size() == 1033 && r[0] == 0x30) rom = r;
  ASSERT_FALSE(rom.empty());
  const Bytes settings = model.Block(1);
  ASSERT_GE(settings.size(), 404u);
  ASSERT_NE(std::count(settings.begin(), settings.begin() + 404, 0), 404);
  EXPECT_TRUE(std::equal(settings.begin(), settings.begin() + 404, rom.begin() + 7 + 620));
  // Settings that cannot be read again are not written from what the mirror held.
  model.ClearRequests();
  model.InjectFault(sim::Fault::kHugeLength, 1);
  EXPECT_EQ(comm->SetControl(norv::kCtlSystemWord, Var::I4(6), 0), E_FAIL);
  for (auto& r : model.requests()) EXPECT_NE(r[0], 0x30) << "no ROM block without the settings";
  EXPECT_EQ(model.SystemBlock()[236], 5);
}

// A reply too short for what it stands for (a bare status, a cut block) is no identity: the
// firmware version stays unknown, and the system block is not written back from zeros.
TEST_F(UsbServer, ShortIdentityRepliesAreNotTaken) {
  ASSERT_EQ(Connect(), S_OK);
  Var v;
  model.ScriptAnswers(135, {Raw({8, 2, 2})});
  EXPECT_EQ(comm->GetSystemInfo(0x20000, 1, &v.v), E_FAIL);
  EXPECT_EQ(comm->GetSystemInfo(0x20000, 1, &v.v), S_OK) << "read again, whole";
  ASSERT_EQ(Connect(), S_OK);
  model.ScriptAnswers(179, {Raw({8, 0, 0})});
  model.ClearRequests();
  EXPECT_EQ(comm->SetControl(norv::kCtlSystemWord, Var::I4(5), 0), E_FAIL);
  for (auto& r : model.requests()) EXPECT_NE(r[0], 0x30) << "no ROM block from a cut reply";
  EXPECT_EQ(comm->GetSystemInfo(0x20002, 0, &v.v), S_OK);
  EXPECT_EQ(v.Text(), "Q4700123");
}

TEST_F(UsbServer, GetDataAndFileList) {
  ASSERT_EQ(Connect(), S_OK);
  Var v;
  ASSERT_EQ(comm->GetControl(T("LK01"), 0, &v.v), S_OK);  // identity
  Array list(VT_UI1, 8 + 3 * 28);
  ASSERT_EQ(comm->GetFilenames(0, 0, &list.v), S_OK);
  EXPECT_EQ(list.word(1), 3u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(list.data()) + 8 + 28), "RT60001.R00.r");
  // The selection is put back even when the data request fails.
  ASSERT_EQ(comm->SetControl(T("FN02"), Var::I4(2), 0), S_OK);
  Var notArray;
  EXPECT_EQ(comm->GetFilenames(0, 0, &notArray.v), E_FAIL);
  EXPECT_EQ(model.Control(MakeTag("FN02"), 0), (Bytes{2, 0, 0, 0}));
  // A selected file comes by block transfer into the caller's array.
  auto files = model.files();
  Array data(VT_UI1, static_cast<uint32_t>(files[1].data.size() + 4));
  ASSERT_EQ(comm->GetData(0, 0, &data.v), S_OK);
  EXPECT_TRUE(std::equal(files[1].data.begin(), files[1].data.end(), data.data()));
  // A data group into an array, a word group into the value word.
  model.SetDataGroup(6, 1, Bytes{9, 8, 7});
  Array grp(VT_UI1, 7);
  ASSERT_EQ(comm->GetData(6, 1, &grp.v), S_OK);
  EXPECT_EQ(grp.data()[4], 9);
  EXPECT_EQ(comm->GetData(40, 0, &grp.v), E_FAIL);
  // A failed selection read.
  model.InjectFault(sim::Fault::kHugeLength);
  EXPECT_EQ(comm->GetData(0, 0, &data.v), norv::kCommSelectFile);
}

TEST_F(UsbServer, RomModeInstrument) {
  model.SetRomMode(true);
  ASSERT_EQ(Connect(), S_OK);
  Var v;
  v.v.vt = VT_I4;
  EXPECT_EQ(comm->GetSystemInfo(0x20A04, 0, &v.v), S_OK);
  EXPECT_EQ(v.v.lVal, 1);
  // The boot loader acknowledges operations with a bare word; 33186 is not waited for.
  EXPECT_EQ(comm->SetOperation(5), S_OK);
  EXPECT_EQ(comm->SetOperation(33186), S_OK);
  EXPECT_EQ(device.pendingIn(), 0u);
  // No firmware in ROM mode: the version is unknown and data requests are refused.
  EXPECT_EQ(comm->GetSystemInfo(0x20000, 1, &v.v), E_FAIL);
  Array data(VT_UI1, 16);
  EXPECT_EQ(comm->GetData(0, 0, &data.v), norv::kCommIndexRange);
}

TEST_F(UsbServer, ConnectAndWaitForTheInstrument) {
  model.SetRomMode(true);
  // Still in ROM mode when the wait is over.
  EXPECT_EQ(Connect("USB;0;1", norv::kOpConnectWait), E_FAIL);
  Var v;
  EXPECT_EQ(comm->GetSystemInfo(0x20013, 0, &v.v), E_FAIL) << "the link was dropped";
  // Cancelled from the window.
  struct Refuse : WindowTarget {
    intptr_t send(uint32_t msg, uintptr_t, intptr_t) override { return msg == norv::kMsgQueryContinue ? 0 : 1; }
  } refuse;
  VARIANT h;
  VariantInit(&h);
  h.vt = VT_UI8;
  h.ullVal = reinterpret_cast<uintptr_t>(static_cast<WindowTarget*>(&refuse));
  ASSERT_EQ(comm->SetControl(norv::kCtlNotifyWindow, h, 0), S_OK);
  EXPECT_EQ(Connect("USB;0;300", norv::kOpConnectWait), E_FAIL);
  ASSERT_EQ(comm->SetControl(norv::kCtlNotifyWindow, window.Handle(), 0), S_OK);
  // The instrument leaves ROM mode and reports ready: the connect succeeds.
  std::thread leave([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    model.SetRomMode(false);
  });
  EXPECT_EQ(Connect("USB;0;20", norv::kOpConnectWait), S_OK);
  leave.join();
  EXPECT_EQ(comm->GetSystemInfo(0x20001, 0, &v.v), S_OK);
  EXPECT_EQ(v.Text(), "Q47");
  // Without a wait field nothing is waited for, even in ROM mode.
  model.SetRomMode(true);
  EXPECT_EQ(Connect("USB;0", norv::kOpConnectWait), S_OK);
}

TEST_F(UsbServer, TransferCancelledOnTheInstrument) {
  model.AddFile({"BIG0001.B00", fixtures::Pattern(150000, 5), 0});
  ASSERT_EQ(Connect(), S_OK);
  Var v;
  ASSERT_EQ(comm->GetControl(T("LK01"), 0, &v.v), S_OK);
  ASSERT_EQ(comm->SetControl(T("FN02"), Var::I4(4), 0), S_OK);
  ASSERT_EQ(comm->SetControl(norv::kCtlNotifyWindow, window.Handle(), 0), S_OK);
  // After the first block the instrument answers with the length word -996.
  window.onProgress = [&](intptr_t) { model.InjectFault(sim::Fault::kCancelled); };
  Array data(VT_UI1, 150004);
  EXPECT_EQ(comm->GetData(0, 0, &data.v), norv::kCommCancelled);
  window.onProgress = nullptr;
  model.InjectFault(sim::Fault::kNone);
  // A good block transfer of the same file in two blocks.
  Array again(VT_UI1, 150004);
  ASSERT_EQ(comm->GetData(0, 0, &again.v), S_OK);
  auto big = fixtures::Pattern(150000, 5);
  EXPECT_TRUE(std::equal(big.begin(), big.end(), again.data()));
}

TEST_F(UsbServer, DownloadsIntoAContainer) {
  ASSERT_EQ(Connect(), S_OK);
  Var v;
  ASSERT_EQ(comm->GetControl(T("LK01"), 0, &v.v), S_OK);
  ASSERT_EQ(comm->SetControl(norv::kCtlNotifyWindow, window.Handle(), 0), S_OK);
  auto files = model.files();
  Array idx{0, 1, 2};
  Array sizes{uint32_t(files[0].data.size()), uint32_t(files[1].data.size()), uint32_t(files[2].data.size())};
  const fs::path out = dir / "dl.hvbin";
  BSTR name = Bstr(out.string());
  ASSERT_EQ(comm->DownloadBinaryData(name, &idx.v, &sizes.v, 0), S_OK);
  Bytes c = fixtures::ReadFile(out);
  ASSERT_EQ(c.size(), 28 + files[0].data.size());
  EXPECT_EQ(fixtures::PeekU32(c, 0), 0x4856u);
  EXPECT_EQ(fixtures::PeekU32(c, 4), 0x42494Eu);
  EXPECT_EQ(fixtures::PeekU32(c, 12), 3u);
  EXPECT_EQ(fixtures::PeekU32(c, 16), files[0].data.size());
  EXPECT_EQ(fixtures::PeekU32(c, 20), 0u);
  auto progress = window.Progress();
  ASSERT_GE(progress.size(), 2u);
  EXPECT_EQ(progress.front().l, 0);
  EXPECT_EQ(progress.back().l, intptr_t(files[0].data.size() + 4));

  // A cancel from the window leaves the container as it was, and says so.
  window.cancelAfterProgress = int(window.Progress().size()) + 1;
  EXPECT_EQ(comm->DownloadBinaryData(name, &idx.v, &sizes.v, 1), norv::kCommTransfer);
  EXPECT_EQ(fixtures::ReadFile(out), c);
  window.cancelAfterProgress = -1;
  // A transfer cancelled on the instrument: nothing of it stays either.
  window.onProgress = [&](intptr_t bytes) {
    if (bytes == 0) model.InjectFault(sim::Fault::kCancelled);
  };
  EXPECT_EQ(comm->DownloadBinaryData(name, &idx.v, &sizes.v, 1), norv::kCommCancelled);
  window.onProgress = nullptr;
  EXPECT_EQ(fixtures::ReadFile(out), c);
  EXPECT_FALSE(fs::exists(out.string() + ".part"));

  const size_t before = window.Progress().size();
  ASSERT_EQ(comm->DownloadBinaryData(name, &idx.v, &sizes.v, 1), S_OK);
  // One 0, 0 before the first block, then the file index and the bytes so far.
  progress = window.Progress();
  ASSERT_GE(progress.size(), before + 2);
  EXPECT_EQ(progress[before].w, 0u);
  EXPECT_EQ(progress[before].l, 0);
  EXPECT_EQ(progress.back().w, 1u);
  ASSERT_EQ(comm->DownloadBinaryData(name, &idx.v, &sizes.v, 2), S_OK);
  Bytes all = fixtures::ReadFile(out);
  EXPECT_EQ(all, fixtures::Container({files[0].data, files[1].data, files[2].data}));
  EXPECT_EQ(comm->DownloadBinaryData(name, &idx.v, &sizes.v, 3), norv::kCommIndexRange);
  EXPECT_EQ(fixtures::ReadFile(out), all);
  // A size that does not match what the instrument sends is a failed transfer.
  Array wrong{uint32_t(files[0].data.size()), 5, 0};
  EXPECT_EQ(comm->DownloadBinaryData(name, &idx.v, &wrong.v, 1), norv::kCommTransfer);
  EXPECT_EQ(fixtures::ReadFile(out), all);
  SysFreeString(name);
}

TEST_F(UsbServer, DownloadArgumentsAreChecked) {
  ASSERT_EQ(Connect(), S_OK);
  BSTR name = Bstr((dir / "x.hvbin").string());
  Array idx{0, 1}, sizes{10, 20}, three{1, 2, 3};
  Var empty, word;
  word.v.vt = VT_I4;
  Array bytes(VT_UI1, 2);  // two elements of one byte: no room for two words
  EXPECT_EQ(comm->DownloadBinaryData(name, &empty.v, &sizes.v, 0), norv::kCommArgument);
  EXPECT_EQ(comm->DownloadBinaryData(name, &idx.v, nullptr, 0), norv::kCommArgument);
  EXPECT_EQ(comm->DownloadBinaryData(name, &word.v, &sizes.v, 0), norv::kCommNotArray);
  EXPECT_EQ(comm->DownloadBinaryData(name, &idx.v, &three.v, 0), norv::kCommBadArrays);
  EXPECT_EQ(comm->DownloadBinaryData(name, &bytes.v, &sizes.v, 0), norv::kCommBadArrays);
  EXPECT_EQ(comm->DownloadBinaryData(name, &idx.v, &sizes.v, -1), norv::kCommIndexRange);
  BSTR badPath = Bstr((dir / "missing" / "x.hvbin").string());
  EXPECT_EQ(comm->DownloadBinaryData(badPath, &idx.v, &sizes.v, 0), norv::kCommCreateFile);
  EXPECT_EQ(comm->DownloadBinaryData(badPath, &idx.v, &sizes.v, 1), norv::kCommOpenFile);
  // ZMODEM: the folder first, then the link kind.
  EXPECT_EQ(comm->DownloadDataZModem(badPath, &idx.v, &sizes.v, 0, 1), norv::kCommNoFolder);
  BSTR folder = Bstr(dir.path().string() + "\\");
  EXPECT_EQ(comm->DownloadDataZModem(folder, &idx.v, &sizes.v, 0, 1), norv::kCommArgument);
  SysFreeString(name);
  SysFreeString(badPath);
  SysFreeString(folder);
}

// A script names the methods in any case, whatever the session's language (under a Turkish
// locale the C library lowers "I" to a dotless i).
TEST_F(UsbServer, MethodNamesAreFoundInAnyCaseInEveryLocale) {
  const struct {
    const char16_t* name;
    DISPID id;
  } cases[] = {{u"GETSYSTEMINFO", 5},     {u"getsysteminfo", 5}, {u"BEGINTRANSACTION", 13},
               {u"getfilenames", 15},      {u"GetSystemInf", -1}};
  const std::string saved = std::setlocale(LC_ALL, nullptr);
  for (const char* locale : {"C", "tr_TR.UTF-8", "de_DE.UTF-8"}) {
    SCOPED_TRACE(locale);
    ASSERT_TRUE(std::setlocale(LC_ALL, locale)) << "not generated (tools/install-deps --test)";
    for (const auto& c : cases) {
      std::u16string text = c.name;
      char16_t* names[] = {text.data()};
      DISPID id = 0;
      EXPECT_EQ(comm->GetIDsOfNames(IID_IUnknown, names, 1, 0, &id), c.id > 0 ? S_OK : DISP_E_UNKNOWNNAME)
          << platform::ToUtf8(c.name);
      EXPECT_EQ(id, c.id) << platform::ToUtf8(c.name);
    }
  }
  std::setlocale(LC_ALL, saved.c_str());
}

TEST_F(UsbServer, LateBoundCallsReachTheMethods) {
  char16_t name[] = u"GetSystemInfo";
  char16_t* names[] = {name};
  DISPID id = 0;
  ASSERT_EQ(comm->GetIDsOfNames(IID_IUnknown, names, 1, 0, &id), S_OK);
  EXPECT_EQ(id, 5);
  ASSERT_EQ(Connect(), S_OK);
  // GetSystemInfo(0x20001, 0, &out): arguments last first, the out value by reference.
  Var out;
  VARIANT args[3];
  for (auto& a : args) VariantInit(&a);
  args[0].vt = VT_BYREF | VT_VARIANT;
  args[0].byref = &out.v;
  args[1] = Var::I4(0);
  args[2] = Var::I4(0x20001);
  DISPPARAMS p{args, nullptr, 3, 0};
  EXPECT_EQ(comm->Invoke(5, IID_IUnknown, 0, 1, &p, nullptr, nullptr, nullptr), S_OK);
  EXPECT_EQ(out.Text(), "Q47");
  DISPPARAMS two{args + 1, nullptr, 2, 0};
  EXPECT_EQ(comm->Invoke(5, IID_IUnknown, 0, 1, &two, nullptr, nullptr, nullptr), static_cast<HRESULT>(0x8002000E));
  args[2].vt = VT_DISPATCH;
  UINT bad = 99;
  EXPECT_EQ(comm->Invoke(5, IID_IUnknown, 0, 1, &p, nullptr, nullptr, &bad), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(bad, 2u);
  EXPECT_EQ(comm->Invoke(10, IID_IUnknown, 0, 1, &p, nullptr, nullptr, nullptr), E_INVALIDARG)
      << "unsupported for any arguments";
  EXPECT_EQ(comm->Invoke(16, IID_IUnknown, 0, 1, &p, nullptr, nullptr, nullptr), DISP_E_MEMBERNOTFOUND);
  EXPECT_EQ(comm->Invoke(13, IID_IUnknown, 0, 1, nullptr, nullptr, nullptr, nullptr), S_OK);
}

TEST_F(UsbServer, ModuleUnloadsOnlyWithoutObjects) {
  EXPECT_EQ(norv::ServerCanUnloadNow(), S_FALSE);
  comm->Release();
  comm = nullptr;
  EXPECT_EQ(norv::ServerCanUnloadNow(), S_OK);
  void* p = nullptr;
  GUID other{};
  EXPECT_EQ(norv::ServerGetClassObject(other, IID_IClassFactory, &p), CLASS_E_CLASSNOTAVAILABLE);
}

fixtures::Bytes DataFile(const std::string& text, float value, size_t padding = 0) {
  fixtures::InfoHeader h;
  h.modelText = "Q47";
  h.firmware = "1.2.0";
  h.serial = "1234";
  h.headerText = text;
  fixtures::ByteWriter w;
  w.f32(value);
  return fixtures::Join({fixtures::InfoHeaderBytes(h), fixtures::Block(6, 1, fixtures::Join({w.take(), fixtures::Bytes(padding)}))});
}

// The main road over USB, with a file of more than one 102,400-byte block.
TEST_F(UsbServer, DownloadedFilesTranslateIntoTheRecordsTheInstrumentHolds) {
  model.ClearFiles();
  const std::vector<std::pair<std::string, fixtures::Bytes>> stored = {
      {"SLM0001.B00", DataFile("Site A", 1.f)},
      {"SLM0002.B00", DataFile("Site B", 2.f, 150000)},  // two blocks on USB
  };
  for (auto& [name, data] : stored) model.AddFile({name, data, 1700000000});
  ASSERT_EQ(Connect(), S_OK);
  ASSERT_EQ(comm->SetControl(norv::kCtlNotifyWindow, window.Handle(), 0), S_OK);

  const fs::path out = dir / "download.hvbin";
  ListAndDownload(comm, {stored[0].first, stored[1].first}, out.string());
  ASSERT_FALSE(HasFailure());
  EXPECT_EQ(fixtures::ReadFile(out), fixtures::Container({stored[0].second, stored[1].second}));

  ExpectTranslatedIdentifiers(out.string(), {"Site A", "Site B"});
}

// The simulator's own stored files are instrument data files: downloaded, each translates
// into the record the instrument measured.
TEST_F(UsbServer, SimulatorFilesTranslateIntoTheirMeasurements) {
  ASSERT_EQ(Connect(), S_OK);
  const fs::path out = dir / "own.hvbin";
  ListAndDownload(comm, {"SLM0001.B00.s", "RT60001.R00.r", "FFT0001.F00.f"}, out.string());
  ASSERT_FALSE(HasFailure());
  const struct {
    int32_t type;
    const char16_t* title;
  } expected[] = {{CNorvRecord::kSoundLevel, u"Street level"}, {CNorvRecord::kRt60, u"Meeting room"},
                  {CNorvRecord::kFft, u"Pump tone"}};
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    norv::CNorvTranslatorApp app;
    ASSERT_TRUE(app.dataFile.Open(out));
    norv::ContainerIndex index;
    ASSERT_TRUE(index.Read(app.dataFile, 1));
    ASSERT_EQ(norv::TranslateStoredFile(app, index, k + 1), 1);
    const CNorvRecord& r = *app.record;
    EXPECT_EQ(r.recordType, expected[k].type);
    EXPECT_EQ(r.headerTexts[CNorvRecord::kTextDescription], expected[k].title);
    // The files carry the instrument's serial number without its model letters.
    EXPECT_EQ(r.headerTexts[CNorvRecord::kTextSerial], u"4700123");
    EXPECT_EQ(r.SerialNumber(), 4700123);
    if (k == 0) {
      EXPECT_NEAR(r.ResultF(19), 10.0 * std::log10(5.5e7), 1e-3);  // Leq: the seconds' mean energy
      EXPECT_EQ(app.timeHistory.itemCount, 60u);
    }
    if (k == 1) {
      EXPECT_EQ(r.Rt60().pointCount, 200);  // the fixtures' decays: 1 s at 5 ms
    }
    if (k == 2) {
      EXPECT_EQ(r.fft.GetHeader().lineCount, 400);
    }
  }
}


// Answers "go on" to the first `limit` cancel queries and "stop" after them, so that a wait that
// would go on for minutes ends; `onQuery` runs at each query.
struct Backstop : WindowTarget {
  int limit;
  int queries = 0;
  std::function<void(int)> onQuery;
  explicit Backstop(int n) : limit(n) {}
  intptr_t send(uint32_t msg, uintptr_t, intptr_t) override {
    if (msg != norv::kMsgQueryContinue) return 1;
    ++queries;
    if (onQuery) onQuery(queries);
    return queries > limit ? 0 : 1;
  }
  VARIANT Handle() {
    VARIANT x;
    VariantInit(&x);
    x.vt = VT_UI8;
    x.ullVal = reinterpret_cast<uintptr_t>(static_cast<WindowTarget*>(this));
    return x;
  }
};

// An instrument unplugged while the program waits on it ends the wait at once (the user would
// otherwise wait out the connect's minutes or the download's half hour, or press Cancel).
TEST_F(UsbServer, UnpluggedInstrumentEndsTheWaits) {
  // Connect and wait for a ready instrument: unplugged while it is still in ROM mode.
  model.SetRomMode(true);
  Backstop connectWindow(5);
  connectWindow.onQuery = [&](int n) {
    if (n == 1) device.Unplug();
  };
  ASSERT_EQ(comm->SetControl(norv::kCtlNotifyWindow, connectWindow.Handle(), 0), S_OK);
  EXPECT_EQ(Connect("USB;0;300", norv::kOpConnectWait), E_FAIL);
  EXPECT_LE(connectWindow.queries, connectWindow.limit) << "waited until cancelled";
  EXPECT_EQ(bus.openHandles(), 0);
  EXPECT_EQ(bus.openContexts(), 0);

  // A download: unplugged as soon as the start request is in.
  model.SetRomMode(false);
  bus.Detach(&device);
  sim::UsbFrontend again{model, "Q47 Sound Level Meter", "Q4700123"};
  bus.Attach(&again);
  Backstop downloadWindow(1000);
  ASSERT_EQ(comm->SetControl(norv::kCtlNotifyWindow, downloadWindow.Handle(), 0), S_OK);
  ASSERT_EQ(Connect(), S_OK);
  Var v;
  ASSERT_EQ(comm->GetControl(T("LK01"), 0, &v.v), S_OK);
  sim::Answer gone;
  gone.dropLine = true;
  model.ScriptAnswers(161, {gone});
  auto files = model.files();
  Array idx{0}, sizes{uint32_t(files[0].data.size())};
  const fs::path out = dir / "gone.hvbin";
  BSTR name = Bstr(out.string());
  EXPECT_NE(comm->DownloadBinaryData(name, &idx.v, &sizes.v, 0), S_OK);
  EXPECT_LE(downloadWindow.queries, downloadWindow.limit) << "waited until cancelled";
  SysFreeString(name);
  EXPECT_EQ(bus.openHandles(), 0);
  EXPECT_EQ(bus.claimedInterfaces(), 0);
  bus.Detach(&again);
}

// Why a USB connect failed reaches the caller's error text, in the link's words.
TEST_F(UsbServer, ConnectFailureSaysWhy) {
  struct Case {
    const char* what;
    std::function<void()> arrange;
    std::string expected;
  } cases[] = {
      {"busy", [&] { device.SetClaimBusy(true); }, "in use by another program"},
      {"access", [&] { device.SetAccessDenied(true); }, norv::CUsbComm::kUdevRuleName},
      {"unplugged", [&] { device.Unplug(); }, "No instrument was found on USB."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.arrange();
    EXPECT_EQ(Connect("USB;SQ4700123MQ47;0"), E_FAIL);
    Var text;
    ASSERT_EQ(comm->GetLastErrorText(&text.v, 0), S_OK);
    EXPECT_NE(text.Text().find(c.expected), std::string::npos) << text.Text();
    device.SetClaimBusy(false);
    device.SetAccessDenied(false);
  }
  EXPECT_EQ(bus.openHandles(), 0);
  EXPECT_EQ(bus.openContexts(), 0);
}

}  // namespace
