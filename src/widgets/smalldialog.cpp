#include "widgets/smalldialog.h"

#include "widgets/dpilabel.h"
#include "widgets/uiscale.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace {

QPushButton* formButton(QWidget* parent, const char* name, const QString& text, const QString& sheet)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(sheet);
    return button;
}

} // namespace

SmallDialog::SmallDialog(QWidget* parent, const QString& title, const QString& message, int type,
                         const QString& titleBarTitle, const QString& titleBarIcon, bool resizable)
    : FramelessDialog(parent, false), m_centreOn(parent)
{
    const float s = uiScale();
    // The form, in unscaled pixels; scaled as a whole below.
    setObjectName(QStringLiteral("SmallDialog"));
    resize(320, 160);
    setWindowTitle(QStringLiteral("Dialog"));
    auto* mainWidget = new QWidget(this);
    mainWidget->setObjectName(QStringLiteral("mainWidget"));
    mainWidget->setGeometry(0, 0, 320, 160);
    mainWidget->setStyleSheet(QStringLiteral("background-color: #363c47;"));
    auto* column = new QVBoxLayout(mainWidget);
    column->setObjectName(QStringLiteral("verticalLayout"));
    column->setSpacing(0);
    column->setContentsMargins(0, 0, 0, 0);
    auto* colorBar = new QWidget(mainWidget);
    colorBar->setObjectName(QStringLiteral("colorBar"));
    auto* textWidget = new QWidget(mainWidget);
    textWidget->setObjectName(QStringLiteral("textWidget"));
    auto* buttonBox = new QWidget(mainWidget);
    buttonBox->setObjectName(QStringLiteral("buttonBoxWidget"));
    buttonBox->setStyleSheet(QStringLiteral("#buttonBoxWidget{background: #232830; margin: 0px;}"));
    column->addWidget(colorBar);
    column->addWidget(textWidget, 1);
    column->addWidget(buttonBox);
    auto* buttons = new QHBoxLayout(buttonBox);
    buttons->setObjectName(QStringLiteral("horizontalLayout"));
    buttons->setSpacing(5);
    buttons->setContentsMargins(5, 5, 5, 5);
    buttons->addItem(new QSpacerItem(0, 20, QSizePolicy::MinimumExpanding, QSizePolicy::Minimum));
    button1 = formButton(buttonBox, "button1", tr("Ok"),
                         QStringLiteral("QPushButton{background-color: #44aee4; border: 0px; color: #fff;}\n"
                                        "QPushButton:hover{background-color: #67c0ed;}"));
    button2 = formButton(buttonBox, "button2", tr("No"),
                         QStringLiteral("QPushButton{background-color: #2d333e; border: 0px; color: #e6e6e6;}\n"
                                        "QPushButton:hover{background-color: #363c47;}"));
    button3 = formButton(buttonBox, "button3", tr("Cancel"),
                         QStringLiteral("QPushButton{background-color: #2d333e; border: 0px;; color: #e6e6e6;}\n"
                                        "QPushButton:hover{background-color: #363c47;}"));
    buttons->addWidget(button1, 1);
    buttons->addWidget(button2, 1);
    buttons->addWidget(button3, 1);

    initTitleBar(titleBarTitle, titleBarIcon, resizable);

    const int w = int(s * (mainWidget->width() / 3));
    if (type == 0) {
        colorBar->setStyleSheet(QStringLiteral("background-color: #51d4ac;"));
        button2->hide();
        button3->hide();
        button1->setFixedWidth(w);
        m_dismissalCode = 0;
    } else if (type == 1) {
        colorBar->setStyleSheet(QStringLiteral("background-color: #c89b55;"));
        button1->setText(tr("Yes"));
        button3->hide();
        button1->setFixedWidth(w);
        button2->setFixedWidth(w);
        m_dismissalCode = 1;
    } else {
        m_dismissalCode = 2;
    }
    // A close by the window system answers as a dismissal.
    resultCode = m_dismissalCode;

    titleLabel = new DPILabel(textWidget);
    titleLabel->setObjectName(QStringLiteral("titleLabel"));
    titleLabel->setGeometry(20, 10, 280, 20);
    titleLabel->setStyleSheet(QStringLiteral("color: white;"));
    titleLabel->setFont(scaledFont(QStringLiteral("Lato"), 11, 600, false));
    titleLabel->setTextFormat(Qt::PlainText);
    titleLabel->setText(title);

    messageLabel = new DPILabel(textWidget);
    messageLabel->setObjectName(QStringLiteral("messageLabel"));
    messageLabel->setGeometry(20, 43, 280, 60);
    messageLabel->setStyleSheet(QStringLiteral("color: white;"));
    messageLabel->setFont(scaledFont(QStringLiteral("Lato"), 10, 600, false));
    messageLabel->setTextFormat(Qt::PlainText);
    messageLabel->setText(message);
    messageLabel->setWordWrap(true);
    messageLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    colorBar->setFixedHeight(int(5 * s));
    for (QPushButton* b : {button1, button2, button3}) {
        b->setFixedHeight(int(24 * s));
        b->setFont(scaledFont(QStringLiteral("Lato"), 11, 600, false));
    }

    applyDpiToWidget(this);
    applyDpiToChildren(this);
    // The form's size is final: a long message wraps inside its area.
    setFixedSize(size());
    centerOn(parent);

    connect(button1, &QAbstractButton::clicked, this, &SmallDialog::button1_clicked);
    connect(button2, &QAbstractButton::clicked, this, &SmallDialog::button2_clicked);
    connect(button3, &QAbstractButton::clicked, this, &SmallDialog::button3_clicked);
}

void SmallDialog::fitMessage()
{
    QWidget* form = findChild<QWidget*>(QStringLiteral("mainWidget"));
    if (!form)
        return;
    QScreen* screen = m_centreOn ? m_centreOn->screen() : QGuiApplication::primaryScreen();
    const QSize available = screen ? screen->availableGeometry().size() : QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    // Wider where a part of the text that no line may break (a long word)
    // is wider than the line.
    const QFontMetrics metrics(messageLabel->font());
    const int longest =
        metrics.boundingRect(QRect(0, 0, messageLabel->width(), QWIDGETSIZE_MAX), Qt::TextWordWrap, messageLabel->text())
            .width();
    const int besideLabel = width() - messageLabel->width();
    const int widest = qMax(messageLabel->width(), available.width() - besideLabel);
    const int extraWidth = qMax(0, qMin(longest, widest) - messageLabel->width());
    if (extraWidth > 0) {
        messageLabel->resize(messageLabel->width() + extraWidth, messageLabel->height());
        titleLabel->resize(titleLabel->width() + extraWidth, titleLabel->height());
    }
    const int needed = messageLabel->heightForWidth(messageLabel->width());
    const int extraHeight = qMax(0, needed - messageLabel->height());
    if (extraHeight > 0)
        messageLabel->resize(messageLabel->width(), needed);
    if (extraWidth == 0 && extraHeight == 0)
        return;
    form->resize(form->width() + extraWidth, form->height() + extraHeight);
    setFixedSize(width() + extraWidth, height() + extraHeight);
    centerOn(m_centreOn);
}

void SmallDialog::button1_clicked()
{
    resultCode = 0;
    controls.close();
}

void SmallDialog::button2_clicked()
{
    resultCode = 1;
    controls.close();
}

void SmallDialog::button3_clicked()
{
    resultCode = 2;
    controls.close();
}

void SmallDialog::reject()
{
    done(m_dismissalCode);
}
