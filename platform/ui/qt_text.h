#pragma once
// Qt's text from the core's UTF-16 strings and from the string resources, one conversion for
// every window.
#include <QString>

#include "platform/resources.h"
#include "platform/text.h"

inline QString Q(const CString& s) { return QString::fromStdU16String(s); }
inline QString Res(int id) { return QString::fromStdU16String(platform::LoadResString(id)); }
