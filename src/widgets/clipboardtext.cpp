#include "widgets/clipboardtext.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QThread>

namespace {

bool writeFailing = false;

QClipboard* guiClipboard()
{
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app || QThread::currentThread() != app->thread())
        return nullptr;
    return QGuiApplication::clipboard();
}

} // namespace

bool setClipboardText(const QString& text)
{
    QClipboard* clipboard = guiClipboard();
    if (!clipboard || writeFailing)
        return false;
    clipboard->setText(text, QClipboard::Clipboard);
    return clipboard->text(QClipboard::Clipboard) == text;
}

QString clipboardText()
{
    QClipboard* clipboard = guiClipboard();
    if (!clipboard)
        return QString();
    return clipboard->text(QClipboard::Clipboard);
}

void setClipboardWriteFailing(bool failing)
{
    writeFailing = failing;
}
