#pragma once

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QString>
#include <QVector>
#include <atomic>
#include <memory>

class WorldAccess;

// Finds readable names (and, for Java Edition, face pictures) for the player
// files of a world, once, on a thread of its own:
//   Java Edition  asks the profile service (setting profileServiceUrlKey) for
//                 each "playerdata/<UUID>.dat"; its name, then the face cut
//                 from the skin that the profile names;
//   console       reads the "UUID" string of each player entry of the save;
//   Bedrock       nothing.
// Results go out as signals; the path is the file's virtual path.
//
// Everything the walk needs (edition, folder, the console player entries) is
// copied from the world when the worker is made, on the GUI thread, so the
// world may go while the worker still runs. requestStop() (any thread) ends
// the walk before the next request or player.
class WorldFilePlayerFetchingWorker : public QObject
{
    Q_OBJECT
public:
    // Base address of the profile service (scheme included). Unset, the game
    // maker's own host; set empty, no request is made.
    static constexpr const char* profileServiceUrlKey = "network/profileServiceUrl";
    static constexpr const char* profilePath = "/session/minecraft/profile/";

    // GUI thread; takes the console entries under the world's lock.
    explicit WorldFilePlayerFetchingWorker(WorldAccess* world);

    // The face of a skin picture: the s x s square at (s, s), s = width / 8.
    // Null when the picture is null or narrower than 8 pixels.
    static QImage skinFace(const QImage& skin);

    // A shared flag, so that whoever asks for the stop may outlive or
    // predecease the worker.
    std::shared_ptr<std::atomic<bool>> stopFlag() const { return m_stop; }
    void requestStop() { m_stop->store(true); }

public slots:
    void process();

signals:
    void finished();
    void playerNameFetched(QString path, QString name);
    // A QImage, not a pixmap: pixmaps belong to the GUI thread, which turns
    // the face into one on arrival.
    void playerIconFetched(QString path, QImage icon);

private:
    struct ConsoleEntry
    {
        QString name;
        QByteArray data;
    };

    void fetchJava();
    void readConsole();
    bool stopped() const { return m_stop->load(); }

    int m_platform;
    QString m_folder;
    QString m_serviceUrl;
    QVector<ConsoleEntry> m_consoleEntries;
    std::shared_ptr<std::atomic<bool>> m_stop = std::make_shared<std::atomic<bool>>(false);
};
