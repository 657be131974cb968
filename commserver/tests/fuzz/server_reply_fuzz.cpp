// Fuzz target: the instrument's replies as the server reads them. The input is a list of
// replies ([length byte][bytes], length 0 meaning 64) that the simulated device gives, in
// order, to whatever the server asks; the first byte picks the interface call. Nothing the
// device says may crash the server, read outside a buffer or write outside the caller's array.
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <vector>

#include "commserver/link/usb_backend.h"
#include "commserver/server/control_tags.h"
#include "commserver/server/inorvcomm.h"
#include "commserver/server/registration.h"
#include "platform/text.h"
#include "platform/window.h"
#include "tools/sim/usb_frontend.h"

namespace {

struct Rig {
  sim::InstrumentModel model{"Q47", "Q4700123"};
  sim::UsbFrontend device{model, "Q47 Sound Level Meter", "Q4700123"};
  sim::SimUsbBus bus;
  Rig() {
    model.InjectFault(sim::Fault::kStall, -1);  // only the scripted replies come
    device.SetInWaitLimit(1);
    bus.Attach(&device);
    norv::SetUsbBackend(&bus);
  }
};

// Cancels every wait (so that no retry loop runs out its long time-out), takes all progress.
struct Window : WindowTarget {
  intptr_t send(uint32_t msg, uintptr_t, intptr_t) override { return msg == norv::kMsgQueryContinue ? 0 : 1; }
};

VARIANT ArrayOf(VARTYPE vt, uint32_t n) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_ARRAY | vt;
  v.parray = SafeArrayCreateVector(vt, 0, n);
  return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Rig rig;
  static Window window;
  if (size < 1) return 0;
  std::vector<sim::Answer> replies;
  for (size_t i = 1; i < size;) {
    size_t n = data[i] ? data[i] : 64;
    ++i;
    n = std::min(n, size - i);
    sim::Answer a;
    a.chunks.emplace_back(data + i, data + i + n);
    replies.push_back(std::move(a));
    i += n;
  }
  // What an earlier input left on the line goes first.
  {
    IClassFactory* f = nullptr;
    norv::Inorvcomm* c = nullptr;
    norv::ServerGetClassObject(norv::CLSID_norvcomm, IID_IClassFactory, reinterpret_cast<void**>(&f));
    f->CreateInstance(nullptr, norv::IID_Inorvcomm, reinterpret_cast<void**>(&c));
    f->Release();
    VARIANT d;
    VariantInit(&d);
    d.vt = VT_I4;
    c->SetOperationVal(norv::kOpConnect, d);
    LONG ack = 0;
    c->RawWrite(nullptr, 0, &ack);
    c->Release();
  }
  for (int code = 0; code < 256; ++code) rig.model.ScriptAnswers(static_cast<uint8_t>(code), replies);

  IClassFactory* factory = nullptr;
  norv::Inorvcomm* comm = nullptr;
  norv::ServerGetClassObject(norv::CLSID_norvcomm, IID_IClassFactory, reinterpret_cast<void**>(&factory));
  factory->CreateInstance(nullptr, norv::IID_Inorvcomm, reinterpret_cast<void**>(&comm));
  factory->Release();
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_UI8;
  v.ullVal = reinterpret_cast<uintptr_t>(static_cast<WindowTarget*>(&window));
  comm->SetControl(norv::kCtlNotifyWindow, v, 0);
  VARIANT conn;
  VariantInit(&conn);
  conn.vt = VT_BSTR;
  conn.bstrVal = SysAllocString(u"USB;0");
  comm->SetOperationVal(norv::kOpConnect, conn);
  VariantClear(&conn);

  VARIANT out;
  VariantInit(&out);
  out.vt = VT_I4;
  switch (data[0] % 10) {
    case 0:
      comm->GetControl(static_cast<LONG>(norv::MakeTag("LK01")), 0, &out);
      comm->GetControl(static_cast<LONG>(norv::MakeTag("SMIN")), 27, &out);
      break;
    case 1: {
      VARIANT off;
      VariantInit(&off);
      off.vt = VT_I4;
      comm->SetControl(norv::kCtlMirrorMode, off, 0);
      comm->GetControl(static_cast<LONG>(norv::MakeTag("CBS1")), 0, &out);
      VARIANT arr = ArrayOf(VT_R4, 14);
      comm->GetControl(static_cast<LONG>(norv::MakeTag("FRS1")), 4, &arr);
      VariantClear(&arr);
      break;
    }
    case 2:
      comm->GetSystemInfo(0x20007, 1, &out);
      comm->GetSystemInfo(0x2000B, 0, &out);
      comm->GetSystemInfo(0x20000, 0, &out);
      break;
    case 3: {
      VARIANT name = ArrayOf(VT_UI1, 16);
      std::memcpy(name.parray->pvData, "SLM0001.B00", 12);
      comm->GetSystemInfo(static_cast<LONG>(norv::MakeTag("FN04")), 0, &name);
      VariantClear(&name);
      break;
    }
    case 4: {
      VARIANT arr = ArrayOf(VT_UI1, 200);
      comm->GetData(0, 1, &arr);
      comm->GetData(6, 0, &arr);
      comm->GetData(2, 0, &out);
      VariantClear(&arr);
      break;
    }
    case 5: {
      uint8_t buf[300];
      comm->RawRead(buf, sizeof buf);
      break;
    }
    case 6:
      comm->SetOperation(5);
      comm->SetOperation(33185);
      break;
    case 7: {
      VARIANT idx = ArrayOf(VT_UI4, 1), len = ArrayOf(VT_UI4, 1);
      uint32_t s = size;
      std::memcpy(len.parray->pvData, &s, 4);
      auto path = std::filesystem::temp_directory_path() / "server_reply_fuzz.hvbin";
      BSTR name = SysAllocString(platform::FromUtf8(path.string()));
      comm->DownloadBinaryData(name, &idx, &len, 0);
      SysFreeString(name);
      std::error_code ec;
      std::filesystem::remove(path, ec);
      VariantClear(&idx);
      VariantClear(&len);
      break;
    }
    case 8: {
      VARIANT list = ArrayOf(VT_UI1, 92);
      comm->GetFilenames(0, 1, &list);
      VariantClear(&list);
      break;
    }
    default:
      comm->GetSystemInfo(0x20013, 0, &out);
      comm->SetControl(static_cast<LONG>(norv::MakeTag("FW01")), out, 0);
      break;
  }
  VariantClear(&out);
  comm->Release();
  // Replies nobody asked for are dropped before the next input.
  rig.model.ClearRequests();
  rig.model.ClearScriptedAnswers();
  return 0;
}
