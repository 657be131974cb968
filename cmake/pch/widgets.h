// Headers nearly every file of a windowed library includes, parsed once per library in the
// sanitizer tree. Never included by hand.
#pragma once
#include <QtCore>
#include <QtGui>
#include <QtWidgets>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>
