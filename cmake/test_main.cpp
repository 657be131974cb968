// The main of every GoogleTest executable: the tests run in a home of their own.
#include <gmock/gmock.h>
#include <stdlib.h>

#include <initializer_list>

#include "test_home.h"

int main(int argc, char** argv) {
  TestHome home;
  // Windows are made offscreen unless the caller chose a platform: a test run by hand in a
  // desktop session shows nothing, and one run without a display still starts.
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // The tests' expected texts are written in the C locale (the toolkit takes the caller's
  // locale into the process when the first window is made); those about a user's locale set
  // it themselves. A run in a German desktop session reads the same as one without a locale.
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LC_NUMERIC", "LC_TIME", "LC_COLLATE", "LC_MONETARY", "LC_MESSAGES",
                           "LC_PAPER", "LC_NAME", "LC_ADDRESS", "LC_TELEPHONE", "LC_MEASUREMENT",
                           "LC_IDENTIFICATION", "LANG", "LANGUAGE"})
    ::unsetenv(name);
  testing::InitGoogleMock(&argc, argv);
  return RUN_ALL_TESTS();
}
