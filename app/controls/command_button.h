// The 24 x 24 icon button of the folder browsers: a normal icon, a pressed icon, and a greyed
// look with a raised frame when disabled. Pressing shows the pressed icon; only the buttons
// that act once (1831, 1832) let go of it when the mouse button is released, so a view button
// stays shown pressed until its window says otherwise (SetPressed).
#pragma once
#include <QIcon>
#include <QToolButton>

class CCommandButton : public QToolButton {
 public:
  static constexpr int kSize = 24;
  explicit CCommandButton(int id, QWidget* parent = nullptr);

  int Id() const { return m_nId; }
  void SetIcons(const QIcon& normal, const QIcon& pressed);
  void SetPressed(bool pressed);
  bool IsPressed() const { return m_bPressed; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  int m_nId;
  QIcon m_normal, m_pressed;
  bool m_bPressed = false;
};
