#pragma once

#include "render/blockmodel.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector3D>
#include <QVector>
#include <atomic>

class BlockMesh;
class BlockState;
class ResourcePack;

// Process-wide owner of the merged resource pack.
//
// installDefaultPack makes sure the game's client archive has been fetched
// once and its blockstates, models and textures unpacked into
// "<working dir>/APP/resource_packs/default"; loadResourcePacks then builds
// the pack from that folder and the built-in ":/resource_packs/vxl_compatibility"
// (which wins where both have a file).
//
// The archive comes from the game maker's object store, whose base address
// is the setting objectStoreUrlKey (scheme included; unset, the game maker's
// own host; set to "", nothing is fetched and nothing is said). The archive is pinned by its SHA-1
// (setting clientArchiveHashKey, defaultClientArchiveHash when unset): the
// request asks for it by that hash, a body of another hash is refused before
// it is unpacked, and "hash.dat" holds it once the pack is installed.
//
// Threads: instance() and installDefaultPack run on the start-up worker's
// thread before any reader exists (installDefaultPack blocks it while the
// network thread downloads); afterwards the pack is only read. No lock.
class ResourcePackManager : public QObject
{
    Q_OBJECT
public:
    static constexpr const char* objectStoreUrlKey = "network/objectStoreUrl";
    static constexpr const char* clientArchiveHashKey = "network/clientArchiveHash";
    static constexpr const char* defaultClientArchiveHash = "05b6f1c6b46a29d6ea82b4e0d42190e42402030f";

    // Created on first use (not locked: the first call comes from start-up).
    static ResourcePackManager* instance();

    ~ResourcePackManager() override;

    // Downloads and unpacks the default pack unless "hash.dat" already names
    // the pinned archive. Blocking. Failures are posted through Notifs (a
    // failed download as information, downloadFailedText: the program goes
    // on without the textures); the default folder is then left empty and
    // without "hash.dat", so that the next start tries again.
    void installDefaultPack();
    // What a failed download of the game's archive says: what was being
    // fetched, why it failed (`reason`, the network's own words) and that
    // the program carries on.
    static QString downloadFailedText(const QString& reason);

    // Replaces the pack with one built from the default and built-in folders.
    void loadResourcePacks();
    // Whether the loaded pack holds any texture of the game's own (from the
    // default folder). Without them the maps draw only the built-in pack's
    // few blocks. Any thread.
    bool hasGameTextures() const { return m_gameTextures.load(); }

    // Null before the first loadResourcePacks.
    ResourcePack* pack() const { return m_pack; }

    // The pinned archive hash: the setting when it holds 40 lower-case
    // hexadecimal digits, otherwise the default.
    static QString clientArchiveHash();
    // The object store's base address without a trailing "/": the setting,
    // the game maker's host when it is unset, empty when it is set empty.
    static QString objectStoreUrl();

    // Block models (blockmodelloader.cpp). They read the current pack and
    // fill the caller's model; nothing is cached and nothing is logged. Safe
    // from any thread once the pack is loaded.

    // Loads the variants that fit the state's properties with their model
    // chains. False when the pack (or its blockstate file for the block) is
    // missing; true otherwise, also when no variant matched.
    bool loadBlockModel(const BlockState* state, BlockModel& model) const;
    // The variants of a blockstate document that fit the properties text
    // ("key=value" pairs joined by commas).
    QVector<ModelVariant> parseBlockstate(const QJsonObject& blockstate, const QByteArray& states) const;
    // One model chain by name (item models). Always true.
    bool loadModelByName(const QString& name, BlockModel& model, ModelVariant& variant) const;
    // One model and its parents, child first. A model already in the chain
    // being loaded is skipped, so a parent loop ends.
    void loadModel(const QString& name, ModelVariant& variant, BlockModel& model) const;
    // Appends one element, rotated by the variant.
    void parseElement(const QJsonObject& element, ModelVariant& variant, BlockModel& model) const;
    // The vertex data of the model's elements; owned by the caller.
    static BlockMesh* buildBlockMesh(const BlockModel& model);

    static bool variantMatches(const QByteArray& states, const QByteArray& key);
    static bool whenMatches(const QJsonObject& when, const QList<QByteArray>& stateParts);
    static bool conditionMatches(const QJsonObject& condition, const QList<QByteArray>& stateParts);
    // p -> R * S * (p - origin) + origin; R turns by angle degrees about the
    // axis, S scales the two axes across it by 2 - cos(angle) when rescale.
    static void rotatePoints(QVector<QVector3D>& points, const QVector3D& origin, float angle,
                             const QVector3D& axis, bool rescale);

signals:
    // While installDefaultPack downloads the archive: bytes received and in
    // all (-1 when unknown). Emitted on the network thread, at most once per
    // kProgressStep bytes and at the end; connect it queued or re-emit it.
    void downloadProgress(qint64 received, qint64 total);
    // After loadResourcePacks, on its thread.
    void packsLoaded();

private:
    static constexpr qint64 kProgressStep = 256 * 1024;

    void loadModelChain(const QString& name, ModelVariant& variant, BlockModel& model, QStringList& chain) const;
    quint32 textureCell(const QString& value, const ModelVariant& variant) const;

    ResourcePackManager();

    ResourcePack* m_pack = nullptr;
    std::atomic<bool> m_gameTextures{false};
};
