#include "platform/tray_icon.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QSystemTrayIcon>
#include <QWidget>
#include <cstdlib>
#include <cstring>

namespace kadrion {

QtTrayIcon::QtTrayIcon(const QIcon& icon) : picture_(icon) {}

QtTrayIcon::~QtTrayIcon() {
  if (icon_) icon_->hide();
}

bool QtTrayIcon::Available() const { return QSystemTrayIcon::isSystemTrayAvailable(); }

void QtTrayIcon::SetShown(bool shown) {
  if (!shown) {
    if (icon_) icon_->hide();
    return;
  }
  if (!icon_) {
    icon_ = std::make_unique<QSystemTrayIcon>(picture_);
    icon_->setToolTip(QStringLiteral("Кадрион"));
    connect(icon_.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
      if (reason == QSystemTrayIcon::Trigger) emit LeftClicked();
    });
  }
  icon_->show();
}

bool QtTrayIcon::Shown() const { return icon_ && icon_->isVisible(); }

namespace {

xcb_atom_t Atom(xcb_connection_t* connection, const char* name) {
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
      connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
  if (!reply) return XCB_ATOM_NONE;
  const xcb_atom_t atom = reply->atom;
  std::free(reply);
  return atom;
}

}  // namespace

void QtTrayIcon::ShowTaskbarButton(QWidget& window, bool shown) {
  // Only on X itself: other platforms (the offscreen one too) may answer the X interface without
  // a connection.
  if (QGuiApplication::platformName() != QLatin1String("xcb") || !window.isVisible()) return;
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
  if (!connection) return;
  const xcb_setup_t* setup = xcb_get_setup(connection);
  const xcb_screen_iterator_t screens = xcb_setup_roots_iterator(setup);
  if (!screens.data) return;
  const xcb_atom_t state = Atom(connection, "_NET_WM_STATE");
  const xcb_atom_t skip = Atom(connection, "_NET_WM_STATE_SKIP_TASKBAR");
  if (state == XCB_ATOM_NONE || skip == XCB_ATOM_NONE) return;
  // The request of the EWMH for a mapped window: the window manager adds or removes the state.
  xcb_client_message_event_t message;
  std::memset(&message, 0, sizeof message);
  message.response_type = XCB_CLIENT_MESSAGE;
  message.format = 32;
  message.window = static_cast<xcb_window_t>(window.winId());
  message.type = state;
  message.data.data32[0] = shown ? 0 : 1;  // _NET_WM_STATE_REMOVE, _NET_WM_STATE_ADD
  message.data.data32[1] = skip;
  message.data.data32[3] = 1;  // from an application
  xcb_send_event(connection, 0, screens.data->root,
                 XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&message));
  xcb_flush(connection);
}

}  // namespace kadrion
