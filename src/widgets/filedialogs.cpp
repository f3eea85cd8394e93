#include "widgets/filedialogs.h"

#include <QDir>
#include <QFileInfo>
#include <QPalette>

namespace FileDialogs {

namespace {

Answerer& installed()
{
    static Answerer answerer;
    return answerer;
}

// Qt's own dialog opens a start path whose folder does not exist in the
// folder it showed last: the Bedrock save of a machine without Bedrock worlds
// opened in the folder of the Java save before it, with that save's name
// there. The dialog opens in the nearest folder above that exists instead,
// and proposes the name only where nothing has it yet.
QString existingStart(Request::Kind kind, const QString& start)
{
    if (start.isEmpty() || QFileInfo(start).isDir())
        return start;
    const QFileInfo info(start);
    QString folder = kind == Request::ExistingDirectory ? info.absoluteFilePath() : info.absolutePath();
    const QString name = kind == Request::ExistingDirectory ? QString() : info.fileName();
    if (QFileInfo(folder).isDir())
        return start;
    while (!QFileInfo(folder).isDir()) {
        const QString above = QFileInfo(folder).absolutePath();
        if (above == folder)
            return start;
        folder = above;
    }
    const QString proposed = QDir(folder).filePath(name);
    if (kind == Request::SaveFileName && !name.isEmpty() && !QFileInfo::exists(proposed))
        return proposed;
    return folder;
}

QString ask(Request::Kind kind, QWidget* parent, const QString& caption, const QString& start,
            const QString& filter, QFileDialog::Options options)
{
    if (installed()) {
        Request request;
        request.kind = kind;
        request.parent = parent;
        request.caption = caption;
        request.start = start;
        request.filter = filter;
        request.options = options;
        return installed()(request);
    }
    // As the static functions do (a start path naming a file selects it in
    // its folder), with the program's look when the dialog is Qt's own.
    QFileDialog dialog(parent, caption, existingStart(kind, start), filter);
    dialog.setOptions(options);
    switch (kind) {
    case Request::ExistingDirectory:
        dialog.setFileMode(QFileDialog::Directory);
        break;
    case Request::OpenFileName:
        dialog.setFileMode(QFileDialog::ExistingFile);
        break;
    case Request::SaveFileName:
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        break;
    }
    applyDarkStyle(&dialog);
    if (dialog.exec() != QDialog::Accepted)
        return QString();
    return dialog.selectedFiles().value(0);
}

} // namespace

void applyDarkStyle(QFileDialog* dialog)
{
    QPalette palette = dialog->palette();
    const QColor window(0x23, 0x28, 0x30), base(0x16, 0x18, 0x1e), text(0xd5, 0xd9, 0xdf);
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::AlternateBase, QColor(0x1d, 0x21, 0x28));
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, QColor(0x2d, 0x33, 0x3e));
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::Highlight, QColor(0x22, 0x8b, 0xf6));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::ToolTipBase, window);
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::PlaceholderText, QColor(0x70, 0x7a, 0x87));
    palette.setColor(QPalette::Disabled, QPalette::Text, QColor(0x5b, 0x63, 0x6b));
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x5b, 0x63, 0x6b));
    palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x5b, 0x63, 0x6b));
    dialog->setPalette(palette);
    dialog->setStyleSheet(QStringLiteral(
        "QFileDialog{background-color: #232830;}"
        "QFileDialog QLineEdit, QFileDialog QComboBox, QFileDialog QAbstractItemView{background-color: #16181e; "
        "color: #d5d9df; border: 1px solid #2c323a; selection-background-color: #228bf6;}"
        "QFileDialog QHeaderView::section{background-color: #1d2128; color: #bfbfbf; border: none; "
        "border-right: 1px solid #2c323a; padding: 3px 6px;}"
        "QFileDialog QPushButton{background-color: #2d333e; color: #d5d9df; border: 1px solid #3c424c; "
        "border-radius: 4px; padding: 5px 14px;}"
        "QFileDialog QPushButton:hover{background-color: #363c47; border-color: #474e5a;}"
        "QFileDialog QPushButton:disabled{color: #5b636b;}"
        "QFileDialog QToolButton{background-color: transparent; border: 1px solid transparent; "
        "border-radius: 4px;}"
        "QFileDialog QToolButton:hover{background-color: #2d333e; border-color: #3c424c;}"));
}

QString getExistingDirectory(QWidget* parent, const QString& caption, const QString& start,
                             QFileDialog::Options options)
{
    return ask(Request::ExistingDirectory, parent, caption, start, QString(), options);
}

QString getOpenFileName(QWidget* parent, const QString& caption, const QString& start, const QString& filter,
                        QFileDialog::Options options)
{
    return ask(Request::OpenFileName, parent, caption, start, filter, options);
}

QString getSaveFileName(QWidget* parent, const QString& caption, const QString& start, const QString& filter,
                        QFileDialog::Options options)
{
    return ask(Request::SaveFileName, parent, caption, start, filter, options);
}

void setAnswerer(Answerer answerer)
{
    installed() = std::move(answerer);
}

ScriptedAnswers::ScriptedAnswers(const QStringList& answers) : answers(answers)
{
    setAnswerer([this](const Request& request) {
        requests.append(request);
        return this->answers.isEmpty() ? QString() : this->answers.takeFirst();
    });
}

ScriptedAnswers::~ScriptedAnswers()
{
    setAnswerer(Answerer());
}

} // namespace FileDialogs
