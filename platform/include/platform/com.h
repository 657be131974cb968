// COM-style values and interfaces shared by the deliverables (layouts fixed by the binary
// interface note: VARIANT 24 bytes, BSTR with a 32-bit byte length before the text,
// one-dimensional SAFEARRAY of 32 bytes; interfaces as abstract structs without virtual
// destructors, IUnknown then IDispatch slots first).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/types.h"

using BSTR = char16_t*;
using DISPID = int32_t;
using LCID = uint32_t;
using VARTYPE = uint16_t;

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
constexpr HRESULT E_UNEXPECTED = static_cast<HRESULT>(0x8000FFFFu);
constexpr HRESULT CLASS_E_NOAGGREGATION = static_cast<HRESULT>(0x80040110u);
constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = static_cast<HRESULT>(0x80040111u);
constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154u);
constexpr HRESULT SELFREG_E_CLASS = static_cast<HRESULT>(0x80040201u);
constexpr HRESULT DISP_E_MEMBERNOTFOUND = static_cast<HRESULT>(0x80020003u);
constexpr HRESULT DISP_E_UNKNOWNNAME = static_cast<HRESULT>(0x80020006u);
constexpr HRESULT DISP_E_TYPEMISMATCH = static_cast<HRESULT>(0x80020005u);
constexpr HRESULT DISP_E_BADINDEX = static_cast<HRESULT>(0x8002000Bu);
constexpr HRESULT TYPE_E_ELEMENTNOTFOUND = static_cast<HRESULT>(0x8002802Bu);

inline bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
inline bool FAILED(HRESULT hr) { return hr < 0; }

enum VARENUM : uint16_t {
  VT_EMPTY = 0,
  VT_NULL = 1,
  VT_I2 = 2,
  VT_I4 = 3,
  VT_R4 = 4,
  VT_R8 = 5,
  VT_BSTR = 8,
  VT_DISPATCH = 9,
  VT_ERROR = 10,
  VT_BOOL = 11,
  VT_VARIANT = 12,
  VT_UNKNOWN = 13,
  VT_I1 = 16,
  VT_UI1 = 17,
  VT_UI2 = 18,
  VT_UI4 = 19,
  VT_I8 = 20,
  VT_UI8 = 21,
  VT_INT = 22,
  VT_UINT = 23,
  VT_ARRAY = 0x2000,
  VT_BYREF = 0x4000,
};

struct SAFEARRAYBOUND {
  uint32_t cElements;
  int32_t lLbound;
};

struct SAFEARRAY {
  uint16_t cDims;
  uint16_t fFeatures;
  uint32_t cbElements;
  uint32_t cLocks;
  void* pvData;
  SAFEARRAYBOUND rgsabound[1];
};
static_assert(sizeof(SAFEARRAY) == 32);

struct IUnknown;
struct IDispatch;

struct VARIANT {
  VARTYPE vt;
  uint16_t wReserved1;
  uint16_t wReserved2;
  uint16_t wReserved3;
  union {
    int32_t lVal;
    int32_t intVal;
    uint32_t ulVal;
    uint32_t uintVal;
    float fltVal;
    double dblVal;
    int8_t cVal;
    uint8_t bVal;
    int16_t iVal;
    uint16_t uiVal;
    int16_t boolVal;
    int64_t llVal;
    uint64_t ullVal;
    BSTR bstrVal;
    SAFEARRAY* parray;
    IUnknown* punkVal;
    IDispatch* pdispVal;
    void* byref;
  };
  uint64_t pad_;  // the record is 24 bytes on a 64-bit build
};
static_assert(sizeof(VARIANT) == 24);
static_assert(offsetof(VARIANT, lVal) == 8);

// BSTR: one malloc block of [uint32 byte length][text][char16_t 0]; any module can free it.
BSTR SysAllocString(const char16_t* s);
BSTR SysAllocStringLen(const char16_t* s, uint32_t chars);
BSTR SysAllocStringByteLen(const char* bytes, uint32_t byteLen);
void SysFreeString(BSTR s);
uint32_t SysStringLen(BSTR s);
uint32_t SysStringByteLen(BSTR s);
BSTR SysAllocString(std::u16string_view s);

void VariantInit(VARIANT* v);
HRESULT VariantClear(VARIANT* v);  // frees a BSTR or SAFEARRAY it owns
HRESULT VariantCopy(VARIANT* dst, const VARIANT* src);

// One-dimensional SAFEARRAY: header and data are two malloc blocks.
SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, int32_t lbound, uint32_t elements);
HRESULT SafeArrayDestroy(SAFEARRAY* sa);
HRESULT SafeArrayAccessData(SAFEARRAY* sa, void** data);
HRESULT SafeArrayUnaccessData(SAFEARRAY* sa);
HRESULT SafeArrayGetLBound(SAFEARRAY* sa, uint32_t dim, int32_t* lbound);
HRESULT SafeArrayGetUBound(SAFEARRAY* sa, uint32_t dim, int32_t* ubound);
HRESULT SafeArrayGetVartype(SAFEARRAY* sa, VARTYPE* vt);
uint32_t SafeArrayGetElemsize(SAFEARRAY* sa);

struct DISPPARAMS {
  VARIANT* rgvarg;
  DISPID* rgdispidNamedArgs;
  uint32_t cArgs;
  uint32_t cNamedArgs;
};
struct EXCEPINFO;
struct ITypeInfo;

struct IUnknown {
  virtual HRESULT QueryInterface(const IID& riid, void** ppv) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;
};

struct IDispatch : IUnknown {
  virtual HRESULT GetTypeInfoCount(UINT* pctinfo) = 0;
  virtual HRESULT GetTypeInfo(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) = 0;
  virtual HRESULT GetIDsOfNames(const IID& riid, char16_t** names, UINT cNames, LCID lcid, DISPID* ids) = 0;
  virtual HRESULT Invoke(DISPID id, const IID& riid, LCID lcid, uint16_t flags, DISPPARAMS* params,
                         VARIANT* result, EXCEPINFO* excep, UINT* argErr) = 0;
};

struct IClassFactory : IUnknown {
  virtual HRESULT CreateInstance(IUnknown* outer, const IID& riid, void** ppv) = 0;
  virtual HRESULT LockServer(BOOL lock) = 0;
};

extern const IID IID_IUnknown;
extern const IID IID_IDispatch;
extern const IID IID_IClassFactory;

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" text of a GUID and back.
std::string GuidToString(const GUID& g);
bool GuidFromString(std::string_view text, GUID* out);

// Creates an object of an in-process server registered in the platform registry
// (CLSID\{...}\InprocServer32): loads that library and asks its DllGetClassObject.
HRESULT CoCreateInstance(const CLSID& clsid, IUnknown* outer, uint32_t clsctx, const IID& riid, void** ppv);
constexpr uint32_t CLSCTX_INPROC_SERVER = 1;
