#include "widgets/charcommand.h"

#include "widgets/hexchunks.h"

CharCommand::CharCommand(HexChunks* chunks, CCmd cmd, qint64 charPos, char newChar,
                         QUndoCommand* parent)
    : QUndoCommand(parent)
    , m_chunks(chunks)
    , m_charPos(charPos)
    , m_newChar(newChar)
    , m_cmd(cmd)
{
}

bool CharCommand::mergeWith(const QUndoCommand* command)
{
    const auto* next = static_cast<const CharCommand*>(command);
    if (m_cmd == removeAt || next->m_cmd != overwrite || next->m_charPos != m_charPos)
        return false;
    m_newChar = next->m_newChar;
    return true;
}

void CharCommand::undo()
{
    switch (m_cmd) {
    case insert:
        m_chunks->removeAt(m_charPos);
        break;
    case overwrite:
        m_chunks->overwrite(m_charPos, m_oldChar);
        m_chunks->setDataChanged(m_charPos, m_wasChanged);
        break;
    case removeAt:
        m_chunks->insert(m_charPos, m_oldChar);
        m_chunks->setDataChanged(m_charPos, m_wasChanged);
        break;
    }
}

void CharCommand::redo()
{
    switch (m_cmd) {
    case insert:
        m_chunks->insert(m_charPos, m_newChar);
        break;
    case overwrite:
        m_oldChar = m_chunks->at(m_charPos);
        m_wasChanged = m_chunks->dataChanged(m_charPos);
        m_chunks->overwrite(m_charPos, m_newChar);
        break;
    case removeAt:
        m_oldChar = m_chunks->at(m_charPos);
        m_wasChanged = m_chunks->dataChanged(m_charPos);
        m_chunks->removeAt(m_charPos);
        break;
    }
}
