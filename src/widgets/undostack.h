#pragma once

#include <QByteArray>
#include <QUndoStack>

class HexChunks;

// The hex editor's undo history: every change to the store is pushed here as
// byte commands (CharCommand), multi-byte edits as one macro with a readable
// text. Pushing applies the change at once. Requests at positions outside the
// store are ignored (nothing is pushed). Holds at most 1000 steps.
class UndoStack : public QUndoStack
{
    Q_OBJECT
public:
    UndoStack(HexChunks* chunks, QObject* parent = nullptr);

    // Accepts 0 <= pos <= size (pos == size appends).
    void insert(qint64 pos, char c);
    void insert(qint64 pos, const QByteArray& ba);
    // Accept 0 <= pos < size. len is cut to size - pos, so a removal that
    // reaches past the end removes (and its undo restores) only the bytes that
    // exist; a negative len counts as 0 (an empty step).
    void removeAt(qint64 pos, qint64 len = 1);
    void overwrite(qint64 pos, char c);
    // Replaces len bytes at pos by ba (which may be longer or shorter).
    void overwrite(qint64 pos, int len, const QByteArray& ba);

private:
    HexChunks* m_chunks;
};
