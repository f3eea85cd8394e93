#pragma once

#include <QMetaType>
#include <QString>

// The outcome of a long job, carried by value through queued signals:
// code 1 success (with an empty message), 0 failure or stop (with the text
// shown to the user).
struct ErrorStatus
{
    ErrorStatus() = default;
    ErrorStatus(quint8 code, const QString& message) : code(code), message(message) {}

    bool operator==(const ErrorStatus& other) const { return code == other.code && message == other.message; }
    bool operator!=(const ErrorStatus& other) const { return !(*this == other); }

    quint8 code = 0;
    QString message;
};
Q_DECLARE_METATYPE(ErrorStatus)
