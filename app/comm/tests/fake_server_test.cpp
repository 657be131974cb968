// What the simulator cannot provoke: servers that cannot be created, and answers no instrument
// of the simulator gives (odd levels, oversized stream counts), through a fake server object.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>

#include "comm/comm_texts.h"
#include "comm_test_support.h"
#include "records/instrument/runeset.h"

namespace {

using namespace commtest;
using namespace comm;

// A server that answers from tables and notes what it was asked.
struct FakeComm final : norv::Inorvcomm {
  // A key missing from this table, or from `controls`, makes the matching call return E_FAIL, so a
  // test plays an unreadable value by leaving its entry out.
  std::map<std::pair<LONG, LONG>, float> levels;  // GetData (group, channel) -> VT_R4
  std::map<LONG, uint32_t> info;                  // GetSystemInfo id -> word
  std::map<LONG, std::vector<uint8_t>> infoArrays;
  std::map<LONG, std::u16string> infoTexts;
  std::map<LONG, int32_t> controls;
  // SetOperation and SetOperationVal both append here in call order, so a test can check exactly
  // which operations arrived. `operationResult` changes the answer of SetOperation alone.
  std::vector<LONG> ops;
  std::vector<std::vector<uint8_t>> textsSet;  // SetControl texts as the server got them
  HRESULT operationResult = S_OK;
  // The count is kept but nothing is deleted at zero, because the object is a plain member of the
  // fixture and must not be freed through its interface.
  ULONG refs = 1;

  HRESULT QueryInterface(const IID&, void** p) override { return *p = nullptr, E_NOINTERFACE; }
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override { return --refs; }
  HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(const IID&, char16_t**, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID, const IID&, LCID, uint16_t, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return E_NOTIMPL;
  }
  // Keeps the low byte of each UTF-16 unit, so the stored bytes match the text only if the facade
  // has already converted it to the instrument's one-byte characters. Values other than texts are
  // accepted and not noted.
  HRESULT SetControl(LONG, VARIANT v, LONG) override {
    if (v.vt == VT_BSTR && v.bstrVal) {
      std::vector<uint8_t> b;
      for (uint32_t i = 0; i < SysStringLen(v.bstrVal); ++i) b.push_back(static_cast<uint8_t>(v.bstrVal[i]));
      textsSet.push_back(b);
    }
    return S_OK;
  }
  // Fills `lVal` without touching `vt`, so the variant keeps the type its caller gave it.
  HRESULT GetControl(LONG id, LONG, VARIANT* v) override {
    auto it = controls.find(id);
    if (it == controls.end()) return E_FAIL;
    v->lVal = it->second;
    return S_OK;
  }
  HRESULT SetOperation(LONG op) override {
    ops.push_back(op);
    return operationResult;
  }
  HRESULT SetOperationVal(LONG op, VARIANT) override {
    ops.push_back(op);
    return S_OK;
  }
  // The tables are tried in a fixed order: texts, then arrays, then single words. A text hides an
  // array or word with the same id. An array is used only if the caller passed an array variant;
  // otherwise the id is looked up among the words, and an id found nowhere fails.
  HRESULT GetSystemInfo(LONG id, LONG, VARIANT* v) override {
    if (auto it = infoTexts.find(id); it != infoTexts.end()) {
      // Whatever the variant held is released before the text replaces it; the new string then
      // belongs to the caller.
      VariantClear(v);
      v->vt = VT_BSTR;
      v->bstrVal = SysAllocString(it->second);
      return S_OK;
    }
    if (auto it = infoArrays.find(id); it != infoArrays.end() && (v->vt & VT_ARRAY)) {
      // Copies the smaller of the table's bytes and the caller's array, so neither is overrun. A
      // shorter table leaves the end of the caller's array as it was.
      std::memcpy(v->parray->pvData, it->second.data(),
                  std::min<size_t>(it->second.size(), size_t(v->parray->cbElements) * v->parray->rgsabound[0].cElements));
      return S_OK;
    }
    auto it = info.find(id);
    if (it == info.end()) return E_FAIL;
    v->ulVal = it->second;
    return S_OK;
  }
  HRESULT GetData(LONG g, LONG ch, VARIANT* v) override {
    // A request for an array succeeds without writing anything, so the caller's buffer keeps its
    // contents.
    if (v->vt & VT_ARRAY) return S_OK;
    auto it = levels.find({g, ch});
    if (it == levels.end()) return E_FAIL;
    v->vt = VT_R4;
    v->fltVal = it->second;
    return S_OK;
  }
  HRESULT RawWrite(unsigned char*, LONG, LONG*) override { return E_FAIL; }
  HRESULT RawRead(unsigned char*, LONG) override { return E_FAIL; }
  HRESULT GetLastErrorText(VARIANT*, LONG) override { return E_FAIL; }
  HRESULT ReadControlTEDS(unsigned char, unsigned char, VARIANT*) override { return E_INVALIDARG; }
  std::vector<std::string> downloads;  // "binary" or "zmodem", with the output name
  // Notes which transfer was chosen and succeeds at once; no file is written and both variants are
  // ignored, which is why a test may pass null for them.
  HRESULT DownloadBinaryData(BSTR f, VARIANT*, VARIANT*, INT) override {
    downloads.push_back("binary " + platform::ToUtf8(std::u16string(f, SysStringLen(f))));
    return S_OK;
  }
  HRESULT DownloadDataZModem(BSTR f, VARIANT*, VARIANT*, INT, ULONG) override {
    downloads.push_back("zmodem " + platform::ToUtf8(std::u16string(f, SysStringLen(f))));
    return S_OK;
  }
  HRESULT BeginTransaction() override { return S_OK; }
  HRESULT EndTransaction() override { return S_OK; }
  HRESULT GetFilenames(LONG, LONG, VARIANT*) override { return E_FAIL; }
};

// Gives each test a facade wired to the fake server. The link is marked as connected by hand
// instead of through Connect, so `fake.ops` starts empty and holds just what the test itself
// causes.
struct FakeServer : ::testing::Test {
  FakeComm fake;
  RecordingFrame frame;
  WaitWindow wait;
  platform::ScriptedDialogServices dialogs;
  platform::DialogServicesInstall install{&dialogs};
  std::unique_ptr<CNorvCommMngr> facade;
  void SetUp() override {
    TheConfig();
    // The facade gets a pointer to the fixture's own member, so `fake` has to outlive it; TearDown
    // destroys the facade first.
    facade = std::make_unique<CNorvCommMngr>(&frame, [this](void** p) {
      *p = static_cast<norv::Inorvcomm*>(&fake);
      return S_OK;
    });
    facade->m_bConnected = TRUE;
    facade->SetConnectionType(CONNECT_USB);
  }
  void TearDown() override {
    facade->m_bConnected = FALSE;
    facade.reset();
  }
};

// The three reasons a server object is not had: a message each, and afterwards every request
// fails without reaching anything.
TEST(ServerCreation, FailuresAreShownAndEveryRequestFails) {
  struct Row {
    HRESULT hr;
    int stringId;
    const char* text;
  } rows[] = {
      {E_NOINTERFACE, IDS_COMM_NO_INTERFACE, "The Instrument Control class does not implement the requested interface"},
      {CLASS_E_NOAGGREGATION, IDS_COMM_NO_AGGREGATION, "Instrument control class cannot be created as part of an aggregate"},
      {REGDB_E_CLASSNOTREG, 0,
       "libNorvServer.so was not found!\nPlease disconnnect any attached instruments and reinstall.\n"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.text);
    platform::ScriptedDialogServices dialogs;
    platform::DialogServicesInstall install{&dialogs};
    RecordingFrame frame;
    CNorvCommMngr facade(&frame, [&](void**) { return r.hr; });
    // Any wait the facade makes through this hook returns at once, so the failing Connect costs no
    // real time.
    facade.sleep = [](int) {};
    // These checks come before any request: constructing the facade is enough to try the server,
    // keep its result and show the message. Later requests replace that result with E_FAIL.
    EXPECT_EQ(facade.LastResult(), r.hr);
    EXPECT_EQ(facade.Interface(), nullptr);
    ASSERT_EQ(dialogs.Asked().size(), 1u);
    EXPECT_EQ(dialogs.Asked()[0].text, QString::fromUtf8(r.text));
    EXPECT_EQ(dialogs.Asked()[0].stringId, r.stringId);
    EXPECT_EQ(facade.Connect(u"RS232;1;115200"), 0);
    EXPECT_EQ(facade.LastResult(), E_FAIL);
    EXPECT_FALSE(facade.Request(REQ_GET_SYSTEM_INFO, kInfoLinkType, 0, nullptr));
    EXPECT_EQ(facade.LastResult(), E_FAIL);
  }
}

// Levels of nothing read as 0 on every channel, never as -inf or NaN.
TEST_F(FakeServer, LevelsOfNoPowerReadAsZero) {
  // Two channels hold exactly 0, whose logarithm is -inf, and two hold a negative power, whose
  // logarithm is NaN. Channel 169 is the ordinary case: 100 comes out as 20, which is
  // 10·log10(100).
  fake.levels = {{{1, 3}, 0.f}, {{1, 4}, -2.f}, {{1, 2}, 0.f}, {{1, 5}, -1.f}, {{1, 169}, 100.f}};
  facade->m_fFirmwareVersion = 2.2f;
  g_strInstrumentModel = u"Q47";
  float v = -1;
  for (auto get : {&CNorvCommMngr::GetLevelChannel3, &CNorvCommMngr::GetLevelChannel4,
                   &CNorvCommMngr::GetLevelChannel2, &CNorvCommMngr::GetLevelChannel5}) {
    // Reset for each getter, so one that reports success without writing a value is caught instead
    // of passing on the 0 left by the one before.
    v = -1;
    EXPECT_TRUE(((*facade).*get)(&v));
    EXPECT_EQ(v, 0.f);
  }
  EXPECT_TRUE(facade->GetCurrentLevel(&v));
  EXPECT_NEAR(v, 20.f, 1e-5);
  // The model name is a global, so it is cleared here to keep it from reaching the tests that run
  // afterwards.
  g_strInstrumentModel.clear();
}

// The stream's valid byte count comes from the instrument: more than the block holds is a
// failed read, an odd count loses its half sample.
TEST_F(FakeServer, AudioBlockCountIsBounded) {
  // The rows sit on the edges of this size: 102400 fills the block and is accepted, 102401 is
  // refused. 1001 becomes 1000 because a sample takes two bytes. 0xFFFFFFFF would be -1 as a
  // signed number and so below the limit, which makes it a check that the count is not compared
  // that way.
  std::vector<BYTE> block(102400);
  struct Row {
    uint32_t count;
    int result;
  } rows[] = {{4096, 4096}, {1001, 1000}, {102400, 102400}, {102401, -1}, {0xFFFFFFFFu, -1}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.count);
    // The fake answers array reads with success and no data, so this count alone decides the
    // result.
    fake.info[0x20014] = r.count;
    EXPECT_EQ(facade->ReadAudioStreamBlock(block.data()), r.result);
  }
}

// Waking stops retrying at the user's Cancel, and makes no request once cancelled.
TEST_F(FakeServer, WakeStopsAtCancel) {
  // The operation never succeeds, so the retries cannot end by the instrument waking.
  fake.operationResult = E_FAIL;
  facade->SetWaitWindow(&wait);
  wait.onPoll = [&] {
    // Cancels once the first attempt has been noted, which is why exactly one 262 is expected
    // below.
    if (fake.ops.size() == 1) wait.cancel = true;
  };
  EXPECT_FALSE(facade->WakeInstrument());
  EXPECT_EQ(fake.ops, std::vector<LONG>{262});
  EXPECT_TRUE(facade->Cancelled());
  // The wait window still says cancelled, so with the list emptied a single request from the
  // second call would show.
  fake.ops.clear();
  EXPECT_FALSE(facade->WakeInstrument());
  EXPECT_TRUE(fake.ops.empty());
  facade->SetWaitWindow(static_cast<platform::WaitWindow*>(nullptr));
}

// A text goes to the instrument in its own characters; the caller's value stays as it was, so
// a second use sends the same.
TEST_F(FakeServer, TextsAreConvertedOnACopy) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BSTR;
  // The second character lies outside ASCII, so it shows whether the text was converted; it is the
  // byte at index 1 that is compared at the end.
  v.bstrVal = SysAllocString(u"Müller");
  EXPECT_TRUE(facade->Request(REQ_SET_CONTROL, Tag("FN01"), 0, &v));
  // Sends the same variant again: had the first request converted it in place, this one would
  // convert it twice and the two byte strings would differ.
  EXPECT_TRUE(facade->Request(REQ_SET_CONTROL, Tag("FN01"), 0, &v));
  EXPECT_EQ(CString(v.bstrVal, SysStringLen(v.bstrVal)), u"Müller");
  VariantClear(&v);
  ASSERT_EQ(fake.textsSet.size(), 2u);
  EXPECT_EQ(fake.textsSet[0], fake.textsSet[1]);
  EXPECT_EQ(fake.textsSet[0][1], CharToInstrument(u'ü'));
}

// A file transfer uses ZMODEM only where the program allows it and the link is neither USB nor
// the network link.
TEST_F(FakeServer, DownloadKindByLinkAndOption) {
  struct Row {
    bool zmodemAllowed;
    enumConnectMode link;
    const char* kind;
  } rows[] = {{true, CONNECT_RS232, "zmodem"}, {true, CONNECT_MODEM, "zmodem"}, {true, CONNECT_USB, "binary"},
              {true, CONNECT_IPSBC, "binary"},  {false, CONNECT_RS232, "binary"}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.link);
    frame.zmodem = r.zmodemAllowed;
    facade->SetConnectionType(r.link);
    fake.downloads.clear();
    EXPECT_TRUE(facade->DownloadFiles(u"/tmp/out", nullptr, nullptr, 0, 0));
    ASSERT_EQ(fake.downloads.size(), 1u);
    EXPECT_EQ(fake.downloads[0], std::string(r.kind) + " /tmp/out");
    // The started mark stays set after the transfer has returned, while the downloading state has
    // ended.
    EXPECT_TRUE(facade->TransferStarted());
    EXPECT_FALSE(facade->Downloading());
  }
}

// The status page's texts of a preamplifier with sensors.
TEST_F(FakeServer, StatusTextsOfASensorPreamp) {
  // With heater control 1, both bits 9 and 10 (3 << 9 = 0x600) read as High and bit 9 alone
  // (0x200) as Low. Type 12 is no known preamplifier: its name is "invalid", yet the call still
  // succeeds.
  struct Row {
    uint32_t type;
    uint32_t flags;
    int32_t heater;  // -1: the control cannot be read
    const char16_t* preamp;
    const char16_t* heaterText;
    const char16_t* error;
  } rows[] = {
      {11, 3u << 9, 1, u"KLP5503", u"Auto:High", u""},
      {11, 1u << 9, 1, u"KLP5503", u"Auto:Low", u""},
      {11, 0x100, -1, u"KLP5503", u"Communications Error", u"Communications Error"},
      {4, 0x4, 0, u"918C40", u"", u"Temp./Humidity Read Error"},
      {12, 0, 0, u"invalid", u"", u""},
  };
  fake.infoTexts[0x20001] = u"Q47";
  fake.controls[Tag("UNT1")] = 1;  // Fahrenheit
  for (const auto& r : rows) {
    SCOPED_TRACE(r.type);
    fake.info[0x2000B] = r.type;
    // The table lives through all rows, so the unreadable case has to remove the value the earlier
    // rows stored.
    if (r.heater >= 0) fake.controls[Tag("P3HT")] = r.heater;
    else fake.controls.erase(Tag("P3HT"));
    // The block's layout by byte offset: humidity 0, second temperature 4, first temperature 8,
    // serial number 16, flags 20, version 24. Bytes 12 to 15 stay zero and are not checked.
    std::vector<uint8_t> b(28);
    // 45.25 is an exact tie and prints as 45.2, rounding to the even digit. 20 °C becomes 20 × 9 /
    // 5 + 32 = 68.0 °F, and -10000 stands for no reading, shown as dashes.
    const float humidity = 45.25f, t2 = 20.f, t1 = -10000.f;
    const int32_t number = 1234;
    // The top three bytes are 1, 2 and 3 and print as "1.23".
    const uint32_t version = 0x01020300;
    std::memcpy(b.data(), &humidity, 4);
    std::memcpy(b.data() + 4, &t2, 4);
    std::memcpy(b.data() + 8, &t1, 4);
    std::memcpy(b.data() + 16, &number, 4);
    std::memcpy(b.data() + 20, &r.flags, 4);
    std::memcpy(b.data() + 24, &version, 4);
    fake.infoArrays[0x20A05] = b;
    StatusTexts t;
    EXPECT_TRUE(facade->GetStatusText(&t));
    EXPECT_EQ(t.text[StatusTexts::kModel], r.preamp);
    EXPECT_EQ(t.text[StatusTexts::kFamily], u"Q47");
    EXPECT_EQ(t.text[StatusTexts::kHeater], r.heaterText);
    EXPECT_EQ(t.text[StatusTexts::kError], r.error);
    EXPECT_TRUE(t.text[StatusTexts::kSpare].empty());
    if (r.type == 4 || r.type == 11) {
      EXPECT_EQ(t.text[StatusTexts::kHumidity], u"45.2 %");
      EXPECT_EQ(t.text[StatusTexts::kTemperature2], u"68.0 °F");
      EXPECT_EQ(t.text[StatusTexts::kTemperature1], u"--- °F");
      EXPECT_EQ(t.text[StatusTexts::kSerial], u"1234");
      EXPECT_EQ(t.text[StatusTexts::kFirmware], u"1.23");
    }
  }
  // A sensor block the instrument does not give: no reading, no made-up zeros, and the call
  // says it failed; the KLP5503's error row tells why.
  fake.infoArrays.erase(0x20A05);
  // With the array gone, the lookup falls through to the word table, which has no such id, so the
  // read fails. The heater control still reads 0 from the last row, so the error text of type 11
  // does not come from there.
  for (uint32_t type : {4u, 11u}) {
    SCOPED_TRACE(type);
    fake.info[0x2000B] = type;
    StatusTexts t;
    EXPECT_FALSE(facade->GetStatusText(&t));
    EXPECT_EQ(t.text[StatusTexts::kModel], type == 4 ? u"918C40" : u"KLP5503");
    EXPECT_EQ(t.text[StatusTexts::kHumidity], u"--- %");
    EXPECT_EQ(t.text[StatusTexts::kTemperature2], u"--- °F");
    EXPECT_EQ(t.text[StatusTexts::kTemperature1], u"--- °F");
    EXPECT_EQ(t.text[StatusTexts::kSerial], u"---");
    EXPECT_EQ(t.text[StatusTexts::kFirmware], u"---");
    EXPECT_EQ(t.text[StatusTexts::kError], type == 4 ? u"" : u"Communications Error");
  }
  // Without the model text its id is found in no table. The whole call then fails, and the message
  // takes the place of the preamplifier's name.
  fake.infoTexts.clear();
  StatusTexts t;
  EXPECT_FALSE(facade->GetStatusText(&t));
  EXPECT_EQ(t.text[StatusTexts::kModel], u"Communications Error Occurred!");
}

}  // namespace
