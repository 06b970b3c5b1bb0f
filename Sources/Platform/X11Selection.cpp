#include "Platform/X11Selection.h"

#include "Platform/X11Support.h"

#include <QMutex>
#include <QMutexLocker>
#include <QThread>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstring>
#include <deque>
#include <functional>
#include <future>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Data above this size goes out in pieces (the INCR protocol), and pieces are this large.
constexpr qsizetype kIncrementalChunk = 256 * 1024;
// Reading a piecewise transfer: the time granted to each piece, the rate assumed for what the owner announces, and
// how much is read at most.
constexpr auto kIncrementalPieceWait = std::chrono::milliseconds(500);
constexpr qint64 kIncrementalBytesPerMs = 4 * 1024;
constexpr qsizetype kIncrementalMaxBytes = 64 * 1024 * 1024;
// A piecewise transfer whose receiver stopped reading is dropped after this long.
constexpr auto kTransferLifetime = std::chrono::seconds(10);

// Targets that describe the selection rather than carry its content.
const char *const kMetaTargets[] = {"TARGETS", "MULTIPLE", "TIMESTAMP", "SAVE_TARGETS", "DELETE",
                                    "INSERT_SELECTION", "INSERT_PROPERTY", "_QT_SELECTION"};

bool isMetaTarget(const QByteArray &name)
{
    for (const char *meta : kMetaTargets) {
        if (name == meta)
            return true;
    }
    return false;
}

int remainingMs(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return int(std::clamp<qint64>(qint64(left), 0, INT_MAX));
}

// Xlib hands 32-bit items over as longs and 16-bit items as shorts; keep them at their real size.
QByteArray packItems(const unsigned char *data, unsigned long items, int format)
{
    if (format == 32) {
        QByteArray packed(qsizetype(items * 4), Qt::Uninitialized);
        const long *values = reinterpret_cast<const long *>(data);
        for (unsigned long i = 0; i < items; ++i) {
            const quint32 value = quint32(values[i]);
            std::memcpy(packed.data() + i * 4, &value, 4);
        }
        return packed;
    }
    return QByteArray(reinterpret_cast<const char *>(data), qsizetype(items * unsigned(format / 8)));
}

void changeProperty(Display *display, Window window, Atom property, Atom type, int format, const char *data,
                    qsizetype bytes)
{
    if (format == 32) {
        const qsizetype items = bytes / 4;
        std::vector<long> values(static_cast<size_t>(items));
        for (qsizetype i = 0; i < items; ++i) {
            quint32 value = 0;
            std::memcpy(&value, data + i * 4, 4);
            values[size_t(i)] = long(value);
        }
        XChangeProperty(display, window, property, type, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char *>(values.data()), int(items));
        return;
    }
    const int itemSize = format / 8;
    XChangeProperty(display, window, property, type, format, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(data), int(bytes / itemSize));
}

struct Property {
    Atom type = None;
    int format = 8;
    QByteArray data;
};

std::optional<Property> readProperty(Display *display, Window window, Atom property, bool remove)
{
    Atom type = None;
    int format = 0;
    unsigned long items = 0, remaining = 0;
    unsigned char *data = nullptr;
    if (XGetWindowProperty(display, window, property, 0, LONG_MAX / 4, remove ? True : False, AnyPropertyType,
                           &type, &format, &items, &remaining, &data) != Success)
        return std::nullopt;
    Property result;
    result.type = type;
    result.format = format == 0 ? 8 : format;
    if (data) {
        result.data = packItems(data, items, result.format);
        XFree(data);
    }
    if (type == None)
        return std::nullopt;
    return result;
}

int selectionIndex(SelectionKind selection)
{
    return selection == SelectionKind::primary ? 0 : 1;
}

// The atom that names `selection` on `display`.
Atom selectionAtom(Display *display, SelectionKind selection)
{
    return selection == SelectionKind::primary ? XA_PRIMARY : XInternAtom(display, "CLIPBOARD", False);
}

// Asks the owner of a selection for its data on a connection of the calling thread, until a deadline counted from
// the reader's making.
class SelectionReader {
public:
    SelectionReader(SelectionKind selection, int timeoutMs)
        : m_deadline(Clock::now() + std::chrono::milliseconds(timeoutMs))
    {
        Display *display = m_connection.display();
        if (!display)
            return;
        m_selection = selectionAtom(display, selection);
        m_window = XCreateSimpleWindow(display, DefaultRootWindow(display), -10, -10, 1, 1, 0, 0, 0);
        XSelectInput(display, m_window, PropertyChangeMask);
        m_property = XInternAtom(display, "_TOBREL_SELECTION", False);
        m_incr = XInternAtom(display, "INCR", False);
    }
    ~SelectionReader()
    {
        if (m_window != None)
            XDestroyWindow(m_connection.display(), m_window);
    }
    Display *display() const { return m_connection.display(); }
    bool isValid() const { return m_window != None; }
    // Whether someone owns the selection now.
    bool isOwned() const { return XGetSelectionOwner(display(), m_selection) != None; }
    Clock::time_point deadline() const { return m_deadline; }

    // The selection's data as `target`; a piecewise transfer may take longer than the deadline (see below).
    std::optional<SelectionFormat> convert(Atom target)
    {
        Display *d = display();
        const Atom selection = m_selection;
        Clock::time_point deadline = m_deadline;
        XDeleteProperty(d, m_window, m_property);
        XConvertSelection(d, selection, target, m_property, m_window, CurrentTime);
        XFlush(d);
        XEvent event;
        const bool answered = waitFor(event, deadline, [&](const XEvent &e) {
            return e.type == SelectionNotify && e.xselection.requestor == m_window &&
                   e.xselection.selection == selection && e.xselection.target == target;
        });
        if (!answered || event.xselection.property == None)
            return std::nullopt;
        std::optional<Property> first = readProperty(d, m_window, event.xselection.property, true);
        if (!first)
            return std::nullopt;
        SelectionFormat result;
        result.target = X11Support::atomName(d, target);
        if (first->type != m_incr) {
            result.type = X11Support::atomName(d, first->type);
            result.format = first->format;
            result.data = first->data;
            return result;
        }
        // Piecewise: each piece arrives as a new value of the property, which is deleted to ask for the next;
        // an empty piece ends the transfer. The owner announces a lower bound of the size: a large selection gets
        // the time its transfer takes, and each piece that comes gives the next one a little more.
        quint32 announced = 0;
        if (first->format == 32 && first->data.size() >= 4)
            std::memcpy(&announced, first->data.constData(), 4);
        const auto transferTime = std::chrono::milliseconds(qint64(announced) / kIncrementalBytesPerMs);
        deadline = std::max(deadline, Clock::now() + kIncrementalPieceWait + transferTime);
        bool typed = false;
        for (;;) {
            const bool piece = waitFor(event, deadline, [&](const XEvent &e) {
                return e.type == PropertyNotify && e.xproperty.window == m_window &&
                       e.xproperty.atom == m_property && e.xproperty.state == PropertyNewValue;
            });
            if (!piece)
                return std::nullopt;
            std::optional<Property> chunk = readProperty(d, m_window, m_property, true);
            if (!chunk)
                return std::nullopt;
            if (!typed) {
                result.type = X11Support::atomName(d, chunk->type);
                result.format = chunk->format;
                typed = true;
            }
            if (chunk->data.isEmpty())
                return result;
            if (result.data.isEmpty() && announced > 0)
                result.data.reserve(qsizetype(std::min<quint32>(announced, kIncrementalMaxBytes)));
            result.data += chunk->data;
            // More than anything reading a selection takes (the detector searches 16 million characters): the
            // rest is not read.
            if (result.data.size() >= kIncrementalMaxBytes)
                return result;
            deadline = std::max(deadline, Clock::now() + kIncrementalPieceWait);
        }
    }

private:
    bool waitFor(XEvent &event, Clock::time_point deadline, const std::function<bool(const XEvent &)> &matches)
    {
        Display *d = display();
        for (;;) {
            while (XPending(d)) {
                XNextEvent(d, &event);
                if (matches(event))
                    return true;
            }
            const int left = remainingMs(deadline);
            if (left <= 0)
                return false;
            pollfd fd{ConnectionNumber(d), POLLIN, 0};
            ::poll(&fd, 1, left);
        }
    }

    Clock::time_point m_deadline;
    X11Support::Connection m_connection;
    Atom m_selection = None;
    Window m_window = None;
    Atom m_property = None;
    Atom m_incr = None;
};

} // namespace

struct X11Selection::Private {
    Display *display = nullptr;
    Window window = None;
    int wakeFd = -1;
    int fixesEventBase = 0;
    bool hasFixes = false;
    QThread *thread = nullptr;
    std::atomic_bool stopRequested{false};
    std::array<Atom, 2> selectionAtoms{};
    Atom targets = None, timestamp = None, multiple = None, incr = None, atomPair = None, timeProperty = None;

    QMutex taskMutex;
    std::deque<std::function<void()>> tasks;

    // Touched on the selection thread only.
    std::array<quint64, 2> changes{};
    struct Owned {
        bool active = false;
        Time time = CurrentTime;
        QList<SelectionFormat> formats;
        std::vector<Atom> targetAtoms;
        std::vector<Atom> typeAtoms;
    };
    std::array<Owned, 2> owned;
    struct Transfer {
        Window requestor = None;
        Atom property = None;
        Atom type = None;
        int format = 8;
        QByteArray data;
        qsizetype offset = 0;
        Clock::time_point lastActivity;
    };
    std::vector<Transfer> transfers;

    void run();
    void wake();
    void runTasks();
    void processEvents();
    void handle(XEvent &event);
    void serve(const XSelectionRequestEvent &request);
    bool answer(Owned &selection, Window requestor, Atom target, Atom property, int depth);
    void continueTransfer(Window requestor, Atom property);
    Time serverTime();
    int indexOf(Atom selection) const;

    // Runs work on the selection thread and waits for its answer.
    template<typename T>
    std::optional<T> call(std::function<T()> work, int timeoutMs = 3000)
    {
        if (!thread)
            return std::nullopt;
        auto promise = std::make_shared<std::promise<T>>();
        std::future<T> future = promise->get_future();
        {
            QMutexLocker lock(&taskMutex);
            tasks.push_back([promise, work = std::move(work)] { promise->set_value(work()); });
        }
        wake();
        if (future.wait_for(std::chrono::milliseconds(timeoutMs)) != std::future_status::ready)
            return std::nullopt;
        return future.get();
    }
};

X11Selection &X11Selection::shared()
{
    static X11Selection instance;
    return instance;
}

X11Selection::X11Selection()
    : d(std::make_unique<Private>())
{
    Display *display = X11Support::openDisplay();
    if (!display)
        return;
    d->display = display;
    d->window = XCreateSimpleWindow(display, DefaultRootWindow(display), -10, -10, 1, 1, 0, 0, 0);
    XSelectInput(display, d->window, PropertyChangeMask);
    d->selectionAtoms
        = {selectionAtom(display, SelectionKind::primary), selectionAtom(display, SelectionKind::clipboard)};
    d->targets = XInternAtom(display, "TARGETS", False);
    d->timestamp = XInternAtom(display, "TIMESTAMP", False);
    d->multiple = XInternAtom(display, "MULTIPLE", False);
    d->incr = XInternAtom(display, "INCR", False);
    d->atomPair = XInternAtom(display, "ATOM_PAIR", False);
    d->timeProperty = XInternAtom(display, "_TOBREL_TIME", False);
    int errorBase = 0;
    if (XFixesQueryExtension(display, &d->fixesEventBase, &errorBase)) {
        d->hasFixes = true;
        const unsigned long mask = XFixesSetSelectionOwnerNotifyMask | XFixesSelectionWindowDestroyNotifyMask |
                                   XFixesSelectionClientCloseNotifyMask;
        for (Atom selection : d->selectionAtoms)
            XFixesSelectSelectionInput(display, d->window, selection, mask);
    }
    XSync(display, False);
    d->wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    Private *p = d.get();
    d->thread = QThread::create([p] { p->run(); });
    d->thread->setObjectName(QStringLiteral("com.tobrel.selection"));
    d->thread->start();
}

X11Selection::~X11Selection()
{
    if (d->thread) {
        d->stopRequested = true;
        d->wake();
        d->thread->wait();
        delete d->thread;
    }
    if (d->wakeFd >= 0)
        ::close(d->wakeFd);
    X11Support::closeDisplay(d->display);
}

bool X11Selection::isAvailable() const
{
    return d->thread != nullptr;
}

quint64 X11Selection::changeCount(SelectionKind selection)
{
    Private *p = d.get();
    const int index = selectionIndex(selection);
    return d->call<quint64>([p, index] {
                  // The round trip puts every owner change made so far into the queue; count them all.
                  XSync(p->display, False);
                  p->processEvents();
                  return p->changes[size_t(index)];
              })
        .value_or(0);
}

std::optional<quint64> X11Selection::ownerClient(SelectionKind selection)
{
    X11Support::Connection connection;
    if (!connection)
        return std::nullopt;
    const Window owner = XGetSelectionOwner(connection.display(), selectionAtom(connection.display(), selection));
    if (owner == None)
        return std::nullopt;
    return X11Support::clientOf(connection.display(), owner);
}

std::optional<QString> X11Selection::text(SelectionKind selection, int timeoutMs)
{
    SelectionReader reader(selection, timeoutMs);
    if (!reader.isValid() || !reader.isOwned())
        return std::nullopt;
    Display *display = reader.display();
    const char *targets[] = {"UTF8_STRING", "text/plain;charset=utf-8", "STRING", "TEXT"};
    for (const char *name : targets) {
        const std::optional<SelectionFormat> format = reader.convert(XInternAtom(display, name, False));
        if (!format)
            continue;
        if (format->type == "STRING")
            return QString::fromLatin1(format->data);
        if (format->type == "UTF8_STRING" || qstrcmp(name, "text/plain;charset=utf-8") == 0)
            return QString::fromUtf8(format->data);
        return QString::fromLocal8Bit(format->data);
    }
    return std::nullopt;
}

std::optional<QList<SelectionFormat>> X11Selection::snapshot(SelectionKind selection, int timeoutMs)
{
    SelectionReader reader(selection, timeoutMs);
    if (!reader.isValid())
        return std::nullopt;
    if (!reader.isOwned())
        return QList<SelectionFormat>{};
    Display *display = reader.display();
    const std::optional<SelectionFormat> list = reader.convert(XInternAtom(display, "TARGETS", False));
    if (!list || list->format != 32)
        return std::nullopt;
    std::vector<Atom> atoms;
    for (qsizetype i = 0; i + 4 <= list->data.size(); i += 4) {
        quint32 value = 0;
        std::memcpy(&value, list->data.constData() + i, 4);
        if (value != None)
            atoms.push_back(Atom(value));
    }
    QList<SelectionFormat> formats;
    QList<QByteArray> seen;
    for (Atom target : atoms) {
        const QByteArray name = X11Support::atomName(display, target);
        if (name.isEmpty() || isMetaTarget(name) || seen.contains(name))
            continue;
        seen.append(name);
        // Running out of time before every format was asked for would give an incomplete copy.
        if (remainingMs(reader.deadline()) <= 0)
            return std::nullopt;
        if (std::optional<SelectionFormat> format = reader.convert(target))
            formats.append(*format);
    }
    return formats;
}

bool X11Selection::clear(SelectionKind selection)
{
    Private *p = d.get();
    const int index = selectionIndex(selection);
    return d->call<bool>([p, index] {
                  XSetSelectionOwner(p->display, p->selectionAtoms[size_t(index)], None, p->serverTime());
                  p->owned[size_t(index)] = {};
                  XSync(p->display, False);
                  return true;
              })
        .value_or(false);
}

bool X11Selection::write(SelectionKind selection, const QList<SelectionFormat> &formats)
{
    Private *p = d.get();
    const int index = selectionIndex(selection);
    return d->call<bool>([p, index, formats] {
                  Private::Owned owned;
                  owned.formats = formats;
                  for (const SelectionFormat &format : formats) {
                      owned.targetAtoms.push_back(XInternAtom(p->display, format.target.constData(), False));
                      owned.typeAtoms.push_back(format.type.isEmpty()
                                                    ? Atom(XA_STRING)
                                                    : XInternAtom(p->display, format.type.constData(), False));
                  }
                  const Atom atom = p->selectionAtoms[size_t(index)];
                  owned.time = p->serverTime();
                  XSetSelectionOwner(p->display, atom, p->window, owned.time);
                  if (XGetSelectionOwner(p->display, atom) != p->window)
                      return false;
                  owned.active = true;
                  p->owned[size_t(index)] = std::move(owned);
                  return true;
              })
        .value_or(false);
}

void X11Selection::Private::wake()
{
    if (wakeFd < 0)
        return;
    const quint64 one = 1;
    [[maybe_unused]] const ssize_t written = ::write(wakeFd, &one, sizeof one);
}

void X11Selection::Private::run()
{
    const int xfd = ConnectionNumber(display);
    while (!stopRequested) {
        runTasks();
        processEvents();
        const auto now = Clock::now();
        std::erase_if(transfers, [&](const Transfer &t) { return now - t.lastActivity > kTransferLifetime; });
        pollfd fds[2] = {{xfd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
        ::poll(fds, 2, 1000);
        if (fds[1].revents & POLLIN) {
            quint64 count = 0;
            [[maybe_unused]] const ssize_t read = ::read(wakeFd, &count, sizeof count);
        }
    }
}

void X11Selection::Private::runTasks()
{
    for (;;) {
        std::function<void()> task;
        {
            QMutexLocker lock(&taskMutex);
            if (tasks.empty())
                return;
            task = std::move(tasks.front());
            tasks.pop_front();
        }
        task();
        processEvents();
    }
}

void X11Selection::Private::processEvents()
{
    while (XPending(display)) {
        XEvent event;
        XNextEvent(display, &event);
        handle(event);
    }
}

int X11Selection::Private::indexOf(Atom selection) const
{
    for (size_t i = 0; i < selectionAtoms.size(); ++i) {
        if (selectionAtoms[i] == selection)
            return int(i);
    }
    return -1;
}

void X11Selection::Private::handle(XEvent &event)
{
    if (hasFixes && event.type == fixesEventBase + XFixesSelectionNotify) {
        const auto *notify = reinterpret_cast<const XFixesSelectionNotifyEvent *>(&event);
        const int index = indexOf(notify->selection);
        if (index >= 0)
            ++changes[size_t(index)];
        return;
    }
    switch (event.type) {
    case SelectionRequest:
        serve(event.xselectionrequest);
        break;
    case SelectionClear: {
        const int index = indexOf(event.xselectionclear.selection);
        if (index >= 0)
            owned[size_t(index)] = {};
        break;
    }
    case PropertyNotify:
        if (event.xproperty.window != window && event.xproperty.state == PropertyDelete)
            continueTransfer(event.xproperty.window, event.xproperty.atom);
        break;
    default:
        break;
    }
}

void X11Selection::Private::serve(const XSelectionRequestEvent &request)
{
    XEvent reply{};
    reply.xselection.type = SelectionNotify;
    reply.xselection.display = display;
    reply.xselection.requestor = request.requestor;
    reply.xselection.selection = request.selection;
    reply.xselection.target = request.target;
    reply.xselection.property = None;
    reply.xselection.time = request.time;
    // Very old clients name no property; the target then doubles as one.
    const Atom property = request.property != None ? request.property : request.target;
    const int index = indexOf(request.selection);
    if (index >= 0) {
        Owned &selection = owned[size_t(index)];
        const bool current = selection.active && (request.time == CurrentTime || request.time >= selection.time);
        if (current && answer(selection, request.requestor, request.target, property, 0))
            reply.xselection.property = property;
    }
    XSendEvent(display, request.requestor, False, NoEventMask, &reply);
    XFlush(display);
}

bool X11Selection::Private::answer(Owned &selection, Window requestor, Atom target, Atom property, int depth)
{
    if (target == targets) {
        std::vector<quint32> list{quint32(targets), quint32(timestamp), quint32(multiple)};
        for (Atom atom : selection.targetAtoms)
            list.push_back(quint32(atom));
        changeProperty(display, requestor, property, XA_ATOM, 32, reinterpret_cast<const char *>(list.data()),
                       qsizetype(list.size() * 4));
        return true;
    }
    if (target == timestamp) {
        const quint32 time = quint32(selection.time);
        changeProperty(display, requestor, property, XA_INTEGER, 32, reinterpret_cast<const char *>(&time), 4);
        return true;
    }
    if (target == multiple && depth == 0) {
        // A list of (target, property) pairs; a pair that cannot be answered gets None as its target.
        std::optional<Property> pairs = readProperty(display, requestor, property, false);
        if (!pairs || pairs->format != 32)
            return false;
        QByteArray data = pairs->data;
        for (qsizetype i = 0; i + 8 <= data.size(); i += 8) {
            quint32 pairTarget = 0, pairProperty = 0;
            std::memcpy(&pairTarget, data.constData() + i, 4);
            std::memcpy(&pairProperty, data.constData() + i + 4, 4);
            if (!answer(selection, requestor, Atom(pairTarget), Atom(pairProperty), depth + 1)) {
                const quint32 none = None;
                std::memcpy(data.data() + i, &none, 4);
            }
        }
        changeProperty(display, requestor, property, atomPair, 32, data.constData(), data.size());
        return true;
    }
    for (size_t i = 0; i < selection.targetAtoms.size(); ++i) {
        if (selection.targetAtoms[i] != target)
            continue;
        const SelectionFormat &format = selection.formats[qsizetype(i)];
        const int bits = (format.format == 16 || format.format == 32) ? format.format : 8;
        if (format.data.size() > kIncrementalChunk) {
            XSelectInput(display, requestor, PropertyChangeMask);
            const quint32 size = quint32(format.data.size());
            changeProperty(display, requestor, property, incr, 32, reinterpret_cast<const char *>(&size), 4);
            transfers.push_back({requestor, property, selection.typeAtoms[i], bits, format.data, 0, Clock::now()});
        } else {
            changeProperty(display, requestor, property, selection.typeAtoms[i], bits, format.data.constData(),
                           format.data.size());
        }
        return true;
    }
    return false;
}

void X11Selection::Private::continueTransfer(Window requestor, Atom property)
{
    for (auto it = transfers.begin(); it != transfers.end(); ++it) {
        if (it->requestor != requestor || it->property != property)
            continue;
        const qsizetype size = qMin(kIncrementalChunk, it->data.size() - it->offset);
        changeProperty(display, requestor, property, it->type, it->format, it->data.constData() + it->offset, size);
        it->offset += size;
        it->lastActivity = Clock::now();
        if (size == 0) {
            // The empty piece that ends the transfer has gone out.
            const Window done = it->requestor;
            transfers.erase(it);
            const bool stillReading =
                std::any_of(transfers.begin(), transfers.end(), [&](const Transfer &t) { return t.requestor == done; });
            if (!stillReading)
                XSelectInput(display, done, NoEventMask);
        }
        XFlush(display);
        return;
    }
}

Time X11Selection::Private::serverTime()
{
    // An empty append to a property of our own window makes the server send a PropertyNotify with its time.
    XChangeProperty(display, window, timeProperty, XA_STRING, 8, PropModeAppend, nullptr, 0);
    XEvent event;
    struct Match {
        Window window;
        Atom property;
    } match{window, timeProperty};
    XIfEvent(
        display, &event,
        [](Display *, XEvent *e, XPointer argument) -> Bool {
            const auto *m = reinterpret_cast<const Match *>(argument);
            return e->type == PropertyNotify && e->xproperty.window == m->window && e->xproperty.atom == m->property;
        },
        reinterpret_cast<XPointer>(&match));
    return event.xproperty.time;
}
