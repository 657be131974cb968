/*
 * Opens the TAPI port object, setting the transport type before ComInit, and on destruction closes
 * the port if it is valid.
 */
#include "commserver/link/port_class_layer.h"

namespace norv {

CMySCom::CMySCom(int /*port*/, int /*configType*/, int flag) {
  ComConfigRecord record{};
  record.flags = QL_CFG_SET_TYPE;
  record.transportType = QL_TYPE_TAPI;
  ::ComGetSetConfigEx(QL_PORT_TAPI, &record, flag);
  m_port = QL_PORT_TAPI;
  ::ComInit(m_port);
}

CMySCom::~CMySCom() {
  ::RS_DisableUserBreak();
  if (::ComValid(m_port)) ::ComReset(m_port);
}

}  // namespace norv
