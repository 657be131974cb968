// The download engine's rules that the end-to-end runs do not reach: the kind endings by
// firmware, the "Show All Files" masks, Select All with recovery files, and the causes of a
// failed file by code, transfer kind and link.
#include <gtest/gtest.h>

#include <cstring>

#include "comm/download_engine.h"
#include "fake_download_host.h"

namespace {

using Host = commtest::FakeDownloadHost;

std::vector<comm::DownloadEntry> Entries(std::initializer_list<const char*> names) {
  std::vector<comm::DownloadEntry> out;
  for (const char* n : names) {
    // The name is copied without a terminator and cut at 15 bytes, so it never reaches the size
    // field at offset 16 of the record; the bytes after it stay as the entry's construction left
    // them.
    comm::DownloadEntry e;
    std::memcpy(e.info.listRecord, n, std::min<size_t>(std::strlen(n), 15));
    out.push_back(e);
  }
  return out;
}

// Either version value can switch the cutting on: q47 from 2.0 here, vyx at 2.1 but not at 2.0.
// The letter's case does not matter, and a name left whole gets kind 0, as "F.f" does at 1.9.
TEST(DownloadEngine, KindEndingsAreCutOnlyOnNewerFirmware) {
  struct Row {
    float q47, vyx;
    const char* name;
    const char* display;
    int kind;
  } rows[] = {
      {2.0f, 0, "A.S", "A", 0},      {2.0f, 0, "B.r", "B", 1},     {2.0f, 0, "C.F", "C", 2},
      {2.0f, 0, "D.B00", "D.B00", 0}, {0, 2.1f, "E.f", "E", 2},     {1.9f, 0, "F.f", "F.f", 0},
      {0, 2.0f, "G.r", "G.r", 0},    {2.2f, 0, "H.RC0", "H.RC0", 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Host host;
    host.q47 = r.q47, host.vyx = r.vyx;
    comm::DownloadEngine engine(nullptr, &host);
    engine.SetEntries(Entries({r.name}));
    EXPECT_EQ(engine.Entries()[0].display, platform::FromUtf8(r.display));
    // The raw name keeps its ending even where the display name loses it, so entries shown alike
    // can still be told apart.
    EXPECT_EQ(engine.Entries()[0].rawName, platform::FromUtf8(r.name));
    EXPECT_EQ(engine.Entries()[0].kind, r.kind);
  }
}

TEST(DownloadEngine, SelectAllTakesTheModesFilesAndTheirRecoveryFiles) {
  Host host;
  host.q47 = 2.1f;
  host.mode = 2;
  comm::DownloadEngine engine(nullptr, &host);
  engine.SetEntries(Entries({"A.s", "B.f", "B.RC0.f", "C.RC0", "D.r"}));
  EXPECT_TRUE(engine.RecoverySeen());
  // Mode 2 keeps the entries of kind 2: "B.f" and "B.RC0.f" at indexes 1 and 2. "C.RC0" has no
  // kind ending, counts as kind 0 and is left out although it is a recovery file.
  EXPECT_EQ(engine.Rows(false), (std::vector<int>{1, 2}));
  EXPECT_EQ(engine.SelectAllRows(engine.Rows(true)), (std::vector<int>{1, 2}));
  // Both recovery icons equal the kind plus 3: 2 + 3 for "B.RC0.f", 0 + 3 for "C.RC0".
  EXPECT_EQ(engine.Icon(2), 5);
  EXPECT_EQ(engine.Icon(3), 3);

  struct Mask {
    float q47;
    DWORD mask;
    bool offered;
  } masks[] = {{2.0f, 0x80000, true}, {2.0f, 0x20000, true}, {2.0f, 0x100000, false},
               {2.1f, 0x100000, true}, {1.9f, 0x80000, false}, {2.1f, 0x40000, false}};
  for (const Mask& m : masks) {
    // The engine is not rebuilt between rows, so it has to ask the host for the version at each
    // call; a value cached at construction would fail the 1.9 row.
    host.q47 = m.q47;
    EXPECT_EQ(engine.OffersShowAll(m.mask), m.offered) << m.q47 << " " << std::hex << m.mask;
  }
}

TEST(DownloadEngine, CausesByCodeKindAndLink) {
  struct Row {
    // Held unsigned because these codes exceed the signed 32-bit range and would be a narrowing
    // error in the braces; the cast to HRESULT comes at the call.
    uint32_t hr;
    bool zmodem;
    enumConnectMode link;
    const char* text;
    // A cause can stop the download without being a cancel, but the one cancelled row also stops.
    // The same code may differ by link or transfer kind: 0x8003500E stops on RS232 but not on USB.
    bool stops, cancelled;
  } rows[] = {
      {0x8003500D, false, CONNECT_RS232, "E_FAILEDOPENFILE2", true, false},
      {0x8003500E, false, CONNECT_RS232, "E_FAILEDDOWNLOAD", true, false},
      {0x8003500E, false, CONNECT_USB, "E_FAILEDDOWNLOAD", false, false},
      {0x8003500E, false, CONNECT_IPSBC, "E_FAILEDDOWNLOAD", false, false},
      {0x8003500F, false, CONNECT_RS232, "E_SETFILEINDEX", false, false},
      {0x8003500F, true, CONNECT_RS232, "E_SETFILEINDEX", true, false},
      {0x80035012, false, CONNECT_RS232, "E_INVALIDARG1", false, false},
      {0x80035017, false, CONNECT_RS232, "N/A", false, false},
      {0x80035017, true, CONNECT_RS232, "E_FAILEDWRITE", true, false},
      {0x80035019, false, CONNECT_RS232, "N/A", false, false},
      {0x80035019, true, CONNECT_RS232, "Canceled by user", true, true},
      {0x80004005, true, CONNECT_RS232, "N/A", false, false},
      // The facade gave up waiting for a transfer that stopped moving, on any link.
      {0x800705B4, false, CONNECT_IPSBC, "The instrument stopped answering.", true, false},
      {0x800705B4, true, CONNECT_RS232, "The instrument stopped answering.", true, false},
  };
  for (const Row& r : rows) {
    const comm::TransferCause c = comm::CauseOf(static_cast<HRESULT>(r.hr), r.zmodem, r.link);
    EXPECT_EQ(c.text, platform::FromUtf8(r.text)) << std::hex << r.hr;
    EXPECT_EQ(c.stops, r.stops) << std::hex << r.hr << " " << r.zmodem << " " << r.link;
    EXPECT_EQ(c.cancelled, r.cancelled) << std::hex << r.hr;
  }
  EXPECT_TRUE(comm::CauseOf(static_cast<HRESULT>(0x8003500A), false, CONNECT_RS232).inUse);
  // Only the beginning is compared, since the message goes on after the file name.
  EXPECT_TRUE(platform::ToUtf8(comm::CauseOf(static_cast<HRESULT>(0x8003500C), false, CONNECT_RS232).text)
                  .starts_with("E_FAILEDOPENFILE1\n\nFile 'norv.hvbin' is being used"));
}

}  // namespace
