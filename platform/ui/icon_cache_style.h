// The application's style, with its standard icons made once. Qt's styles read the image
// files of a standard icon again each time one is asked for, and every MDI window and tool
// bar asks for several when it is made: a record window opened cost a few milliseconds of
// image decoding for icons that never change.
#pragma once
#include <QHash>
#include <QIcon>
#include <QProxyStyle>

namespace platform {

class IconCacheStyle : public QProxyStyle {
 public:
  IconCacheStyle() = default;  // over the platform's default style
  QIcon standardIcon(StandardPixmap icon, const QStyleOption* option = nullptr,
                     const QWidget* widget = nullptr) const override;

 private:
  mutable QHash<int, QIcon> icons_;  // by icon and layout direction
};

// Installs it as the application's style; call once the QApplication exists.
void InstallIconCacheStyle();

}  // namespace platform
