// The TAB text format's fixed columns: a piece of a line is split at its TABs and each field
// padded or cut to the width. An empty field stays a blank column (so later fields keep their
// headings); a TAB that ends the piece adds no field.
#pragma once
#include "platform/text.h"

CString ExportFixedColumns(const CString& piece, int width);
