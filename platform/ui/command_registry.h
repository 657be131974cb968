// Commands by their numeric ids: each id has one QAction (for menus and tool bars), one handler
// and one enabling rule. The update pass runs every rule (when a menu opens and on an idle
// timer), so enabling lives in one function per command; tests trigger commands by id.
//
// Rules: a command without a handler is disabled; a command with a handler and no rule is
// enabled; a disabled command never runs, also when triggered by id.
#pragma once
#include <functional>
#include <map>

#include <QObject>
#include <QString>

class QAction;
class QMenu;
class QTimer;

namespace platform {

// What an enabling rule sets for its command in one update pass.
struct CmdUI {
  int id = 0;
  bool enabled = true;
  bool checked = false;
  QString text;  // empty: keep the action's text
};

using CommandHandler = std::function<void()>;
using CommandUpdater = std::function<void(CmdUI&)>;

class CommandRegistry : public QObject {
 public:
  explicit CommandRegistry(QObject* parent = nullptr);

  // Creates (or returns) the command's action.
  QAction* Add(int id, const QString& text, CommandHandler handler = {}, CommandUpdater updater = {});
  QAction* Action(int id) const;
  void SetHandler(int id, CommandHandler handler);
  void SetUpdater(int id, CommandUpdater updater);
  bool Has(int id) const { return commands_.count(id) != 0; }

  // The update pass over every command; one command's rule.
  void UpdateAll();
  bool Update(int id);
  // Runs the command when its rule enables it; false when it is unknown or disabled.
  bool Trigger(int id);

  // Runs the update pass whenever the menu is about to show.
  void WatchMenu(QMenu* menu);
  void StartIdleUpdates(int intervalMs = 250);

 private:
  struct Command {
    QAction* action = nullptr;
    CommandHandler handler;
    CommandUpdater updater;
  };
  Command* Find(int id);
  std::map<int, Command> commands_;
  QTimer* idle_ = nullptr;
};

}  // namespace platform
