// A window's placement as the profile keeps it (the main window's "MainFrame"/"WP", the screen
// viewer's "ScreenGrabber"/"WP"): 44 bytes of little-endian int32 - length, flags, show state,
// minimised and maximised positions and the normal rectangle (left, top, right, bottom).
#pragma once
#include <cstdint>
#include <optional>
#include <vector>

class QWidget;

struct WindowPlacement {
  static constexpr int kSize = 44;
  static constexpr int32_t SW_SHOWNORMAL = 1, SW_SHOWMINIMIZED = 2, SW_SHOWMAXIMIZED = 3;
  int32_t length = kSize;
  int32_t flags = 0;
  int32_t showCmd = SW_SHOWNORMAL;
  int32_t minX = -1, minY = -1, maxX = -1, maxY = -1;
  int32_t left = 0, top = 0, right = 0, bottom = 0;

  std::vector<uint8_t> ToBytes() const;
  // Only a record of exactly 44 bytes whose length field says so is taken.
  static std::optional<WindowPlacement> FromBytes(const std::vector<uint8_t>& bytes);
  // The record under <section>/"WP" of the profile, when whole; writing it back.
  static std::optional<WindowPlacement> Load(const char* section);
  void Save(const char* section) const;
  // The placement of a window now (its normal rectangle, maximised or not), and putting a
  // window there (nothing for a record without a rectangle), kept inside the work area of a
  // screen there is.
  static WindowPlacement Of(const QWidget& window);
  void ApplyTo(QWidget& window) const;
};
