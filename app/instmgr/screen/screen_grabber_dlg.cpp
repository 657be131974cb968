#include "instmgr/screen/screen_grabber_dlg.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include "comm/comm_mngr.h"
#include "comm/wait_window_guard.h"
#include "controls/window_placement.h"
#include "instmgr/screen/screen_decode.h"
#include "platform/registry.h"
#include "platform/ui/dialog_services.h"
#include "platform/ui/window_roles_qt.h"
#include "records/instrument/instrument_text.h"

namespace {

struct KeyArea {
  char key;
  int left, top, width, height;
};
constexpr KeyArea kKeys[] = {
    {'1', 110, 595, 34, 16}, {'2', 173, 595, 33, 16}, {'3', 233, 595, 33, 16}, {'1', 110, 530, 34, 26},
    {'2', 163, 530, 53, 26}, {'3', 233, 530, 33, 26}, {'7', 106, 630, 63, 43}, {'8', 207, 630, 64, 43},
    {'i', 152, 677, 68, 30}, {'j', 110, 696, 35, 73}, {'k', 231, 692, 37, 78}, {'m', 150, 758, 75, 29},
    {' ', 163, 717, 50, 30}, {'9', 105, 789, 42, 42}, {'t', 231, 790, 39, 40},
};
constexpr int kPictureWidth = 376, kPictureHeight = 980;

// The project's own drawing of the instrument: a body, the screen window and the keys, in the
// coordinates the key areas and the screen position are given in. Drawn at the window's
// device-pixel ratio, so a scaled screen shows it sharp rather than enlarged.
QImage InstrumentPicture(int family, qreal ratio) {
  QImage img((QSizeF(kPictureWidth, kPictureHeight) * ratio).toSize(), QImage::Format_RGB32);
  img.setDevicePixelRatio(ratio);
  img.fill(QColor(15, 38, 100));
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(family == 3 ? QColor(60, 64, 70) : QColor(200, 120, 40));
  p.setPen(Qt::NoPen);
  p.drawRoundedRect(QRect(70, 40, 236, 920), 60, 60);
  p.setBrush(QColor(30, 30, 30));
  p.drawRect(QRect(100, (family == 3 ? 316 : 318) - 8, 176, 256));
  p.setBrush(QColor(170, 174, 180));
  p.setPen(QColor(20, 20, 20));
  for (const KeyArea& k : kKeys)
    if (!(k.top >= 530 && k.top < 560)) p.drawRoundedRect(QRect(k.left, k.top, k.width, k.height), 6, 6);
  return img;
}

// The screen's pixels on whole device pixels: each instrument pixel becomes a square of k x k
// device pixels, k the largest whole number not above the scale (at least 1), its corner on a
// device pixel, centred in the place given in logical units. Drawn in the logical units at a
// scale of 1.5 some pixels came out one device pixel wide and their neighbours two.
void DrawWholePixels(QPainter& p, const QImage& screen, const QRect& place, qreal ratio) {
  const int k = std::max(1, static_cast<int>(std::floor(ratio + 1e-6)));
  const QSize size = screen.size() * k;
  const int x = static_cast<int>(std::lround(place.x() * ratio + (place.width() * ratio - size.width()) / 2));
  const int y = static_cast<int>(std::lround(place.y() * ratio + (place.height() * ratio - size.height()) / 2));
  p.save();
  p.setWorldTransform(QTransform::fromScale(1 / ratio, 1 / ratio));  // device pixels
  p.setRenderHint(QPainter::SmoothPixmapTransform, false);
  p.drawImage(QRect(QPoint(x, y), size), screen);
  p.restore();
}

}  // namespace

CScreenGrabberDlg::CScreenGrabberDlg(QWidget* parent) : QDialog(platform::ModalOwner(parent)) {
  setWindowTitle("Screen Viewer");
  setAttribute(Qt::WA_OpaquePaintEvent);
  m_bFullScreen = platform::Profile::GetInt("Options", "SGFullScreen", 0) != 0;
  m_scroll = new QScrollBar(Qt::Vertical, this);
  m_scroll->setRange(0, kScrollMax);
  m_scroll->setSingleStep(10);
  connect(m_scroll, &QScrollBar::valueChanged, this, [this](int v) {
    m_nScrollY = v;
    update();
  });
  m_fetchTimer.setSingleShot(true);
  m_fetchTimer.setInterval(kRefreshMs);
  connect(&m_fetchTimer, &QTimer::timeout, this, [this] { OnTick(); });
  m_closeTimer.setInterval(kCloseMs);
  connect(&m_closeTimer, &QTimer::timeout, this, [this] {
    if (m_bFetching) return;
    m_bCloseAllowed = TRUE;
    close();
  });
  resize(kPictureWidth + kScrollBarWidth + 20, 700);
}

CScreenGrabberDlg::~CScreenGrabberDlg() { platform::Profile::WriteInt("Options", "SGFullScreen", m_bFullScreen ? 1 : 0); }

int CScreenGrabberDlg::DoModal() {
  OnInitDialog();
  return exec();
}

void CScreenGrabberDlg::OnInitDialog() {
  if (m_bInitialised) return;
  m_bInitialised = true;
  const CString model = m_pCommMngr ? m_pCommMngr->ModelName() : CString();
  m_nFamily = GetInstrumentFamily(model.empty() ? g_strInstrumentModel : model);
  m_picture = InstrumentPicture(m_nFamily, devicePixelRatioF());
  BITMAPINFOHEADER& h = m_screenInfo.bmiHeader;
  h = BITMAPINFOHEADER{40, screen::kWidth, screen::kHeight, 1, 8, BI_RGB, static_cast<DWORD>(screen::kPixels), 0, 0, 0, 0};
  for (int i = 0; i < 256; ++i)
    m_screenInfo.bmiColors[i] = RGBQUAD{static_cast<BYTE>(i), static_cast<BYTE>(i), static_cast<BYTE>(i), 0};
  m_bFetching = FALSE;
  m_bCompressed = m_pCommMngr && m_pCommMngr->Interface() && m_pCommMngr->FirmwareAtLeast(1.5f) &&
                  (model.empty() ? g_strInstrumentModel : model).rfind(u"Q47", 0) == 0 &&
                  m_pCommMngr->GetConnectionType() != CONNECT_USB;
  m_scroll->setValue(m_nScrollY);
  m_fetchTimer.start();
}

bool CScreenGrabberDlg::QueryCancel() {
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  return true;  // the viewer never cancels a fetch; it only keeps itself alive
}

void CScreenGrabberDlg::OnTick() {
  FetchScreen();
  repaint();
  if (!m_bCloseAllowed && isVisible()) m_fetchTimer.start();
}

void CScreenGrabberDlg::FetchScreen() {
  if (m_bFetching) return;  // a fetch runs already (events are pumped while it waits)
  m_bFetching = TRUE;
  CNorvCommMngr* comm = m_pCommMngr;
  if (!comm || !comm->Interface()) {
    m_bFetching = FALSE;
    return;
  }
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_ARRAY | VT_I1;
  v.parray = SafeArrayCreateVector(VT_I1, 0, 38408);
  if (!v.parray) {
    m_bFetching = FALSE;
    return;
  }
  // This window answers "cancelled?" while the fetch waits (until the function returns).
  comm::WaitWindowRegistration registration(comm, this);
  if (const int key = GetPendingKey(); key > 0) {
    VARIANT k;
    VariantInit(&k);
    k.vt = VT_I1;
    k.cVal = static_cast<char>(key);
    comm->Request(comm::REQ_OPERATION, 43520, 0, &k);
    SetPendingKey(0);
  }
  if (comm->Request(comm::REQ_GET_DATA, 0, m_bCompressed ? 11 : 4, &v) && (v.vt & VT_ARRAY) && v.parray) {
    const size_t have = std::min<size_t>(screen::kReceived, size_t(v.parray->cbElements) * v.parray->rgsabound[0].cElements);
    const auto* data = static_cast<const uint8_t*>(v.parray->pvData);
    std::vector<uint8_t> pixels(screen::kPixels, 0);
    size_t produced = 0;
    if (m_bCompressed) {
      produced = screen::DecodeRunLength(data, have, pixels.data());
      // A stream that carries no pixel at all (an instrument with no screen to give answers
      // zeros) is no screen: the last one stays, and before the first nothing is drawn rather
      // than a black screen the instrument never showed.
      if (produced == 0) {
        VariantClear(&v);
        m_bFetching = FALSE;
        return;
      }
    } else {
      produced = std::min(have, screen::kPixels);
      std::memcpy(pixels.data(), data, produced);
    }
    // The bitmap keeps its rows bottom-up: bitmap row r is screen row 239 - r.
    std::vector<uint8_t> rows(screen::kPixels, 0);
    const BYTE* previous = m_screen.IsEmpty() ? nullptr : m_screen.GetDIBits();
    for (int r = 0; r < screen::kHeight; ++r) {
      uint8_t* to = rows.data() + static_cast<size_t>(r) * screen::kWidth;
      const size_t from = static_cast<size_t>(screen::kHeight - 1 - r) * screen::kWidth;
      std::memcpy(to, pixels.data() + from, screen::kWidth);
      // A stream that ends early keeps the rest of the previous screen.
      for (size_t k = 0; previous && k < screen::kWidth; ++k)
        if (from + k >= produced) to[k] = previous[static_cast<size_t>(r) * screen::kWidth + k];
    }
    m_screen.SetBitmap(&m_screenInfo, rows.data());
  }
  VariantClear(&v);
  m_bFetching = FALSE;
}

int CScreenGrabberDlg::PictureX() const {
  return (width() - m_nScrollBarWidth - kPictureWidth) / 2;
}

QRect CScreenGrabberDlg::ScreenRect() const {
  if (m_bFullScreen) {
    const int h = height() - 10;
    const int w = static_cast<int>(h * 0.66);
    return QRect((width() - w) / 2, 5, w, h);
  }
  return QRect(PictureX() + 108, ScreenTop(), screen::kWidth, screen::kHeight);
}

int CScreenGrabberDlg::KeyAt(QPoint client) const {
  if (m_bFullScreen || m_picture.isNull()) return 0;
  const int x = client.x() - PictureX(), y = client.y() + m_nScrollY;
  for (const KeyArea& k : kKeys)
    if (x >= k.left && x < k.left + k.width && y >= k.top && y < k.top + k.height) return k.key;
  return 0;
}

void CScreenGrabberDlg::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), QColor(15, 38, 100));
  if (m_screen.IsEmpty() || m_picture.isNull()) return;
  m_nScrollY = m_scroll->value();
  const qreal ratio = devicePixelRatioF();
  // The window may have moved to a screen of another scale.
  if (m_picture.devicePixelRatio() != ratio) m_picture = InstrumentPicture(m_nFamily, ratio);
  if (!m_bFullScreen) p.drawImage(QPoint(PictureX(), -m_nScrollY), m_picture);
  const QRect r = ScreenRect();
  if (m_bFullScreen) m_screen.Stretch(&p, r.topLeft(), r.size());
  else DrawWholePixels(p, m_screen.ToImage(), r, ratio);
}

void CScreenGrabberDlg::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton || !m_pCommMngr || !m_pCommMngr->Interface()) return;
  const int key = KeyAt(e->position().toPoint());
  // One key per fetch: a second click before the next fetch is not taken.
  if (key > 0 && GetPendingKey() == 0) SetPendingKey(key);
}

void CScreenGrabberDlg::contextMenuEvent(QContextMenuEvent* e) {
  m_fetchTimer.stop();
  QMenu menu(this);
  menu.addAction("&Copy to clipboard\tCtrl+C", this, [this] { OnCopy(); });
  menu.addSeparator();
  menu.addAction("&Save bitmap to file\tCtrl+S", this, [this] { OnSave(); });
  menu.addSeparator();
  QAction* full = menu.addAction("&Full Screen\tCtrl+F", this, [this] { OnFullScreen(); });
  full->setCheckable(true);
  full->setChecked(m_bFullScreen);
  menu.exec(e->globalPos());
  if (!m_bCloseAllowed) m_fetchTimer.start();
}

void CScreenGrabberDlg::keyPressEvent(QKeyEvent* e) {
  if (e->modifiers() & Qt::ControlModifier) {
    if (e->key() == Qt::Key_C) return OnCopy();
    if (e->key() == Qt::Key_S) return OnSave();
    if (e->key() == Qt::Key_F) return OnFullScreen();
  }
  QDialog::keyPressEvent(e);
}

void CScreenGrabberDlg::OnCopy() {
  if (!m_pCommMngr || !m_pCommMngr->Interface() || m_screen.IsEmpty()) return;
  m_screen.CopyToClipboard();
}

void CScreenGrabberDlg::OnSave() {
  if (!m_pCommMngr || !m_pCommMngr->Interface()) return;
  const bool running = m_fetchTimer.isActive();
  m_fetchTimer.stop();
  platform::FileRequest r;
  r.open = false;
  r.filters = QStringList{"Bitmap Files(*.bmp) (*.bmp)", "All Files (*)"};
  r.defaultSuffix = "bmp";
  r.parent = this;
  const QString path = platform::Dialogs().GetFileName(r).path;
  // The bitmap goes through a temporary name, so a failed save (or one before any screen came)
  // leaves no file; the user hears of it, and why.
  QString reason;
  if (!path.isEmpty() && !m_screen.Save(path, &reason))
    platform::MessageBoxText(QString("The file %1 could not be written:\n%2").arg(path, reason), QString(),
                             platform::MB_OK | platform::MB_ICONWARNING);
  if (running && !m_bCloseAllowed) m_fetchTimer.start();
}

void CScreenGrabberDlg::OnFullScreen() {
  m_bFullScreen = !m_bFullScreen;
  UpdateScrollBar();
  update();
}

void CScreenGrabberDlg::UpdateScrollBar() {
  const bool show = height() < kScrollMax && !m_bFullScreen;
  m_nScrollBarWidth = show ? kScrollBarWidth : 0;
  m_scroll->setGeometry(width() - kScrollBarWidth, 0, kScrollBarWidth, height());
  m_scroll->setVisible(show);
  // Page up and down move by what the window shows, as a page does everywhere else.
  m_scroll->setPageStep(std::max(1, height()));
}

void CScreenGrabberDlg::resizeEvent(QResizeEvent* e) {
  QDialog::resizeEvent(e);
  UpdateScrollBar();
}

void CScreenGrabberDlg::closeEvent(QCloseEvent* e) {
  m_fetchTimer.stop();
  if (!m_bCloseAllowed) {
    // Closing waits until no fetch runs.
    e->ignore();
    setWindowTitle("CLOSING - PLEASE WAIT...");
    m_closeTimer.start();
    return;
  }
  m_closeTimer.stop();
  platform::Profile::WriteInt("ScreenGrabber", "SGYOffset", m_nScrollY);
  WindowPlacement::Of(*this).Save("ScreenGrabber");
  e->accept();
  QDialog::reject();
}

void CScreenGrabberDlg::reject() {
  // Escape and the close box alike wait for a running fetch.
  if (!m_bCloseAllowed) {
    close();
    return;
  }
  QDialog::reject();
}

void CScreenGrabberDlg::showEvent(QShowEvent* e) {
  platform::RegisterRoleWindow(platform::WindowRole::ScreenViewer, this);
  if (m_bFirstShow) {
    m_bFirstShow = FALSE;
    // The placement of the last viewer, when the profile holds a whole record.
    if (const auto wp = WindowPlacement::Load("ScreenGrabber")) wp->ApplyTo(*this);
    const int offset = platform::Profile::GetInt("ScreenGrabber", "SGYOffset", 160);
    m_nScrollY = offset < 0 ? 160 : std::min(offset, kScrollMax);
    m_scroll->setValue(m_nScrollY);
  }
  UpdateScrollBar();
  QDialog::showEvent(e);
}

void CScreenGrabberDlg::hideEvent(QHideEvent* e) {
  platform::UnregisterRoleWindow(platform::WindowRole::ScreenViewer, this);
  QDialog::hideEvent(e);
}
