#pragma once

#include <QObject>

// Desktop events the application reacts to: the machine waking from sleep (logind's PrepareForSleep(false) on
// the system bus) and a request to terminate (SIGTERM, SIGINT, SIGHUP). A thread of its own hears the request and
// begins the end there (SessionEnd: its clock starts at the signal, whatever the main thread is doing), then tells
// the main thread, so that quit handling runs. Create one on the main thread.
class SystemEvents : public QObject {
    Q_OBJECT
public:
    explicit SystemEvents(QObject *parent = nullptr);
    ~SystemEvents() override;

    // Whether a termination was requested: from then on nothing may wait for the user (a logout does not wait). True
    // from the moment the request is heard, before the main thread is told. Any thread.
    static bool isTerminating();
    // Takes over SIGTERM, SIGINT and SIGHUP from here on, before any SystemEvents exists: a request that comes while
    // the program is still starting begins the end's clock at once and is told to the first SystemEvents (whose event
    // loop then quits) instead of ending the process at once, unclean. Call once, early, on the main thread.
    static void catchTermination();

Q_SIGNALS:
    void didWake();
    void terminationRequested();

private Q_SLOTS:
    void prepareForSleep(bool sleeping);
};
