// The screen viewer: every 250 ms the instrument's screen (160 x 240 grey pixels) is fetched
// and drawn inside a picture of the instrument, whose keys can be clicked (the key goes out
// before the next fetch), or stretched over the window. Ctrl+C copies the screen, Ctrl+S saves
// it as an 8-bit bitmap, Ctrl+F switches full screen. During a fetch the dialog is the facade's
// wait window (it never cancels, it keeps the window alive); closing waits for the fetch.
#pragma once
#include <QDialog>
#include <QImage>
#include <QTimer>

#include "controls/dib_section.h"
#include "platform/types.h"
#include "platform/ui/wait_poll.h"

class CNorvCommMngr;
class QScrollBar;

class CScreenGrabberDlg : public QDialog, public platform::WaitWindow {
 public:
  static constexpr int kRefreshMs = 250, kCloseMs = 100, kScrollMax = 970, kScrollBarWidth = 45;
  static constexpr int IDM_COPY = 1112, IDM_SAVE = 1113, IDM_FULL_SCREEN = 1114;

  explicit CScreenGrabberDlg(QWidget* parent = nullptr);
  ~CScreenGrabberDlg() override;
  int DoModal();

  void OnInitDialog();
  void FetchScreen();
  int GetPendingKey() const { return m_nPendingKey; }
  void SetPendingKey(int key) { m_nPendingKey = key; }
  // The key code of the picture's key under a client point (0: none).
  int KeyAt(QPoint client) const;
  // Where the screen is drawn in the client area.
  QRect ScreenRect() const;
  void OnCopy();
  void OnSave();
  void OnFullScreen();
  bool QueryCancel() override;

  CNorvCommMngr* m_pCommMngr = nullptr;
  BOOL m_bFullScreen = FALSE;
  BOOL m_bCompressed = FALSE;
  BOOL m_bFetching = FALSE;
  BOOL m_bCloseAllowed = FALSE;
  BOOL m_bFirstShow = TRUE;
  int m_nFamily = 0;
  int m_nPendingKey = 0;
  int m_nScrollY = 160;
  int m_nScrollBarWidth = 0;
  CDIBSectionLite m_screen;  // the last screen (empty until one arrived)
  BITMAPINFO m_screenInfo{};  // 160 x 240, 8 bits, grey palette
  QImage m_picture;           // the instrument
  QTimer m_fetchTimer, m_closeTimer;
  QScrollBar* m_scroll = nullptr;

 protected:
  void paintEvent(QPaintEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void contextMenuEvent(QContextMenuEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void reject() override;
  void keyPressEvent(QKeyEvent* e) override;
  void showEvent(QShowEvent* e) override;
  void hideEvent(QHideEvent* e) override;

 private:
  int PictureX() const;
  int ScreenTop() const { return (m_nFamily == 3 ? 316 : 318) - m_nScrollY; }
  void UpdateScrollBar();
  void OnTick();
  bool m_bInitialised = false;
};
