#pragma once

#include "Platform/KeyboardEventTap.h"

#include <QList>

#include <memory>

// A keyboard tap the test drives by hand: events are delivered on the test's thread, as if the tap thread had
// seen them, and each call answers whether the monitor asked to swallow the event.
class FakeKeyboardEventTap : public KeyboardEventTap {
public:
    struct Record {
        int starts = 0;
        int stops = 0;
        int resynchronizations = 0;
        QList<Hotkey> hotkeys;
        Callbacks callbacks;
        StartResult nextResult = StartResult::started;
    };

    explicit FakeKeyboardEventTap(std::shared_ptr<Record> record)
        : m_record(std::move(record))
    {
    }

    StartResult start(const Hotkey &hotkey, Callbacks callbacks) override
    {
        ++m_record->starts;
        if (m_record->nextResult != StartResult::started)
            return m_record->nextResult;
        m_record->hotkeys.append(hotkey);
        m_record->callbacks = std::move(callbacks);
        return StartResult::started;
    }
    void stop() override { ++m_record->stops; }
    void setHotkey(const Hotkey &hotkey) override { m_record->hotkeys.append(hotkey); }
    void resynchronize() override { ++m_record->resynchronizations; }

private:
    std::shared_ptr<Record> m_record;
};
