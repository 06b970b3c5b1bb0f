#pragma once

#include <QString>

// A small tmpfs mounted for one test, so that writes meet a real full file system rather than a simulated error.
// Mounting needs root (CI runs the suite as root); elsewhere isMounted() is false and the test skips.
class FullDisk {
public:
    // Mounts a tmpfs of `kib` KiB at `mountPoint` (made when missing).
    explicit FullDisk(const QString &mountPoint, int kib = 512);
    // Unmounts, also while something still has a file open there.
    ~FullDisk();
    FullDisk(const FullDisk &) = delete;
    FullDisk &operator=(const FullDisk &) = delete;

    bool isMounted() const { return m_mounted; }
    QString path() const { return m_path; }
    // Why it is not mounted, for the skip message.
    QString whyNot() const { return m_whyNot; }

    // Takes every free block with one filler file: the next byte anyone writes there meets ENOSPC.
    void fill();
    // Frees what fill() took.
    void drain();

private:
    QString m_path;
    QString m_whyNot;
    bool m_mounted = false;
};
