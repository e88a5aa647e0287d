#include "platform/window_hints.h"

#include <QGuiApplication>
#include <QWindow>

#ifdef KVARELON_HAVE_XCB
#include <xcb/xcb.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#endif

namespace kv::platform {

#ifdef KVARELON_HAVE_XCB
namespace {

// The Motif window manager hints, which window managers from the simplest
// (openbox, fluxbox) to the big desktops read for the functions they offer.
constexpr std::uint32_t kHintsFunctions = 1U << 0U;
constexpr std::uint32_t kHintsDecorations = 1U << 1U;
constexpr std::uint32_t kFunctionClose = 1U << 5U;
constexpr std::uint32_t kDecorationBorder = 1U << 1U;
constexpr std::uint32_t kDecorationTitle = 1U << 3U;

xcb_atom_t Atom(xcb_connection_t* connection, const char* name, std::uint16_t length) {
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, length, name), nullptr);
    if (reply == nullptr) return XCB_ATOM_NONE;
    const xcb_atom_t atom = reply->atom;
    std::free(reply);  // NOLINT(cppcoreguidelines-no-malloc): xcb replies are malloc'ed
    return atom;
}

}  // namespace
#endif

void AskToKeepInPlace(QWindow* window) {
#ifdef KVARELON_HAVE_XCB
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (window == nullptr || x11 == nullptr || x11->connection() == nullptr) return;
    xcb_connection_t* connection = x11->connection();
    static constexpr char kMotif[] = "_MOTIF_WM_HINTS";
    const xcb_atom_t motif = Atom(connection, kMotif, sizeof kMotif - 1);
    if (motif == XCB_ATOM_NONE) return;
    // flags, functions, decorations, input mode, status. Closing stays: it asks the
    // exit question like the exit menu.
    const std::array<std::uint32_t, 5> hints = {kHintsFunctions | kHintsDecorations, kFunctionClose,
                                                kDecorationBorder | kDecorationTitle, 0, 0};
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(window->winId()), motif,
                        motif, 32, static_cast<std::uint32_t>(hints.size()), hints.data());
    xcb_flush(connection);
#else
    (void)window;
#endif
}

}  // namespace kv::platform
