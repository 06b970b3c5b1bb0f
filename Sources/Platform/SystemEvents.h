#pragma once

#include <QObject>

class QSocketNotifier;

// Desktop events the application reacts to: the machine waking from sleep (logind's PrepareForSleep(false) on
// the system bus) and a request to terminate (SIGTERM, SIGINT, SIGHUP), turned into an orderly quit of the
// event loop so that quit handling runs. Create one on the main thread.
class SystemEvents : public QObject {
    Q_OBJECT
public:
    explicit SystemEvents(QObject *parent = nullptr);
    ~SystemEvents() override;

    // Whether a termination was requested: from then on nothing may wait for the user (a logout does not wait).
    static bool isTerminating();
    // Takes over SIGTERM, SIGINT and SIGHUP from here on, before any SystemEvents exists: a request that comes while
    // the program is still starting waits for the first one (whose event loop then quits) instead of ending the
    // process at once, unclean. Call once, early, on the main thread before other threads start.
    static void catchTermination();

Q_SIGNALS:
    void didWake();
    void terminationRequested();

private Q_SLOTS:
    void prepareForSleep(bool sleeping);

private:
    void readSignal();

    QSocketNotifier *m_notifier = nullptr;
};
