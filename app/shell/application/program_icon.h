// The program's own icon, in the sizes window decorations, task bars and the document windows'
// title bars ask for; without it every window shows the toolkit's logo.
#pragma once
#include <QIcon>

namespace shell {

QIcon ProgramIcon();

}  // namespace shell
