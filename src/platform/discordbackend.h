#pragma once

#include <QByteArray>
#include <QtGlobal>
#include <functional>
#include <memory>

// The rich-presence connection to the user's Discord client, seen through the
// few operations the program needs. DiscordPresence (services) drives it from
// the GUI thread only; a backend need not be thread-safe.

// One activity as the presence sends it. Texts are UTF-8 bytes without a
// terminating zero; the presence keeps details within maxDetailsBytes.
struct DiscordActivity
{
    static constexpr int maxDetailsBytes = 127;

    QByteArray details;
    qint64 startTimeMs = 0; // milliseconds since the Unix epoch
    QByteArray largeImage;
    QByteArray largeText;
};

class DiscordBackend
{
public:
    // Result codes: 0 is success, anything else a failure the caller only logs.
    enum Result : int { Ok = 0, NotRunning = 1, NotInstalled = 2 };

    using ResultCallback = std::function<void(int result)>;

    virtual ~DiscordBackend() = default;

    // Connects for the given application. A backend that returns anything but
    // Ok is never called again.
    virtual int create(qint64 applicationId) = 0;

    // Replaces the shown activity. `done` is called once with the outcome,
    // possibly later from within runCallbacks().
    virtual void updateActivity(const DiscordActivity& activity, ResultCallback done) = 0;

    // Delivers pending callbacks; called about once a second.
    virtual void runCallbacks() = 0;
};

// The backend of this system. No Discord client library exists here, so it
// always reports NotInstalled and the presence stays disabled.
std::unique_ptr<DiscordBackend> createDefaultDiscordBackend();
