#pragma once

// Extensions on disk and on a loopback hub for the page's tests.

#include "extensionsettings.h"

#include "extensions/extensionentrywidget.h"
#include "scripting/extensiondescriptor.h"
#include "scripting/extensionsmanager.h"
#include "services/appsettings.h"
#include "services/webapi.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPair>

namespace extfix {

const QString kCommit = QStringLiteral("0123456789abcdef0123456789abcdef01234567");
const QString kOther = QStringLiteral("fedcba9876543210fedcba9876543210fedcba98");

inline AppSettings* settings()
{
    return AppSettings::instance();
}

// A fresh working directory with an empty extensions folder, no hosts but
// the repository page host, and no hub document.
inline void resetWorld()
{
    vxltest::freshExtensionSettings();
    settings()->remove(QLatin1String(WebApi::baseUrlKey));
    settings()->setValue(QLatin1String(ExtensionDescriptor::archiveUrlKey), QString());
    settings()->setValue(QLatin1String(ExtensionDescriptor::rawUrlKey), QString());
    settings()->setValue(QLatin1String(ExtensionDescriptor::pageUrlKey), QStringLiteral("https://code.example"));
    ExtensionsManager::instance()->hubDocument = QJsonDocument();
}

// Zips (name, content) pairs with python3's zipfile; a name ending in "/"
// is a folder entry.
inline QByteArray makeZip(const QList<QPair<QString, QByteArray>>& entries)
{
    static const char* script = R"PY(
import base64, io, json, sys, zipfile
out = io.BytesIO()
with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
    for name, data in json.load(sys.stdin):
        z.writestr(zipfile.ZipInfo(name, date_time=(2020, 1, 1, 0, 0, 0)), base64.b64decode(data))
sys.stdout.write(base64.b64encode(out.getvalue()).decode())
)PY";
    QJsonArray list;
    for (const auto& e : entries)
        list.append(QJsonArray{e.first, QString::fromLatin1(e.second.toBase64())});
    return QByteArray::fromBase64(vxltest::runPython(script, {}, QJsonDocument(list).toJson()));
}

inline QJsonObject descriptor(const QString& name, const QString& version, const QString& commit = QString(),
                              const QJsonArray& editions = QJsonArray{QStringLiteral("java")})
{
    QJsonObject o{{"name", name},
                  {"description", "Colours the tree."},
                  {"link", "https://code.example/owner/" + name},
                  {"author", "someone"},
                  {"version", version},
                  {"editions", editions},
                  {"extension_types", QJsonArray{"nbt_editor_style"}},
                  {"tags", QJsonArray{}}};
    if (!commit.isEmpty())
        o.insert("commit", commit);
    return o;
}

inline QByteArray manifest(const QString& name, const QString& version)
{
    return QJsonDocument(descriptor(name, version)).toJson();
}

// An installed extension in folder `folder`: its manifest and a main.lua
// that loads.
inline bool installOnDisk(const QString& folder, const QByteArray& manifestJson)
{
    const QString path = ExtensionsManager::extensionsFolder() + "/" + folder;
    return vxltest::writeFile(path + "/manifest.json", manifestJson)
           && vxltest::writeFile(path + "/main.lua", "return {}\n");
}

// The archive the code-hosting service makes of `repository` at `commit`.
inline QByteArray hubArchive(const QString& repository, const QString& commit, const QString& version)
{
    const QString top = repository + "-" + commit + "/";
    return makeZip({{top, {}}, {top + "manifest.json", manifest(repository, version)}, {top + "main.lua", "return {}"}});
}

inline QString archivePath(const QString& repository, const QString& commit)
{
    return "/code.example/owner/" + repository + "/zip/" + commit;
}

inline QByteArray png(const QSize& size, const char* format = "PNG")
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// What keeps the text of `card` (its description, or what is wrong with
// the extension) from being read whole: a line below the label, a word wider
// than it, the label out of the card, the card out of the list or the text
// beside the list's view. Empty when all of it can be seen.
inline QString cardTextFault(ExtensionEntryWidget* card)
{
    auto* said = card->findChild<QLabel*>("descriptionLabel");
    QWidget* list = card->parentWidget();
    if (said->heightForWidth(said->width()) > said->height())
        return QStringLiteral("%1 needs %2 px at %3 px and has %4")
            .arg(card->id).arg(said->heightForWidth(said->width())).arg(said->width()).arg(said->height());
    if (said->minimumSizeHint().width() > said->width())
        return QStringLiteral("%1: a word of %2 px in %3 px").arg(card->id).arg(said->minimumSizeHint().width())
            .arg(said->width());
    if (!card->rect().contains(QRect(said->mapTo(card, QPoint(0, 0)), said->size())))
        return card->id + QStringLiteral(": the text leaves the card");
    if (list && !list->rect().contains(card->geometry()))
        return card->id + QStringLiteral(": the card leaves the list");
    // The list scrolls up and down, but the words must not run out of its
    // view sideways.
    if (QWidget* view = list ? list->parentWidget() : nullptr) {
        const QRect inView(said->mapTo(view, QPoint(0, 0)), said->size());
        if (inView.left() < 0 || inView.right() >= view->width())
            return QStringLiteral("%1: the text reaches x %2 of a view %3 px wide")
                .arg(card->id).arg(inView.right()).arg(view->width());
    }
    return QString();
}

} // namespace extfix
