#pragma once

#include <QImage>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QSet>

#include <algorithm>
#include <functional>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

// The X display as the benchmarks that drive the real program read it: the program's mapped windows (the window
// manager's client list and _NET_WM_PID), their place on the screen, and the screen's pixels.
class BenchScreen {
public:
    BenchScreen()
        : m_display(XOpenDisplay(nullptr))
    {
        if (!m_display)
            return;
        m_clientList = XInternAtom(m_display, "_NET_CLIENT_LIST", False);
        m_pid = XInternAtom(m_display, "_NET_WM_PID", False);
        m_close = XInternAtom(m_display, "_NET_CLOSE_WINDOW", False);
    }
    ~BenchScreen()
    {
        if (m_display)
            XCloseDisplay(m_display);
    }
    BenchScreen(const BenchScreen &) = delete;
    BenchScreen &operator=(const BenchScreen &) = delete;

    bool isOpen() const { return m_display != nullptr; }

    QSet<unsigned long> mappedOf(qint64 pid) const
    {
        QSet<unsigned long> found;
        for (const unsigned long window : property(DefaultRootWindow(m_display), m_clientList, XA_WINDOW)) {
            const QList<unsigned long> owner = property(window, m_pid, XA_CARDINAL);
            if (owner.isEmpty() || qint64(owner.first()) != pid)
                continue;
            XWindowAttributes attributes;
            if (XGetWindowAttributes(m_display, window, &attributes) && attributes.map_state == IsViewable)
                found.insert(window);
        }
        return found;
    }

    // Whether a picture shows along the horizontal line through the middle of `window`: at least a fifth of the
    // line's pixels (0xRRGGBB) are the picture's.
    bool showsPicture(unsigned long window, const std::function<bool(unsigned long pixel)> &isPicturePixel) const
    {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(m_display, window, &attributes) || attributes.map_state != IsViewable)
            return false;
        const QPoint corner = origin(window);
        const int screenWidth = DisplayWidth(m_display, DefaultScreen(m_display));
        const int screenHeight = DisplayHeight(m_display, DefaultScreen(m_display));
        const int left = std::max(0, corner.x()), right = std::min(screenWidth, corner.x() + attributes.width);
        const int row = corner.y() + attributes.height / 2;
        if (right - left < 10 || row < 0 || row >= screenHeight)
            return false;
        XImage *line =
            XGetImage(m_display, DefaultRootWindow(m_display), left, row, unsigned(right - left), 1, AllPlanes, ZPixmap);
        if (!line)
            return false;
        int picture = 0;
        for (int i = 0; i < right - left; ++i)
            picture += isPicturePixel(XGetPixel(line, i, 0)) ? 1 : 0;
        XDestroyImage(line);
        return picture * 5 >= right - left;
    }

    // The window's place and size on the screen; empty when it is not mapped.
    QRect frame(unsigned long window) const
    {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(m_display, window, &attributes) || attributes.map_state != IsViewable)
            return {};
        return QRect(origin(window), QSize(attributes.width, attributes.height));
    }

    // How many pixels (0xRRGGBB) of `area` of the screen pass `matches`.
    int countPixels(const QRect &area, const std::function<bool(unsigned long pixel)> &matches) const
    {
        const QRect shown = area.intersected(
            QRect(0, 0, DisplayWidth(m_display, DefaultScreen(m_display)), DisplayHeight(m_display, DefaultScreen(m_display))));
        if (shown.isEmpty())
            return 0;
        XImage *image = XGetImage(m_display, DefaultRootWindow(m_display), shown.x(), shown.y(), unsigned(shown.width()),
                                  unsigned(shown.height()), AllPlanes, ZPixmap);
        if (!image)
            return 0;
        int count = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x)
                count += matches(XGetPixel(image, x, y)) ? 1 : 0;
        XDestroyImage(image);
        return count;
    }

    // The window's size (its client area); empty when it is not mapped.
    QSize size(unsigned long window) const
    {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(m_display, window, &attributes) || attributes.map_state != IsViewable)
            return {};
        return QSize(attributes.width, attributes.height);
    }

    // What the screen shows in `area` (cut to the screen), as the display server has it.
    QImage grab(const QRect &area) const
    {
        const QRect shown = area.intersected(
            QRect(0, 0, DisplayWidth(m_display, DefaultScreen(m_display)), DisplayHeight(m_display, DefaultScreen(m_display))));
        if (shown.isEmpty())
            return {};
        XImage *image = XGetImage(m_display, DefaultRootWindow(m_display), shown.x(), shown.y(), unsigned(shown.width()),
                                  unsigned(shown.height()), AllPlanes, ZPixmap);
        if (!image)
            return {};
        QImage picture(shown.size(), QImage::Format_RGB32);
        for (int y = 0; y < shown.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(picture.scanLine(y));
            for (int x = 0; x < shown.width(); ++x)
                line[x] = QRgb(XGetPixel(image, x, y)) | 0xff000000u;
        }
        XDestroyImage(image);
        return picture;
    }

    // Where the window's top-left corner is on the screen.
    QPoint origin(unsigned long window) const
    {
        int x = 0, y = 0;
        Window child = 0;
        XTranslateCoordinates(m_display, window, DefaultRootWindow(m_display), 0, 0, &x, &y, &child);
        return QPoint(x, y);
    }

    // Asks the window manager to close the window, as its close button does.
    void close(unsigned long window) const
    {
        XEvent event {};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = m_close;
        event.xclient.format = 32;
        event.xclient.data.l[0] = CurrentTime;
        event.xclient.data.l[1] = 2;
        XSendEvent(m_display, DefaultRootWindow(m_display), False, SubstructureRedirectMask | SubstructureNotifyMask,
                   &event);
        XFlush(m_display);
    }

private:
    QList<unsigned long> property(unsigned long window, Atom name, Atom type) const
    {
        QList<unsigned long> values;
        Atom actualType = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char *data = nullptr;
        if (XGetWindowProperty(m_display, window, name, 0, 4096, False, type, &actualType, &format, &count, &after,
                               &data) == Success && data && format == 32) {
            const auto *items = reinterpret_cast<const unsigned long *>(data);
            for (unsigned long i = 0; i < count; ++i)
                values.append(items[i]);
        }
        if (data)
            XFree(data);
        return values;
    }

    Display *m_display = nullptr;
    Atom m_clientList = 0;
    Atom m_pid = 0;
    Atom m_close = 0;
};
