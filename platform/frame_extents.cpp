#include "platform/frame_extents.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QWidget>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

namespace lobeview::platform {

namespace {

struct FreeReply {
  void operator()(void* reply) const { std::free(reply); }
};
template <class T>
using Reply = std::unique_ptr<T, FreeReply>;

// The atoms for the names, asked for together: one round trip to the display, not one each.
template <std::size_t n>
std::array<xcb_atom_t, n> atoms(xcb_connection_t* c, const std::array<const char*, n>& names) {
  std::array<xcb_intern_atom_cookie_t, n> cookies{};
  for (std::size_t i = 0; i < n; ++i) {
    cookies[i] = xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(names[i])), names[i]);
  }
  std::array<xcb_atom_t, n> result{};
  for (std::size_t i = 0; i < n; ++i) {
    Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(c, cookies[i], nullptr));
    result[i] = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
  }
  return result;
}

bool supported_by_window_manager(xcb_connection_t* c, xcb_window_t root, xcb_atom_t supported,
                                 xcb_atom_t wanted) {
  Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
      c, xcb_get_property(c, 0, root, supported, XCB_ATOM_ATOM, 0, 4096), nullptr));
  if (!reply || reply->format != 32) return false;
  const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
  const int count = xcb_get_property_value_length(reply.get()) / 4;
  for (int i = 0; i < count; ++i) {
    if (atoms[i] == wanted) return true;
  }
  return false;
}

// left, right, top, bottom in device pixels, once the window manager has set them.
std::optional<QMargins> read_extents(xcb_connection_t* c, xcb_window_t window, xcb_atom_t extents) {
  Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
      c, xcb_get_property(c, 0, window, extents, XCB_ATOM_CARDINAL, 0, 4), nullptr));
  if (!reply || reply->format != 32 || reply->value_len != 4) return std::nullopt;
  const auto* v = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
  return QMargins(static_cast<int>(v[0]), static_cast<int>(v[2]), static_cast<int>(v[1]),
                  static_cast<int>(v[3]));
}

}  // namespace

std::optional<QMargins> request_frame_extents(QWidget* window) {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) return std::nullopt;
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  xcb_connection_t* c = x11 != nullptr ? x11->connection() : nullptr;
  if (c == nullptr) return std::nullopt;
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  const auto [supported, request, extents] =
      atoms<3>(c, {"_NET_SUPPORTED", "_NET_REQUEST_FRAME_EXTENTS", "_NET_FRAME_EXTENTS"});
  if (request == XCB_ATOM_NONE || !supported_by_window_manager(c, root, supported, request)) {
    return std::nullopt;
  }
  // The toolkit's window exists from here on, not yet mapped.
  const auto id = static_cast<xcb_window_t>(window->winId());
  xcb_client_message_event_t message{};
  message.response_type = XCB_CLIENT_MESSAGE;
  message.format = 32;
  message.window = id;
  message.type = request;
  xcb_send_event(c, 0, root,
                 XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                 reinterpret_cast<const char*>(&message));
  xcb_flush(c);
  // A window manager that supports the request answers at once, but on a busy machine it may
  // take a few hundred milliseconds, and a window placed before its frame is known moves once
  // framed; wait up to a second, and not at all for one that does not support the request.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(1000);
  while (std::chrono::steady_clock::now() < deadline) {
    if (const std::optional<QMargins> device = read_extents(c, id, extents)) {
      const qreal ratio = window->devicePixelRatioF();
      auto logical = [ratio](int v) { return static_cast<int>(std::lround(v / ratio)); };
      return QMargins(logical(device->left()), logical(device->top()), logical(device->right()),
                      logical(device->bottom()));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return std::nullopt;
}

}  // namespace lobeview::platform
