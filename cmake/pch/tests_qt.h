// The windowed test programs' common headers: the tests' own and Qt's.
#pragma once
#include "tests.h"

#include <QtCore>
#include <QtGui>
#include <QtWidgets>
#include <QTest>
