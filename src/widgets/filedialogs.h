#pragma once

#include <QFileDialog>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

// The one door to the system's file dialogs. Pages ask through these
// functions rather than QFileDialog's statics, so that a test can answer the
// dialog and check what it was asked (caption, start path, filter, options).
// GUI thread only.
namespace FileDialogs {

// What a page asked for; handed to an installed answerer.
struct Request
{
    enum Kind { ExistingDirectory, OpenFileName, SaveFileName };
    Kind kind = OpenFileName;
    QWidget* parent = nullptr;
    QString caption;
    QString start;
    QString filter;
    QFileDialog::Options options;
};

// Returns the chosen path, or an empty string for a cancelled dialog.
using Answerer = std::function<QString(const Request&)>;

// The folder dialog; the default options are those of every folder browse in
// the application.
QString getExistingDirectory(QWidget* parent, const QString& caption, const QString& start,
                             QFileDialog::Options options = QFileDialog::ShowDirsOnly
                                                            | QFileDialog::DontResolveSymlinks
                                                            | QFileDialog::HideNameFilterDetails);
QString getOpenFileName(QWidget* parent, const QString& caption, const QString& start,
                        const QString& filter = QString(), QFileDialog::Options options = {});
QString getSaveFileName(QWidget* parent, const QString& caption, const QString& start,
                        const QString& filter = QString(), QFileDialog::Options options = {});

// Gives a file dialog the program's dark look (palette and sheet). It shows
// where the dialog is Qt's own; a native dialog of the desktop keeps the
// desktop's. The dialogs above all get it.
void applyDarkStyle(QFileDialog* dialog);

// Replaces the real dialogs with `answerer`; an empty one restores them.
void setAnswerer(Answerer answerer);

// For tests: while alive, dialogs are answered from a queue (an exhausted
// queue answers as a cancel) and every request is recorded. Restores the real
// dialogs when destroyed. Not nestable.
class ScriptedAnswers
{
public:
    explicit ScriptedAnswers(const QStringList& answers = QStringList());
    ~ScriptedAnswers();
    ScriptedAnswers(const ScriptedAnswers&) = delete;
    ScriptedAnswers& operator=(const ScriptedAnswers&) = delete;

    void append(const QString& answer) { answers.append(answer); }
    QList<Request> requests;

private:
    QStringList answers;
};

} // namespace FileDialogs
