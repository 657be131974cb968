// The main of every GoogleTest executable: the tests run in a home of their own.
#include <gmock/gmock.h>
#include <stdlib.h>

#include "test_home.h"

int main(int argc, char** argv) {
  TestHome home;
  // Windows are made offscreen unless the caller chose a platform: a test run by hand in a
  // desktop session shows nothing, and one run without a display still starts.
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  testing::InitGoogleMock(&argc, argv);
  return RUN_ALL_TESTS();
}
