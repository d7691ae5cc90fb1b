#pragma once

class QWidget;

namespace nivora {

// The application's rules for mouse and keyboard input that no single
// control keeps by itself, applied to every widget by one application-wide
// event filter:
//
// - The wheel scrolls what lies under the pointer. A drop-down never takes
//   it (it changes by click or by keys while focused), and a spin box or a
//   slider only while it has the keyboard focus; otherwise the wheel goes to
//   the enclosing page, which scrolls. None of them takes focus from the
//   wheel.
// - Enter and keypad Enter activate the focused button (push, tool, check
//   or radio button, rail and bar items, segments, chips) as Space does, and
//   the current item of a focused list, as a double click does.
// - A dialog window takes the keyboard focus when it is shown, also without
//   a window manager to give it, so that Escape and Enter reach it.
//
// Installing more than once installs it once; it lives as long as the
// application object.
void installInputPolicy();

// Whether `widget` edits text or a value with the keys that also move
// through pages and lists (arrows, Home, End, Page Up and Down): line and
// text editors that accept input, spin boxes, drop-downs and sliders.
bool takesNavigationKeys(const QWidget *widget);

} // namespace nivora
