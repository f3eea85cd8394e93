#include "services/discordpresence.h"

#include <QDateTime>
#include <QDebug>
#include <QTimer>

namespace {

// At most `limit` bytes of UTF-8 without splitting a character.
QByteArray cutUtf8(const QByteArray& text, int limit)
{
    if (text.size() <= limit)
        return text;
    int end = limit;
    // text[end] is the first byte left out; while it continues a character,
    // that character began inside the kept part and must go as well.
    while (end > 0 && (static_cast<unsigned char>(text.at(end)) & 0xC0) == 0x80)
        --end;
    return text.left(end);
}

} // namespace

DiscordPresence::DiscordPresence(std::unique_ptr<DiscordBackend> backend, QObject* parent)
    : QObject(parent)
    , m_backend(backend ? std::move(backend) : createDefaultDiscordBackend())
    , m_startTime(QDateTime::currentMSecsSinceEpoch())
{
    if (m_backend->create(applicationId) != DiscordBackend::Ok) {
        m_disabled = true;
        return;
    }
    m_timer = new QTimer(this);
    connect(m_timer, &QTimer::timeout, this, &DiscordPresence::runCallbacks);
    m_timer->setInterval(callbackIntervalMs);
    m_timer->start();
    updateActivity(QByteArray());
}

DiscordPresence::~DiscordPresence() = default;

DiscordPresence* DiscordPresence::instance()
{
    static DiscordPresence* const presence = new DiscordPresence();
    return presence;
}

void DiscordPresence::updateActivity(const QByteArray& details)
{
    if (m_disabled)
        return;
    DiscordActivity activity;
    activity.details = cutUtf8(details, DiscordActivity::maxDetailsBytes);
    activity.startTimeMs = m_startTime;
    activity.largeImage = QByteArrayLiteral("logo");
    activity.largeText = QByteArrayLiteral("Voxelry");
    m_backend->updateActivity(activity, [](int result) {
        if (result != DiscordBackend::Ok)
            qDebug().noquote() << QStringLiteral("ERROR-Discord Update Activity Error: ") + QString::number(result);
    });
}

void DiscordPresence::runCallbacks()
{
    if (!m_disabled)
        m_backend->runCallbacks();
}
