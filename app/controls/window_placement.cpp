#include "controls/window_placement.h"

#include <algorithm>
#include <cstring>

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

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
  // A record from a larger screen or a monitor that is gone (or a damaged one) would put the
  // window, or the size a maximised one returns to, where the user cannot see or reach it: the
  // rectangle is kept to the work area of the screen under its centre (this window's screen
  // when none is), frame included, as large as fits and moved no further than needed.
  const int64_t w = int64_t{right} - left, h = int64_t{bottom} - top;
  const QPoint centre(static_cast<int>(left + w / 2), static_cast<int>(top + h / 2));
  QScreen* screen = QGuiApplication::screenAt(centre);
  if (!screen) screen = window.screen();
  QRect r;
  if (!screen) {
    r = QRect(left, top, static_cast<int>(std::min<int64_t>(w, QWIDGETSIZE_MAX)),
              static_cast<int>(std::min<int64_t>(h, QWIDGETSIZE_MAX)));
  } else {
    const QRect work = screen->availableGeometry();
    QMargins m;
    if (const QWindow* handle = window.windowHandle()) m = handle->frameMargins();
    const int64_t roomW = std::max(1, work.width() - m.left() - m.right());
    const int64_t roomH = std::max(1, work.height() - m.top() - m.bottom());
    const int64_t fitW = std::min(w, roomW), fitH = std::min(h, roomH);
    // The top-left corner wins where nothing fits, so the title bar stays reachable.
    const int64_t x = std::max(int64_t{work.left()} + m.left(),
                               std::min<int64_t>(left, int64_t{work.right()} + 1 - m.right() - fitW));
    const int64_t y = std::max(int64_t{work.top()} + m.top(),
                               std::min<int64_t>(top, int64_t{work.bottom()} + 1 - m.bottom() - fitH));
    r = QRect(static_cast<int>(x), static_cast<int>(y), static_cast<int>(fitW), static_cast<int>(fitH));
  }
  window.setGeometry(r);
  if (showCmd == SW_SHOWMAXIMIZED) window.setWindowState(window.windowState() | Qt::WindowMaximized);
}
