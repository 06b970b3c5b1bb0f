#pragma once

#include <QtGlobal>

// Key presses made on the user's behalf through the XTEST extension: the server treats them like presses of the
// real keyboard (events sent with XSendEvent are marked as sent and many applications ignore them). Each call
// opens its own short X connection: any thread.
namespace SyntheticKeystrokes {

// Releases every key that is down now (a hotkey and its modifiers still held would turn Ctrl+C into another
// combination), then presses and releases Ctrl+C. Refuses (false) when `expectedWindow` is no longer the
// active window. The held keys are not pressed again afterwards: doing so leaves modifiers stuck.
bool sendCopy(quint64 expectedWindow);

// Presses or releases the key that produces the keysym.
bool press(quint32 keysym);
bool release(quint32 keysym);

} // namespace SyntheticKeystrokes
