// Late-bound calls of the dual interface: IDispatch::Invoke with a method's DISPID and its
// arguments (last argument first, as DISPPARAMS carries them) calls the method itself.
#include "commserver/server/norvcomm.h"

namespace norv {
namespace {

constexpr uint16_t kDispatchMethod = 1;
constexpr HRESULT kBadParamCount = static_cast<HRESULT>(0x8002000Eu);  // DISP_E_BADPARAMCOUNT
constexpr HRESULT kNoNamedArgs = static_cast<HRESULT>(0x80020007u);    // DISP_E_NONAMEDARGS

// The arguments of one call, by position from the first.
class Args {
 public:
  // Borrows both pointers for the duration of one Invoke. Positions are not checked here, so the
  // argument count must have been verified before.
  Args(DISPPARAMS* p, UINT* argErr) : p_(p), argErr_(argErr) {}
  VARIANT* At(UINT i) const {
    // Turns the reversed order round: of three arguments, position 0 is rgvarg[2]. A position not
    // below cArgs would wrap around, as the arithmetic is unsigned.
    VARIANT* v = &p_->rgvarg[p_->cArgs - 1 - i];
    if (v->vt == (VT_BYREF | VT_VARIANT) && v->byref) v = static_cast<VARIANT*>(v->byref);
    return v;
  }
  // Takes integer types only, without converting texts or floating-point values. Signed types keep
  // their sign, so VARIANT_TRUE gives -1, while a VT_UI2 of 65535 stays 65535.
  bool Long(UINT i, LONG* out) const {
    const VARIANT* v = At(i);
    switch (v->vt) {
      case VT_I4: case VT_UI4: case VT_INT: case VT_UINT: *out = v->lVal; return true;
      case VT_I2: case VT_BOOL: *out = v->iVal; return true;
      case VT_UI2: *out = v->uiVal; return true;
      case VT_I1: *out = v->cVal; return true;
      case VT_UI1: *out = v->bVal; return true;
      default: return Fail(i);
    }
  }
  // The string is lent, not copied: it still belongs to the caller's argument.
  bool Bstr(UINT i, BSTR* out) const {
    const VARIANT* v = At(i);
    if (v->vt != VT_BSTR) return Fail(i);
    *out = v->bstrVal;
    return true;
  }
  // Bytes the caller lends: a VT_UI1 passed by reference.
  bool Bytes(UINT i, unsigned char** out) const {
    // Reads the slot itself, not through At, so a byte reference wrapped in a by-reference VARIANT
    // is refused. The pointer carries no length; RawWrite and RawRead get that from the next
    // argument.
    const VARIANT* v = &p_->rgvarg[p_->cArgs - 1 - i];
    if (v->vt != (VT_BYREF | VT_UI1)) return Fail(i);
    *out = static_cast<unsigned char*>(v->byref);
    return true;
  }
  bool LongRef(UINT i, LONG** out) const {
    const VARIANT* v = &p_->rgvarg[p_->cArgs - 1 - i];
    if (v->vt != (VT_BYREF | VT_I4)) return Fail(i);
    *out = static_cast<LONG*>(v->byref);
    return true;
  }

 private:
  bool Fail(UINT i) const {
    // Reports the index within rgvarg, not the position: for position 0 of three arguments that is
    // 2.
    if (argErr_) *argErr_ = p_->cArgs - 1 - i;
    return false;
  }
  DISPPARAMS* p_;
  UINT* argErr_;
};

// Indexed by DISPID, with entry 0 as filler because the ids start at 1. A new method needs an
// entry here, a wider range check in Invoke and a case in its switch.
constexpr UINT kArgCounts[] = {0, 3, 3, 1, 2, 3, 3, 3, 2, 2, 3, 4, 5, 0, 0, 3};

}  // namespace

HRESULT Cnorvcomm::Invoke(DISPID id, const IID&, LCID, uint16_t flags, DISPPARAMS* params,
                          VARIANT* result, EXCEPINFO*, UINT* argErr) {
  if (id < 1 || id > 15) return DISP_E_MEMBERNOTFOUND;
  // A bit test, so a caller that combines the method flag with property get (flags 3) is accepted
  // too.
  if (!(flags & kDispatchMethod)) return DISP_E_MEMBERNOTFOUND;
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  // Lets the methods without arguments, 13 and 14, be called with no DISPPARAMS at all.
  if (!params) params = &none;
  if (params->cNamedArgs) return kNoNamedArgs;
  // Must come before any use of Args, which indexes rgvarg unchecked.
  if (params->cArgs != kArgCounts[id] || (params->cArgs && !params->rgvarg)) return kBadParamCount;
  // The result stays empty: methods hand values back through their arguments, and their HRESULT
  // becomes that of Invoke.
  if (result) VariantInit(result);
  Args a(params, argErr);
  LONG l0 = 0, l1 = 0, l2 = 0;
  BSTR text = nullptr;
  unsigned char* bytes = nullptr;
  LONG* ack = nullptr;
  switch (id) {
    case 1:
      // The tests stop at the first argument that does not fit, so argErr names that one.
      if (!a.Long(0, &l0) || !a.Long(2, &l2)) return DISP_E_TYPEMISMATCH;
      return SetControl(l0, *a.At(1), l2);
    case 2:
      if (!a.Long(0, &l0) || !a.Long(1, &l1)) return DISP_E_TYPEMISMATCH;
      // For a by-reference VARIANT, At gives the caller's own variable, and the value is written
      // there.
      return GetControl(l0, l1, a.At(2));
    case 3:
      if (!a.Long(0, &l0)) return DISP_E_TYPEMISMATCH;
      return SetOperation(l0);
    case 4:
      if (!a.Long(0, &l0)) return DISP_E_TYPEMISMATCH;
      return SetOperationVal(l0, *a.At(1));
    case 5:
      if (!a.Long(0, &l0) || !a.Long(1, &l1)) return DISP_E_TYPEMISMATCH;
      return GetSystemInfo(l0, l1, a.At(2));
    case 6:
      if (!a.Long(0, &l0) || !a.Long(1, &l1)) return DISP_E_TYPEMISMATCH;
      return GetData(l0, l1, a.At(2));
    case 7:
      if (!a.Bytes(0, &bytes) || !a.Long(1, &l1) || !a.LongRef(2, &ack)) return DISP_E_TYPEMISMATCH;
      return RawWrite(bytes, l1, ack);
    case 8:
      if (!a.Bytes(0, &bytes) || !a.Long(1, &l1)) return DISP_E_TYPEMISMATCH;
      return RawRead(bytes, l1);
    case 9:
      if (!a.Long(1, &l1)) return DISP_E_TYPEMISMATCH;
      return GetLastErrorText(a.At(0), l1);
    case 10:
      // Not supported whatever the arguments are.
      return ReadControlTEDS(0, 0, a.At(2));
    case 11:
      if (!a.Bstr(0, &text) || !a.Long(3, &l0)) return DISP_E_TYPEMISMATCH;
      return DownloadBinaryData(text, a.At(1), a.At(2), l0);
    case 12:
      if (!a.Bstr(0, &text) || !a.Long(3, &l0) || !a.Long(4, &l1)) return DISP_E_TYPEMISMATCH;
      // The mask passes through a signed LONG with its bits intact: 0xFFFFFFFF arrives as -1 and
      // the cast restores it.
      return DownloadDataZModem(text, a.At(1), a.At(2), l0, static_cast<ULONG>(l1));
    case 13:
      return BeginTransaction();
    case 14:
      return EndTransaction();
    case 15:
      if (!a.Long(0, &l0) || !a.Long(1, &l1)) return DISP_E_TYPEMISMATCH;
      return GetFilenames(l0, l1, a.At(2));
    default:
      return DISP_E_MEMBERNOTFOUND;
  }
}

}  // namespace norv
