#include "platform/ui/icon_cache_style.h"

#include <QApplication>

namespace platform {

QIcon IconCacheStyle::standardIcon(StandardPixmap icon, const QStyleOption* option, const QWidget* widget) const {
  // An option can change the icon (its direction, its state); those are not kept.
  if (option) return QProxyStyle::standardIcon(icon, option, widget);
  const int key = static_cast<int>(icon) * 2 + (QGuiApplication::isRightToLeft() ? 1 : 0);
  auto it = icons_.constFind(key);
  if (it != icons_.constEnd()) return *it;
  const QIcon made = QProxyStyle::standardIcon(icon, nullptr, widget);
  icons_.insert(key, made);
  return made;
}

void InstallIconCacheStyle() { QApplication::setStyle(new IconCacheStyle); }

}  // namespace platform
