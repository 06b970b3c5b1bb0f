// One planted fault per mode, built with the project's sanitizer flags (TOBREL_SANITIZE) for sanitizer-gates-test,
// which runs each mode with the options and suppression lists of tools/test and checks that the gates report it.
//   planted_faults timer    a leak in a timer's slot, which Qt calls while glib's main loop dispatches an event
//   planted_faults engine   a leak in a function of ours that the web engine's library calls (a parent's childEvent,
//                           sent from the scheme handler's constructor, which runs without the engine started)
//   planted_faults gobject  a leak in a callback of ours that gobject calls (as our GStreamer signal handlers are)
//   planted_faults segv     a crash on a thread of ours
#include <QCoreApplication>
#include <QTimer>
#include <QWebEngineUrlSchemeHandler>

#include <glib-object.h>

#include <cstdio>
#include <cstring>
#include <thread>

namespace {

void *volatile kept = nullptr;

// The planted leak: a block whose only pointer is dropped at once.
__attribute__((noinline)) void leakABlock(size_t size)
{
    kept = new char[size];
    kept = nullptr;
}

class SchemeHandler : public QWebEngineUrlSchemeHandler {
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
    void requestStarted(QWebEngineUrlRequestJob *) override {}
};

class Parent : public QObject {
protected:
    void childEvent(QChildEvent *) override { leakABlock(48); }
};

void weakNotify(gpointer, GObject *)
{
    leakABlock(40);
}

} // namespace

int main(int argc, char **argv)
{
    const char *mode = argc > 1 ? argv[1] : "";
    if (std::strcmp(mode, "timer") == 0) {
        QCoreApplication app(argc, argv);
        QTimer::singleShot(0, &app, [&app] {
            leakABlock(24);
            app.quit();
        });
        return app.exec();
    }
    if (std::strcmp(mode, "engine") == 0) {
        QCoreApplication app(argc, argv);
        Parent parent;
        new SchemeHandler(&parent);
        return 0;
    }
    if (std::strcmp(mode, "gobject") == 0) {
        GObject *object = G_OBJECT(g_object_new(G_TYPE_OBJECT, nullptr));
        g_object_weak_ref(object, weakNotify, nullptr);
        g_object_unref(object);
        return 0;
    }
    if (std::strcmp(mode, "segv") == 0) {
        std::thread([] {
            volatile int *nowhere = nullptr;
            *nowhere = 1;
        }).join();
        return 0;
    }
    std::fprintf(stderr, "usage: planted_faults timer|engine|gobject|segv\n");
    return 2;
}
