#include "widgets/unsavedworkquestion.h"

#include "widgets/dialoghost.h"
#include "widgets/dpilabel.h"
#include "widgets/smalldialog.h"
#include "widgets/uiscale.h"

#include <QPushButton>

#include <memory>

namespace UnsavedWorkQuestion {

namespace {

constexpr int kListed = 4;

QString message(const QStringList& items, const QString& closing)
{
    if (items.isEmpty())
        return QStringLiteral("Nothing is left unsaved. Close %1?").arg(closing);
    QStringList lines;
    for (int i = 0; i < items.size() && i < kListed; ++i)
        lines << QStringLiteral("\u2022 ") + items.at(i);
    if (items.size() > kListed)
        lines << QStringLiteral("and %1 more").arg(items.size() - kListed);
    return QStringLiteral("Save before closing %1?\n").arg(closing) + lines.join(QLatin1Char('\n'));
}

} // namespace

SmallDialog* build(QWidget* parent, const QStringList& items, const QString& closing)
{
    auto* dialog = new SmallDialog(parent, QStringLiteral("Unsaved changes"), QString(), 2);
    dialog->setObjectName(QStringLiteral("unsavedWorkQuestion"));
    dialog->button1->setText(QStringLiteral("Save"));
    dialog->button2->setText(QStringLiteral("Discard"));
    dialog->button3->setText(QStringLiteral("Cancel"));
    setItems(dialog, items, closing);
    return dialog;
}

void setItems(SmallDialog* dialog, const QStringList& items, const QString& closing)
{
    DPILabel* label = dialog->messageLabel;
    label->setText(message(items, closing));
    // The box is made for a short message: a longer list grows it downwards.
    const int needed = label->heightForWidth(label->width());
    if (needed > label->height()) {
        const int extra = needed - label->height();
        label->resize(label->width(), needed);
        if (QWidget* form = dialog->findChild<QWidget*>(QStringLiteral("mainWidget")))
            form->resize(form->width(), form->height() + extra);
        dialog->setFixedSize(dialog->width(), dialog->height() + extra);
        dialog->centerOn(dialog->parentWidget());
    }
}

Answer ask(const QStringList& items, const QString& closing)
{
    const std::unique_ptr<SmallDialog> dialog(build(dialogHost(), items, closing));
    dialog->setModal(true);
    const int code = dialog->exec();
    if (code == Save || code == Discard)
        return Answer(code);
    return Cancel;
}

} // namespace UnsavedWorkQuestion
