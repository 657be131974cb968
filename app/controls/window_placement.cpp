#include "controls/window_placement.h"

#include <cstring>

#include <QWidget>

#include "platform/registry.h"

std::vector<uint8_t> WindowPlacement::ToBytes() const {
  const int32_t v[11] = {length, flags, showCmd, minX, minY, maxX, maxY, left, top, right, bottom};
  std::vector<uint8_t> out(kSize);
  for (int i = 0; i < 11; ++i) {
    const uint32_t u = static_cast<uint32_t>(v[i]);
    for (int b = 0; b < 4; ++b) out[i * 4 + b] = static_cast<uint8_t>(u >> (8 * b));
  }
  return out;
}

std::optional<WindowPlacement> WindowPlacement::FromBytes(const std::vector<uint8_t>& bytes) {
  if (bytes.size() != kSize) return std::nullopt;
  int32_t v[11];
  for (int i = 0; i < 11; ++i) {
    uint32_t u = 0;
    for (int b = 0; b < 4; ++b) u |= static_cast<uint32_t>(bytes[i * 4 + b]) << (8 * b);
    v[i] = static_cast<int32_t>(u);
  }
  if (v[0] != kSize) return std::nullopt;
  WindowPlacement wp;
  wp.length = v[0];
  wp.flags = v[1];
  wp.showCmd = v[2];
  wp.minX = v[3], wp.minY = v[4], wp.maxX = v[5], wp.maxY = v[6];
  wp.left = v[7], wp.top = v[8], wp.right = v[9], wp.bottom = v[10];
  return wp;
}

std::optional<WindowPlacement> WindowPlacement::Load(const char* section) {
  std::vector<uint8_t> bytes;
  if (!platform::Profile::GetBinary(section, "WP", &bytes)) return std::nullopt;
  return FromBytes(bytes);
}

void WindowPlacement::Save(const char* section) const {
  const auto bytes = ToBytes();
  platform::Profile::WriteBinary(section, "WP", bytes.data(), bytes.size());
}

WindowPlacement WindowPlacement::Of(const QWidget& window) {
  WindowPlacement wp;
  const QRect r = window.normalGeometry().isValid() ? window.normalGeometry() : window.geometry();
  wp.left = r.left();
  wp.top = r.top();
  wp.right = r.left() + r.width();
  wp.bottom = r.top() + r.height();
  wp.showCmd = window.isMaximized() ? SW_SHOWMAXIMIZED : window.isMinimized() ? SW_SHOWMINIMIZED : SW_SHOWNORMAL;
  return wp;
}

void WindowPlacement::ApplyTo(QWidget& window) const {
  if (right <= left || bottom <= top) return;
  window.setGeometry(left, top, right - left, bottom - top);
  if (showCmd == SW_SHOWMAXIMIZED) window.setWindowState(window.windowState() | Qt::WindowMaximized);
}
