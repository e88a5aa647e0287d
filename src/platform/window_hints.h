#pragma once
// Asks the window manager, when there is one, to keep a top-level window in
// place: no moving, resizing, minimising or maximising by the user, and a
// frame with a title bar and a border only. Without a window manager, or on a
// platform other than X11, the request does nothing.

class QWindow;

namespace kv::platform {

void AskToKeepInPlace(QWindow* window);

}  // namespace kv::platform
