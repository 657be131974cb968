// The main of every GoogleTest executable: the tests run in a home of their own.
#include <gmock/gmock.h>

#include "test_home.h"

int main(int argc, char** argv) {
  TestHome home;
  testing::InitGoogleMock(&argc, argv);
  return RUN_ALL_TESTS();
}
