#pragma once

#include "platform/discordbackend.h"

#include <QByteArray>
#include <QObject>
#include <memory>

class QTimer;

// Shows what the program is doing in the user's Discord client. When the
// client cannot be reached at start the object stays disabled for the whole
// run and ignores every call; nothing is shown to the user.
//
// GUI thread only: the timer, the slots and the backend's callbacks.
class DiscordPresence : public QObject
{
    Q_OBJECT
public:
    // The program's Discord application id; passed when connecting only.
    static constexpr qint64 applicationId = 0;
    static constexpr int callbackIntervalMs = 1000;

    // Connects through `backend` (the system's own when null). On success a
    // 1000 ms timer starts running the backend's callbacks and an activity
    // with empty details is sent.
    explicit DiscordPresence(std::unique_ptr<DiscordBackend> backend = nullptr, QObject* parent = nullptr);
    ~DiscordPresence() override;

    // The process-wide object, built on first use (GUI thread), never destroyed.
    static DiscordPresence* instance();

    bool isDisabled() const { return m_disabled; }
    // Milliseconds since the Unix epoch, taken at construction: the elapsed
    // time shown counts from program start, not from the last update.
    qint64 startTime() const { return m_startTime; }

public slots:
    // `details` is UTF-8; longer than 127 bytes it is cut at a character
    // boundary.
    void updateActivity(const QByteArray& details);
    void runCallbacks();

private:
    std::unique_ptr<DiscordBackend> m_backend;
    qint64 m_startTime;
    bool m_disabled = false;
    QTimer* m_timer = nullptr;
};
