/*
 * Translates one X event at a time into window messages, appended to the caller's list in the
 * order they should be handled; an event of no interest appends nothing. The translation state
 * carries the size, the minimized flag and the held keys from one event to the next, so events
 * must be passed in the order they arrived. Extension events are passed on whatever their window,
 * while the others count only when they belong to the state's window.
 */
#include "engine/platform/x11_event_translation.h"

#include <X11/Xutil.h>

namespace tq::x11 {
namespace {

WindowMsg message(const TranslationState& state, WindowMessage kind, WParam wparam = 0,
                  LParam lparam = 0) {
    return {state.window, kind, wparam, lparam};
}

// Reads the size and the maximized flag from the state, so both must be current before the call. A
// maximized 1920x1080 window gives wparam 2 and lparam 0x04380780, the height in the high word.
WindowMsg sizeMessage(const TranslationState& state) {
    const SizeKind kind = state.maximized ? SizeKind::Maximized : SizeKind::Restored;
    return message(state, WindowMessage::Size, static_cast<WParam>(kind),
                   packPoint(static_cast<int>(state.width), static_cast<int>(state.height)));
}

// The held-key bit must be read before it is overwritten, since it tells a first press from a
// repeat. For key code 38 the first press gives key data 0x00260001, another press without a
// release between them 0x40260001, and the release 0xC0260001.
void translateKey(XKeyEvent& key, TranslationState& state, std::vector<WindowMsg>& out) {
    const bool released = key.type == KeyRelease;
    const unsigned code = key.keycode & 0xFFu;
    const bool wasDown = state.keysDown.test(code);
    state.keysDown.set(code, !released);
    // Index 0 picks the symbol without modifiers, so a key keeps the same virtual key while Shift
    // is held and its release matches its press.
    const KeySym sym = XLookupKeysym(&key, 0);
    out.push_back(message(state, released ? WindowMessage::KeyUp : WindowMessage::KeyDown,
                          static_cast<WParam>(sym), keyData(code, wasDown, released)));
}

void translateButton(const XButtonEvent& button, const TranslationState& state,
                     std::vector<WindowMsg>& out) {
    const bool down = button.type == ButtonPress;
    WindowMessage kind;
    switch (button.button) {
    case Button1: kind = down ? WindowMessage::LButtonDown : WindowMessage::LButtonUp; break;
    case Button2: kind = down ? WindowMessage::MButtonDown : WindowMessage::MButtonUp; break;
    case Button3: kind = down ? WindowMessage::RButtonDown : WindowMessage::RButtonUp; break;
    default: return;  // wheel and extra buttons: the input feeds read them as raw input
    }
    out.push_back(message(state, kind, 0, packPoint(button.x, button.y)));
}

// Focus moving between our own sub-windows, or grabs, are not changes of the window's focus.
bool isRealFocusChange(const XFocusChangeEvent& focus) {
    return focus.mode != NotifyGrab && focus.mode != NotifyUngrab &&
           focus.detail != NotifyInferior && focus.detail != NotifyPointer;
}

void translateFocus(const XFocusChangeEvent& focus, const TranslationState& state,
                    std::vector<WindowMsg>& out) {
    if (!isRealFocusChange(focus))
        return;
    const bool gained = focus.type == FocusIn;
    // Activation is queued ahead of the focus message, for gain and loss alike.
    out.push_back(message(state, WindowMessage::Activate, gained ? 1 : 0));
    out.push_back(message(state, gained ? WindowMessage::SetFocus : WindowMessage::KillFocus));
}

void translateConfigure(const XConfigureEvent& configure, TranslationState& state,
                        std::vector<WindowMsg>& out) {
    const unsigned width = static_cast<unsigned>(configure.width);
    const unsigned height = static_cast<unsigned>(configure.height);
    if (width == state.width && height == state.height)
        return;  // a move only
    // The new size must be stored before sizeMessage runs, which takes it from the state; it is
    // also what the next configure event is compared with.
    state.width = width;
    state.height = height;
    out.push_back(sizeMessage(state));
}

// A wake message becomes a Null message, so that a waiting loop has something to return. Window
// manager protocols share one message type and name the protocol in the first long, which is valid
// only for format 32; protocols other than the delete request are dropped.
void translateClientMessage(const XClientMessageEvent& client, const TranslationState& state,
                            std::vector<WindowMsg>& out) {
    if (client.message_type == state.wake)
        out.push_back(message(state, WindowMessage::Null));
    else if (client.message_type == state.protocols && client.format == 32 &&
        static_cast<Atom>(client.data.l[0]) == state.deleteWindow)
        out.push_back(message(state, WindowMessage::Close));
}

void translateStructure(XEvent& event, TranslationState& state, std::vector<WindowMsg>& out) {
    switch (event.type) {
    case ConfigureNotify: translateConfigure(event.xconfigure, state, out); break;
    // A map event carries no size, so the last known one is sent again.
    case MapNotify:
        state.minimized = false;
        out.push_back(sizeMessage(state));
        break;
    // The stored width and height stay untouched, which lets the next map event report them.
    case UnmapNotify:
        state.minimized = true;
        out.push_back(message(state, WindowMessage::Size, static_cast<WParam>(SizeKind::Minimized)));
        break;
    case DestroyNotify: out.push_back(message(state, WindowMessage::Destroy)); break;
    default: break;
    }
}

} // namespace

void translateEvent(XEvent& event, TranslationState& state, std::vector<WindowMsg>& out) {
    // This test must precede the window check: a generic event has no window member, so
    // xany.window would read unrelated fields. Without fetched cookie data there is nothing to
    // hand on. The message points into the event itself, so the event and its data must outlive
    // the handling of the message.
    if (event.type == GenericEvent) {
        if (event.xcookie.data)
            out.push_back(message(state, WindowMessage::Input, 0,
                                  reinterpret_cast<LParam>(&event.xcookie)));
        return;
    }
    if (event.xany.window != state.window)
        return;
    switch (event.type) {
    case KeyPress:
    case KeyRelease: translateKey(event.xkey, state, out); break;
    case ButtonPress:
    case ButtonRelease: translateButton(event.xbutton, state, out); break;
    case MotionNotify:
        out.push_back(message(state, WindowMessage::SetCursor, static_cast<WParam>(state.window)));
        out.push_back(message(state, WindowMessage::MouseMove, 0,
                              packPoint(event.xmotion.x, event.xmotion.y)));
        break;
    case FocusIn:
    case FocusOut: translateFocus(event.xfocus, state, out); break;
    case ClientMessage: translateClientMessage(event.xclient, state, out); break;
    default: translateStructure(event, state, out); break;
    }
}

} // namespace tq::x11
