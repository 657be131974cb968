/*
 * Keeps menu and tool bar actions in step with the program's state and routes their clicks to
 * handlers. A click enters Trigger, which first reruns Update for that id and calls the handler
 * only if the command comes out enabled. Handlers and rules are looked up in the map by id at that
 * moment, so replacing one needs no new signal connection.
 */
#include "platform/ui/command_registry.h"

#include <QAction>
#include <QMenu>
#include <QTimer>

namespace platform {

CommandRegistry::CommandRegistry(QObject* parent) : QObject(parent) {}

QAction* CommandRegistry::Add(int id, const QString& text, CommandHandler handler, CommandUpdater updater) {
  Command& c = commands_[id];
  // A repeated Add returns the existing action and ignores the new text.
  if (!c.action) {
    c.action = new QAction(text, this);
    c.action->setData(id);
    connect(c.action, &QAction::triggered, this, [this, id] { Trigger(id); });
  }
  // An empty argument keeps the stored function; SetHandler and SetUpdater, by contrast, can clear
  // one.
  if (handler) c.handler = std::move(handler);
  if (updater) c.updater = std::move(updater);
  Update(id);
  return c.action;
}

QAction* CommandRegistry::Action(int id) const {
  auto it = commands_.find(id);
  return it == commands_.end() ? nullptr : it->second.action;
}

CommandRegistry::Command* CommandRegistry::Find(int id) {
  auto it = commands_.find(id);
  return it == commands_.end() ? nullptr : &it->second;
}

void CommandRegistry::SetHandler(int id, CommandHandler handler) {
  if (!Has(id)) Add(id, QString());
  Find(id)->handler = std::move(handler);
  Update(id);
}

void CommandRegistry::SetUpdater(int id, CommandUpdater updater) {
  if (!Has(id)) Add(id, QString());
  Find(id)->updater = std::move(updater);
  Update(id);
}

bool CommandRegistry::Update(int id) {
  Command* c = Find(id);
  if (!c) return false;
  CmdUI ui;
  ui.id = id;
  ui.enabled = static_cast<bool>(c->handler);
  ui.checked = c->action->isChecked();
  // The rule is asked only when a handler exists, so it cannot enable a command with nothing to
  // run.
  if (c->handler && c->updater) c->updater(ui);
  c->action->setEnabled(ui.enabled);
  if (ui.checked != c->action->isChecked()) {
    // A QAction ignores setChecked(true) until it is checkable, so this must come first.
    c->action->setCheckable(true);
    c->action->setChecked(ui.checked);
  }
  if (!ui.text.isEmpty()) c->action->setText(ui.text);
  return ui.enabled;
}

void CommandRegistry::UpdateAll() {
  for (auto& [id, c] : commands_) Update(id);
}

bool CommandRegistry::Trigger(int id) {
  if (!Update(id)) return false;
  // Copied: the handler may replace itself (or the registry's map) while it runs.
  CommandHandler h = Find(id)->handler;
  h();
  return true;
}

void CommandRegistry::WatchMenu(QMenu* menu) { connect(menu, &QMenu::aboutToShow, this, &CommandRegistry::UpdateAll); }

void CommandRegistry::StartIdleUpdates(int intervalMs) {
  if (!idle_) {
    idle_ = new QTimer(this);
    connect(idle_, &QTimer::timeout, this, &CommandRegistry::UpdateAll);
  }
  idle_->start(intervalMs);
}

}  // namespace platform
