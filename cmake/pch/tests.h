// Headers nearly every test file includes, parsed once per test program in the sanitizer tree
// (where the front end is most of a test file's compile). Never included by hand.
#pragma once
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>
