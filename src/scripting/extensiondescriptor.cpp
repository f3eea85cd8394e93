#include "scripting/extensiondescriptor.h"

#include "services/appsettings.h"
#include "services/webaddress.h"
#include "services/jsonfieldhastype.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QUrl>

namespace {

const QStringList kString{QStringLiteral("String")};
const QStringList kArray{QStringLiteral("Array")};

bool readString(const QJsonObject& object, const QString& key, QString* out, bool trim)
{
    QJsonValue value;
    if (!jsonFieldHasType(object, key, kString, &value))
        return false;
    *out = trim ? value.toString().trimmed() : value.toString();
    return true;
}

// Adds the string elements of the array `key`, upper-cased and filtered by
// `allowed` when it is not empty.
bool readSet(const QJsonObject& object, const QString& key, QSet<QString>* out, const QSet<QString>& allowed)
{
    QJsonValue value;
    if (!jsonFieldHasType(object, key, kArray, &value))
        return false;
    for (const QJsonValue& element : value.toArray()) {
        if (!element.isString())
            continue;
        if (allowed.isEmpty()) {
            out->insert(element.toString());
            continue;
        }
        const QString upper = element.toString().toUpper();
        if (allowed.contains(upper))
            out->insert(upper);
    }
    return true;
}

QString hostSetting(const char* key)
{
    const QString base = WebAddress::value(QLatin1String(key));
    const QUrl url(base);
    if (base.isEmpty() || !url.isValid()
        || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")))
        return QString();
    return base;
}

QString withoutTrailingSlash(QString text)
{
    while (text.endsWith(QLatin1Char('/')))
        text.chop(1);
    return text;
}

// The "<owner>/<repository>" of `link` when its host is the configured page
// host; "" otherwise.
QString pagePath(const QString& link)
{
    const QString page = hostSetting(ExtensionDescriptor::pageUrlKey);
    if (page.isEmpty() || QUrl(page).host().compare(QUrl(link).host(), Qt::CaseInsensitive) != 0)
        return QString();
    return ExtensionDescriptor::repositoryPath(link);
}

} // namespace

QString ExtensionDescriptor::fromJson(const QJsonObject& object, ExtensionDescriptor& out)
{
    if (!readString(object, QStringLiteral("name"), &out.name, true))
        return QStringLiteral("name");
    if (!readString(object, QStringLiteral("description"), &out.description, true))
        return QStringLiteral("description");
    if (!readString(object, QStringLiteral("link"), &out.link, true))
        return QStringLiteral("link");
    if (!readString(object, QStringLiteral("commit"), &out.commit, true))
        out.commit.clear();
    if (!readString(object, QStringLiteral("author"), &out.author, true))
        return QStringLiteral("author");
    if (!readString(object, QStringLiteral("version"), &out.version, false))
        return QStringLiteral("version");
    static const QSet<QString> editions{QStringLiteral("JAVA"), QStringLiteral("BEDROCK"), QStringLiteral("CONSOLE")};
    if (!readSet(object, QStringLiteral("editions"), &out.editions, editions))
        return QStringLiteral("editions");
    static const QSet<QString> types{QStringLiteral("NBT_EDITOR_STYLE")};
    if (!readSet(object, QStringLiteral("extension_types"), &out.extensionTypes, types))
        return QStringLiteral("extension_types");
    readSet(object, QStringLiteral("tags"), &out.tags, {});
    return QString();
}

QString ExtensionDescriptor::repositoryPath(const QString& link)
{
    const QUrl url(link, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || url.hasQuery() || url.hasFragment()
        || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")))
        return QString();
    static const QRegularExpression form(QStringLiteral("^/([A-Za-z0-9_-]+)/([A-Za-z0-9_-]+)/?$"));
    const QRegularExpressionMatch match = form.match(url.path(QUrl::FullyDecoded));
    if (!match.hasMatch())
        return QString();
    return match.captured(1) + QLatin1Char('/') + match.captured(2);
}

bool ExtensionDescriptor::commitIsSafe(const QString& commit)
{
    static const QRegularExpression form(QStringLiteral("^[0-9A-Za-z]*$"));
    return form.match(commit).hasMatch();
}

QString ExtensionDescriptor::archiveUrl() const
{
    const QString base = hostSetting(archiveUrlKey);
    const QString path = pagePath(link);
    if (base.isEmpty() || path.isEmpty() || !commitIsSafe(commit))
        return QString();
    const QString host = QUrl(link).host(QUrl::FullyEncoded);
    return base + host + QLatin1Char('/') + path + QStringLiteral("/zip/") + commit;
}

QString ExtensionDescriptor::archiveUrlProblem() const
{
    if (hostSetting(archiveUrlKey).isEmpty())
        return QStringLiteral("no archive address is set (\"%1\").").arg(QLatin1String(archiveUrlKey));
    const QString page = hostSetting(pageUrlKey);
    if (page.isEmpty())
        return QStringLiteral("no repository page address is set (\"%1\").").arg(QLatin1String(pageUrlKey));
    if (repositoryPath(link).isEmpty())
        return QStringLiteral("its link \"%1\" is no repository address.").arg(link);
    if (QUrl(page).host().compare(QUrl(link).host(), Qt::CaseInsensitive) != 0)
        return QStringLiteral("its link \"%1\" is not on the repository host \"%2\".").arg(link, QUrl(page).host());
    if (!commitIsSafe(commit))
        return QStringLiteral("its commit \"%1\" cannot be part of an address.").arg(commit);
    return QString();
}

QString ExtensionDescriptor::thumbnailUrl() const
{
    const QString base = hostSetting(rawUrlKey);
    const QString path = pagePath(link);
    if (base.isEmpty() || path.isEmpty() || !commitIsSafe(commit))
        return QString();
    return withoutTrailingSlash(base) + QLatin1Char('/') + path + QLatin1Char('/') + commit
           + QStringLiteral("/thumbnail.png");
}
