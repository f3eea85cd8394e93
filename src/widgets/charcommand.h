#pragma once

#include <QUndoCommand>

class HexChunks;

// One byte edit of a HexChunks store. Redo applies it, undo reverses it,
// restoring the byte's previous value and change flag. The store is not owned
// and must outlive the command (both belong to the same widget).
class CharCommand : public QUndoCommand
{
public:
    enum CCmd { insert = 0, removeAt = 1, overwrite = 2 };

    CharCommand(HexChunks* chunks, CCmd cmd, qint64 charPos, char newChar,
                QUndoCommand* parent = nullptr);

    void undo() override;
    void redo() override;
    // Every byte command shares one id, so any two are candidates for merging.
    int id() const override { return 1234; }
    // An overwrite at the same position folds into this command (typing two
    // digits of a byte, or the write that follows an insert), unless this
    // command is a removal.
    bool mergeWith(const QUndoCommand* command) override;

private:
    HexChunks* m_chunks;
    qint64 m_charPos;
    bool m_wasChanged = false;
    char m_newChar;
    char m_oldChar = 0;
    CCmd m_cmd;
};
