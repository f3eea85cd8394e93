#pragma once

#include <QObject>
#include <QString>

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
// is the setting objectStoreUrlKey (scheme included, no built-in host; unset,
// nothing is fetched and nothing is said). The archive is pinned by its SHA-1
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
    // the pinned archive. Blocking. Failures are posted through Notifs; the
    // default folder is then left empty and without "hash.dat".
    void installDefaultPack();

    // Replaces the pack with one built from the default and built-in folders.
    void loadResourcePacks();

    // Null before the first loadResourcePacks.
    ResourcePack* pack() const { return m_pack; }

    // The pinned archive hash: the setting when it holds 40 lower-case
    // hexadecimal digits, otherwise the default.
    static QString clientArchiveHash();
    // The object store's base address without a trailing "/"; empty when
    // none is set.
    static QString objectStoreUrl();

private:
    ResourcePackManager();

    ResourcePack* m_pack = nullptr;
};
