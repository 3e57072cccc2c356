/*
 * Lays out, shows and runs a modal message window directly with Xlib. The constructor opens a
 * connection, computes the layout from the font's cell size and maps the window; run then blocks
 * on events until one of them yields an answer. Drawing and hit testing both read the stored
 * layout, so what is painted and what can be clicked agree. The flags choose the buttons, the
 * window states and the answer for a dismissal. Destroying the dialog releases its X resources and
 * then the connection.
 */
#include "engine/platform/message_dialog.h"

#include "engine/platform/x11_display.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <algorithm>
#include <utility>

namespace tq {
namespace {

// Counted in bytes, like every line length here, so a multi-byte character takes several columns.
constexpr size_t kWrapColumns = 64;
constexpr int kButtonColumns = 10;

// Fills lines greedily and appends at least one, so an empty paragraph becomes a blank line.
// Repeated spaces inside a line survive, because the empty word between them still adds its
// separator; at the start of a line they vanish.
void wrapParagraph(std::string_view paragraph, std::vector<std::string>& lines) {
    std::string line;
    size_t at = 0;
    // The test includes the size itself, so that an empty paragraph gets one pass; after the last
    // word, at is size + 1 and the loop ends.
    while (at <= paragraph.size()) {
        size_t end = paragraph.find(' ', at);
        if (end == std::string_view::npos)
            end = paragraph.size();
        std::string_view word = paragraph.substr(at, end - at);
        at = end + 1;
        // A word of 150 bytes gives two lines of 64, and the remaining 22 go on as an ordinary
        // word that others may follow.
        while (word.size() > kWrapColumns) {  // a word wider than a line is cut
            // The pending line has to go out first, or the pieces of the long word would come
            // before the text that precedes it.
            if (!line.empty())
                lines.push_back(std::exchange(line, {}));
            lines.emplace_back(word.substr(0, kWrapColumns));
            word.remove_prefix(kWrapColumns);
        }
        // The 1 is the separating space: after a line of 60, a word of 3 makes exactly 64 and
        // fits, while one of 4 makes 65 and starts a new line.
        if (!line.empty() && line.size() + 1 + word.size() > kWrapColumns)
            lines.push_back(std::exchange(line, {}));
        line += (line.empty() ? "" : " ") + std::string(word);
    }
    lines.push_back(line);
}

// Never empty: any button value other than yes/no/cancel gives the single OK. The Return key
// relies on this when it takes the first button.
std::vector<std::pair<MessageBoxAnswer, const char*>> buttonsOf(uint32_t flags) {
    if ((flags & kMessageBoxButtonMask) == kMessageBoxYesNoCancel)
        return {{MessageBoxAnswer::Yes, "Yes"},
                {MessageBoxAnswer::No, "No"},
                {MessageBoxAnswer::Cancel, "Cancel"}};
    return {{MessageBoxAnswer::Ok, "OK"}};
}

} // namespace

// Needs no display, just the cell size. For "Hi" with an OK button and cells of 6 by 15, the
// margin is 12 and the button 60 by 22. The text needs 2 * 6 + 24 = 36 and the button row 72 + 12
// = 84, so the width is 84; the button's top is at 12 + 15 + 12 = 39 and the height is 39 + 22 +
// 12 = 73.
MessageDialogLayout layoutMessageDialog(std::string_view text, uint32_t flags, int charWidth,
                                        int lineHeight) {
    MessageDialogLayout layout;
    layout.margin = 2 * charWidth;
    layout.lineHeight = lineHeight;
    size_t start = 0;
    // Each newline ends a paragraph, so two in a row leave a blank line, and so does one at the
    // end of the text.
    for (size_t end = text.find('\n'); start <= text.size(); end = text.find('\n', start)) {
        if (end == std::string_view::npos)
            end = text.size();
        wrapParagraph(text.substr(start, end - start), layout.lines);
        start = end + 1;
    }
    size_t columns = 0;
    for (const std::string& line : layout.lines)
        columns = std::max(columns, line.size());
    const auto buttons = buttonsOf(flags);
    const int buttonWidth = kButtonColumns * charWidth;
    const int buttonHeight = lineHeight + lineHeight / 2;
    // Each button is counted with the margin to its right; the left margin of the row is added
    // when the width is chosen.
    const int buttonsWidth = static_cast<int>(buttons.size()) * (buttonWidth + layout.margin);
    layout.width = std::max(static_cast<int>(columns) * charWidth + 2 * layout.margin,
                            buttonsWidth + layout.margin);
    const int buttonY = layout.margin + static_cast<int>(layout.lines.size()) * lineHeight + layout.margin;
    layout.height = buttonY + buttonHeight + layout.margin;
    // Aligns the row to the right edge: in a window 200 wide with a row of 72, the button starts
    // at 128 and ends at 188, one margin of 12 from the edge.
    int x = layout.width - buttonsWidth;
    for (const auto& [answer, label] : buttons) {
        layout.buttons.push_back({answer, label, x, buttonY, buttonWidth, buttonHeight});
        x += buttonWidth + layout.margin;
    }
    return layout;
}

MessageBoxAnswer dismissAnswer(uint32_t flags) {
    return (flags & kMessageBoxButtonMask) == kMessageBoxYesNoCancel ? MessageBoxAnswer::Cancel
                                                                     : MessageBoxAnswer::Ok;
}

// Owns the connection and everything made on it. A null display marks a dialog that failed to
// open, and then the other members keep their defaults.
struct MessageDialog::Native {
    Display* display = nullptr;
    Window window = 0;
    GC gc = nullptr;
    XFontStruct* font = nullptr;
    Atom deleteWindow = 0;
    uint32_t flags = 0;
    MessageDialogLayout layout;

    ~Native();
    void loadFont();
    void createWindow(const MessageBoxRecord& record);
    void setWindowProperties(const MessageBoxRecord& record);
    void draw();
    MessageBoxAnswer answerTo(XEvent& event);
};

// The connection closes last, since each of the other calls needs it.
MessageDialog::Native::~Native() {
    if (!display)
        return;
    if (font)
        XFreeFont(display, font);
    if (gc)
        XFreeGC(display, gc);
    if (window)
        XDestroyWindow(display, window);
    XCloseDisplay(display);
}

// Needs the graphics context to exist already. When the font is not found, font stays null and the
// sizing and drawing code use fixed measures instead.
void MessageDialog::Native::loadFont() {
    font = XLoadQueryFont(display, "fixed");
    if (font)
        XSetFont(display, gc, font->fid);
}

// Reads the layout for the size hints, so the layout must be computed first. It runs before the
// window is mapped, so that the window manager finds the properties when the window appears.
void MessageDialog::Native::setWindowProperties(const MessageBoxRecord& record) {
    XStoreName(display, window, record.title.c_str());
    const Atom utf8 = x11::atom(display, "UTF8_STRING");
    XChangeProperty(display, window, x11::atom(display, "_NET_WM_NAME"), utf8, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(record.title.data()),
                    static_cast<int>(record.title.size()));
    deleteWindow = x11::atom(display, "WM_DELETE_WINDOW");
    // Makes the close button send a ClientMessage, which answerTo turns into an answer. Without
    // this protocol a window manager may cut the connection instead, and Xlib then ends the
    // process by default.
    XSetWMProtocols(display, window, &deleteWindow, 1);
    const Atom type = x11::atom(display, "_NET_WM_WINDOW_TYPE_DIALOG");
    // Xlib reads format 32 data as an array of long, whatever the size of long; Atom is an
    // unsigned long and fits that.
    XChangeProperty(display, window, x11::atom(display, "_NET_WM_WINDOW_TYPE"), XA_ATOM, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&type), 1);
    std::vector<Atom> states;
    // A system-modal box is also kept above other windows, so it gets both states, while a topmost
    // one gets the first alone.
    if (flags & (kMessageBoxTopMost | kMessageBoxSystemModal))
        states.push_back(x11::atom(display, "_NET_WM_STATE_ABOVE"));
    if (flags & kMessageBoxSystemModal)
        states.push_back(x11::atom(display, "_NET_WM_STATE_MODAL"));
    XChangeProperty(display, window, x11::atom(display, "_NET_WM_STATE"), XA_ATOM, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(states.data()),
                    static_cast<int>(states.size()));
    XSizeHints* hints = XAllocSizeHints();
    hints->flags = PMinSize | PMaxSize;
    // Equal minimum and maximum ask the window manager for a fixed size, as the layout is computed
    // once and does not follow a resize.
    hints->min_width = hints->max_width = layout.width;
    hints->min_height = hints->max_height = layout.height;
    XSetWMNormalHints(display, window, hints);
    XFree(hints);
}

void MessageDialog::Native::createWindow(const MessageBoxRecord& record) {
    const int screen = DefaultScreen(display);
    const int charWidth = font ? font->max_bounds.width : 6;
    const int lineHeight = font ? font->ascent + font->descent + 2 : 15;
    layout = layoutMessageDialog(record.text, record.flags, charWidth, lineHeight);
    // Centres the window; the lower bound of 0 keeps its top left corner visible when the dialog
    // is larger than the display.
    const int x = std::max(0, (DisplayWidth(display, screen) - layout.width) / 2);
    const int y = std::max(0, (DisplayHeight(display, screen) - layout.height) / 2);
    XSetWindowAttributes attributes{};
    attributes.background_pixel = WhitePixel(display, screen);
    // The close request needs no bit here, because ClientMessage events arrive whatever the mask.
    attributes.event_mask = ExposureMask | KeyPressMask | ButtonPressMask;
    window = XCreateWindow(display, RootWindow(display, screen), x, y,
                           static_cast<unsigned>(layout.width), static_cast<unsigned>(layout.height),
                           1, CopyFromParent, InputOutput, CopyFromParent,
                           CWBackPixel | CWEventMask, &attributes);
    setWindowProperties(record);
    XMapRaised(display, window);
    XFlush(display);
}

void MessageDialog::Native::draw() {
    XClearWindow(display, window);
    const int ascent = font ? font->ascent : 11;
    // XDrawString takes the baseline rather than the top of the text, hence the added ascent.
    int y = layout.margin + ascent;
    for (const std::string& line : layout.lines) {
        XDrawString(display, window, gc, layout.margin, y, line.data(), static_cast<int>(line.size()));
        y += layout.lineHeight;
    }
    for (const auto& button : layout.buttons) {
        XDrawRectangle(display, window, gc, button.x, button.y, static_cast<unsigned>(button.width),
                       static_cast<unsigned>(button.height));
        const int labelWidth = font ? XTextWidth(font, button.label.data(), static_cast<int>(button.label.size()))
                                    : static_cast<int>(button.label.size()) * 6;
        XDrawString(display, window, gc, button.x + (button.width - labelWidth) / 2,
                    button.y + (button.height + ascent) / 2 - 1, button.label.data(),
                    static_cast<int>(button.label.size()));
    }
    XFlush(display);
}

// Returns Unanswered for whatever makes no choice, which keeps run waiting.
MessageBoxAnswer MessageDialog::Native::answerTo(XEvent& event) {
    switch (event.type) {
    case Expose:
        // Exposes come in groups, and count tells how many still follow. draw repaints the whole
        // window, so once at the last is enough.
        if (event.xexpose.count == 0)
            draw();
        break;
    case KeyPress: {
        const KeySym key = XLookupKeysym(&event.xkey, 0);
        if (key == XK_Return || key == XK_KP_Enter)
            return layout.buttons.front().answer;
        if (key == XK_Escape)
            return dismissAnswer(flags);
        break;
    }
    case ButtonPress:
        for (const auto& button : layout.buttons)
            if (event.xbutton.button == Button1 && button.contains(event.xbutton.x, event.xbutton.y))
                return button.answer;
        break;
    case ClientMessage:
        if (static_cast<Atom>(event.xclient.data.l[0]) == deleteWindow)
            return dismissAnswer(flags);
        break;
    default: break;
    }
    return MessageBoxAnswer::Unanswered;
}

// The order matters: the font is set on the graphics context, and createWindow sizes the layout
// from the font.
MessageDialog::MessageDialog(const MessageBoxRecord& record) : native_(std::make_unique<Native>()) {
    x11::display();  // the first Xlib call of the process must be the one that enables threads
    native_->display = XOpenDisplay(nullptr);
    if (!native_->display)
        return;
    native_->flags = record.flags;
    native_->gc = XCreateGC(native_->display, DefaultRootWindow(native_->display), 0, nullptr);
    XSetForeground(native_->display, native_->gc, BlackPixel(native_->display, DefaultScreen(native_->display)));
    native_->loadFont();
    native_->createWindow(record);
}

MessageDialog::~MessageDialog() = default;

bool MessageDialog::ok() const { return native_->display != nullptr; }

uint64_t MessageDialog::windowId() const { return native_->window; }

const MessageDialogLayout& MessageDialog::layout() const { return native_->layout; }

MessageBoxAnswer MessageDialog::run() {
    if (!ok())
        return MessageBoxAnswer::Unanswered;
    MessageBoxAnswer answer = MessageBoxAnswer::Unanswered;
    while (answer == MessageBoxAnswer::Unanswered) {
        XEvent event;
        // Blocks until an event arrives. The connection belongs to this dialog, so no other
        // window's events are taken here.
        XNextEvent(native_->display, &event);
        answer = native_->answerTo(event);
    }
    return answer;
}

} // namespace tq
