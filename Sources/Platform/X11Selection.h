#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

enum class SelectionKind { primary, clipboard };

// One representation of a selection's content: what the owner answered when asked for `target`.
struct SelectionFormat {
    QByteArray target; // the name asked for: "UTF8_STRING", "image/png", …
    QByteArray type;   // the type the owner answered with
    int format = 8;    // bits per item: 8, 16 or 32
    QByteArray data;   // the items; 16- and 32-bit items in host byte order

    bool operator==(const SelectionFormat &other) const = default;
};

// The X11 selections PRIMARY (the last text selected with the mouse or keyboard) and CLIPBOARD (the last copy).
// A thread of its own, with its own X connection, counts every change of owner (XFixes) and, after write(),
// owns the selection and hands the written formats to any application that asks, until another client takes
// the selection. Reads open a short connection on the caller's thread and wait at most the given time. Any thread;
// the owner of a selection read here must answer on its own thread (a selection owned by this process's Qt
// clipboard needs the main thread free).
class X11Selection {
public:
    static X11Selection &shared();
    ~X11Selection();

    bool isAvailable() const;

    // How many times the selection changed owner since it was first watched. Every change made before the call
    // is counted (the call waits for a round trip to the server).
    quint64 changeCount(SelectionKind selection);
    // The client (X connection) that owns the selection, or nothing when it has no owner.
    std::optional<quint64> ownerClient(SelectionKind selection);

    // The selection as text (UTF-8, else Latin-1); nothing when it has no owner or no text.
    std::optional<QString> text(SelectionKind selection, int timeoutMs);
    // Every format the owner offers, with its data: an empty list when there is no owner, nothing when the owner
    // did not say which formats it has. Formats it does not deliver in time are left out.
    std::optional<QList<SelectionFormat>> snapshot(SelectionKind selection, int timeoutMs);

    // Leaves the selection without owner.
    bool clear(SelectionKind selection);
    // Takes the selection and serves these formats from now on.
    bool write(SelectionKind selection, const QList<SelectionFormat> &formats);

private:
    X11Selection();
    struct Private;
    std::unique_ptr<Private> d;
};
