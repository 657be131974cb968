// Shapes shared by the export definitions: how one export reaches its module.
#pragma once
#include "port_router.h"

namespace quenlink {

inline PortRouter& Router() { return PortRouter::Instance(); }
inline int Port8(int port) { return port & 0xFF; }

}  // namespace quenlink

// A port forwarder: the port's low 8 bits pick the route and are passed on.
#define QL_PORT_FORWARD(ret, name, params, ...)                                                   \
  extern "C" ret name params {                                                                    \
    auto& r = ::quenlink::Router();                                                               \
    r.EnsureInitialised();                                                                        \
    return ::quenlink::CallEntry<QL_ORD_##name, decltype(&name)>(r.Route(port), ::quenlink::Port8(port) \
                                                                 __VA_OPT__(, ) __VA_ARGS__);     \
  }

// A data-path forwarder: arguments pass on exactly as received.
#define QL_DATA_FORWARD(ret, name, params, ...)                                                   \
  extern "C" ret name params {                                                                    \
    auto& r = ::quenlink::Router();                                                               \
    r.EnsureInitialised();                                                                        \
    return ::quenlink::CallEntry<QL_ORD_##name, decltype(&name)>(r.Route(port), port __VA_OPT__(, ) __VA_ARGS__); \
  }

// A port-free call answered by the default module.
#define QL_DEFAULT_FORWARD(ret, name, params, ...)                                                \
  extern "C" ret name params {                                                                    \
    auto& r = ::quenlink::Router();                                                               \
    r.EnsureInitialised();                                                                        \
    return ::quenlink::CallEntry<QL_ORD_##name, decltype(&name)>(r.DefaultModule() __VA_OPT__(, ) __VA_ARGS__); \
  }
