#pragma once

#include <QJsonObject>
#include <QSet>
#include <QString>

// What describes one extension: an installed extension's "manifest.json" and
// every value of the extension hub document have this form. Every text comes
// from outside and is shown as plain text only.
struct ExtensionDescriptor
{
    QString name;
    QString version;      // compared as a plain string by the update check
    QString description;
    QString author;
    QString link;         // the repository page on the code-hosting service
    QString commit;       // the commit this listing stands for; "" when absent
    QSet<QString> tags;
    QSet<QString> editions;       // "JAVA", "BEDROCK", "CONSOLE"
    QSet<QString> extensionTypes; // "NBT_EDITOR_STYLE"

    // Settings holding the code-hosting service's repository page, archive
    // and raw-content hosts; unset, each reads as the service's public host
    // (WebAddress::value). While one is set empty the addresses below
    // are empty and nothing is fetched. A link is
    // only followed when its host is the page host's: an entry of the hub
    // cannot point a download at a server of its choosing.
    static constexpr const char* pageUrlKey = "network/extensionPageUrl";
    static constexpr const char* archiveUrlKey = "network/extensionArchiveUrl";
    static constexpr const char* rawUrlKey = "network/extensionRawUrl";

    // Fills `out` from `object`, keys in the order name, description, link,
    // commit, author, version, editions, extension_types, tags. The first
    // required key that is missing or of another type ends the parse, so the
    // fields after it keep what they held; "commit" is optional. Returns
    // that key ("" when every required key was read).
    static QString fromJson(const QJsonObject& object, ExtensionDescriptor& out);

    // The "<owner>/<repository>" of `link`, or "" when the link is no http or
    // https address of exactly that form with names that are safe as a
    // folder and an extension id (no ".", ",", "\" or control characters).
    static QString repositoryPath(const QString& link);

    // Whether a commit may become part of an address and a folder name
    // (letters and digits only; empty is allowed).
    static bool commitIsSafe(const QString& commit);

    // The archive host + the link's host and path + "/zip/" + commit; empty
    // when no archive or page host is set, or the link is not a repository
    // address on the page host.
    QString archiveUrl() const;
    // Why archiveUrl() is empty, as the end of a sentence ("no archive
    // address is set (...)."); empty when it is not.
    QString archiveUrlProblem() const;
    // The raw-content host + "/<owner>/<repository>/" + commit +
    // "/thumbnail.png"; empty under the same conditions.
    QString thumbnailUrl() const;
};
