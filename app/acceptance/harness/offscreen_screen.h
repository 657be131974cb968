// The offscreen screen a test's program starts on: `width` x `height` device pixels at the
// scale factor `scale` (the logical screen is that size divided by the scale), with window
// frame margins unless told otherwise. A base of the test's fixture, so that it is made before
// the fixture's application object, which reads it once; where one is there already (several
// tests in one process) nothing changes, and the test checks the screen it got.
#pragma once
#include <filesystem>

namespace acceptance {

class OffscreenScreenFirst {
 protected:
  OffscreenScreenFirst(int width, int height, double scale = 1.0, bool frameMargins = true);
  ~OffscreenScreenFirst();
  OffscreenScreenFirst(const OffscreenScreenFirst&) = delete;
  OffscreenScreenFirst& operator=(const OffscreenScreenFirst&) = delete;

 private:
  std::filesystem::path m_config;
};

}  // namespace acceptance
