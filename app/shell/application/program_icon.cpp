#include "shell/application/program_icon.h"

namespace shell {

QIcon ProgramIcon() {
  // Rendered from tools/desktop/com.trevik.Corvane.svg: the toolkit here reads no SVG.
  QIcon icon;
  for (int size : {16, 32, 48, 64}) icon.addFile(QStringLiteral(":/corvane/icons/corvane-%1.png").arg(size), QSize(size, size));
  return icon;
}

}  // namespace shell
