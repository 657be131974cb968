// Compiles the public headers on their own, so a caller can include them without anything else.
#include "quenlink/ql_module.h"
#include "quenlink/quenlink.h"
