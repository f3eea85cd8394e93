#include "widgets/undostack.h"

#include "widgets/charcommand.h"
#include "widgets/hexchunks.h"

UndoStack::UndoStack(HexChunks* chunks, QObject* parent)
    : QUndoStack(parent)
    , m_chunks(chunks)
{
    setUndoLimit(1000);
}

void UndoStack::insert(qint64 pos, char c)
{
    if (pos < 0 || pos > m_chunks->size())
        return;
    push(new CharCommand(m_chunks, CharCommand::insert, pos, c));
}

void UndoStack::insert(qint64 pos, const QByteArray& ba)
{
    if (pos < 0 || pos > m_chunks->size())
        return;
    beginMacro(tr("Inserting %1 bytes").arg(ba.size()));
    for (int idx = 0; idx < ba.size(); ++idx)
        push(new CharCommand(m_chunks, CharCommand::insert, pos + idx, ba.at(idx)));
    endMacro();
}

void UndoStack::removeAt(qint64 pos, qint64 len)
{
    if (pos < 0 || pos >= m_chunks->size())
        return;
    len = qBound<qint64>(0, len, m_chunks->size() - pos);
    if (len == 1) {
        push(new CharCommand(m_chunks, CharCommand::removeAt, pos, char(0)));
        return;
    }
    beginMacro(tr("Delete %1 chars").arg(len));
    for (qint64 cnt = 0; cnt < len; ++cnt)
        push(new CharCommand(m_chunks, CharCommand::removeAt, pos, char(0)));
    endMacro();
}

void UndoStack::overwrite(qint64 pos, char c)
{
    if (pos < 0 || pos >= m_chunks->size())
        return;
    push(new CharCommand(m_chunks, CharCommand::overwrite, pos, c));
}

void UndoStack::overwrite(qint64 pos, int len, const QByteArray& ba)
{
    if (pos < 0 || pos >= m_chunks->size())
        return;
    const qint64 cut = qBound<qint64>(0, len, m_chunks->size() - pos);
    beginMacro(tr("Overwrite %1 chars").arg(cut));
    removeAt(pos, cut);
    insert(pos, ba);
    endMacro();
}
