#include "widgets/filedialogs.h"

namespace FileDialogs {

namespace {

Answerer& installed()
{
    static Answerer answerer;
    return answerer;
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
    switch (kind) {
    case Request::ExistingDirectory:
        return QFileDialog::getExistingDirectory(parent, caption, start, options);
    case Request::OpenFileName:
        return QFileDialog::getOpenFileName(parent, caption, start, filter, nullptr, options);
    case Request::SaveFileName:
        return QFileDialog::getSaveFileName(parent, caption, start, filter, nullptr, options);
    }
    return QString();
}

} // namespace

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
