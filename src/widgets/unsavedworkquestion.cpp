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

// The lines of the Save, Discard, Cancel box: the unsaved work, then what
// no save keeps.
QStringList boxItems(const AtStake& stake)
{
    QStringList items = stake.unsaved;
    for (const QString& line : stake.loses)
        items << line + QStringLiteral(", which closing loses");
    return items;
}

// The files something else changed in a world, the first few of them.
QString changedFiles(const QStringList& files)
{
    const QStringList named = files.mid(0, kListed);
    return named.join(QStringLiteral(", ")) + (files.size() > named.size() ? QStringLiteral(", \u2026") : QString());
}

// What the question says of the worlds changed since the open: each world
// with its files, then that Save writes nothing over them.
QString changedText(const QList<ChangedWorld>& changed)
{
    if (changed.size() == 1) {
        const ChangedWorld& world = changed.first();
        const QString which =
            world.where.isEmpty() ? QStringLiteral("The world") : QStringLiteral("The world of ") + world.where;
        return which
            + QStringLiteral(" was changed by something else since it was opened here (%1). Save writes nothing "
                             "over that: it keeps this work beside the world where it can, and says where.")
                  .arg(changedFiles(world.files));
    }
    QStringList lines {QStringLiteral("These worlds were changed by something else since they were opened here:")};
    for (int i = 0; i < changed.size() && i < kListed; ++i) {
        const ChangedWorld& world = changed.at(i);
        lines << QStringLiteral("\u2022 %1 (%2)").arg(world.where, changedFiles(world.files));
    }
    if (changed.size() > kListed)
        lines << QStringLiteral("and %1 more").arg(changed.size() - kListed);
    lines << QStringLiteral("Save writes nothing over them: it keeps this work beside each world where it can, and "
                            "says where.");
    return lines.join(QLatin1Char('\n'));
}

// Shows `stake` in the box, with what changed since the open after the
// list: then Save would keep the work beside the world, not over it, and
// Enter answers Cancel.
void showStake(SmallDialog* box, const AtStake& stake, const QString& closing)
{
    setItems(box, boxItems(stake), closing);
    if (stake.changedSince.isEmpty())
        return;
    box->messageLabel->setText(box->messageLabel->text() + QStringLiteral("\n\n") + changedText(stake.changedSince));
    box->fitMessage();
    for (QPushButton* button : {box->button1, box->button2})
        button->setAutoDefault(false);
    box->button3->setDefault(true);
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
    dialog->messageLabel->setText(message(items, closing));
    // The box is made for a short message: a longer list grows it.
    dialog->fitMessage();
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

Answer askBeforeClosing(const std::function<AtStake()>& atStake, const QString& closing,
                        const QString& losesTitle, const std::function<QString(const QStringList&)>& losesQuestion,
                        const std::function<void(QObject*, const std::function<void()>&)>& watch)
{
    const AtStake stake = atStake();
    if (stake.unsaved.isEmpty() && stake.loses.isEmpty())
        return Discard;
    int code = Cancel;
    if (!stake.unsaved.isEmpty()) {
        const std::unique_ptr<SmallDialog> question(build(dialogHost(), {}, closing));
        question->setModal(true);
        SmallDialog* box = question.get();
        showStake(box, stake, closing);
        if (watch)
            watch(box, [box, atStake, closing] { showStake(box, atStake(), closing); });
        code = question->exec();
    } else {
        // Nothing a save would keep: only whether to lose it. A dismissal
        // answers No and keeps everything.
        SmallDialog question(dialogHost(), losesTitle, losesQuestion(stake.loses), 1);
        question.setObjectName(QStringLiteral("closingLosesQuestion"));
        question.setModal(true);
        question.fitMessage();
        code = question.exec() == 0 ? Discard : Cancel;
    }
    return code == Save || code == Discard ? Answer(code) : Cancel;
}

} // namespace UnsavedWorkQuestion
