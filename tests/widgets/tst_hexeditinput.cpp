// The hex editor's keyboard input, editing keys and clipboard text. Standard
// keys are pressed through the platform's own bindings.

#include "testsupport.h"
#include "widgets/appfonts.h"
#include "widgets/clipboardtext.h"
#include "widgets/qhexedit.h"
#include "widgets/undostack.h"

#include <QClipboard>
#include <QGuiApplication>

namespace {

// Presses the first key sequence the platform binds to a standard key.
bool press(QWidget* w, QKeySequence::StandardKey key)
{
    // Takes the platform's first binding; with none it returns false, so the caller's QVERIFY
    // fails instead of testing nothing.
    const QList<QKeySequence> bindings = QKeySequence::keyBindings(key);
    if (bindings.isEmpty())
        return false;
    // The first key of the sequence packs the key code and modifier bits together; masking splits
    // them, e.g. Ctrl+C into Key_C and ControlModifier. Any later keys of a chord are not pressed.
    const int combined = bindings.first()[0];
    QTest::keyClick(w, Qt::Key(combined & ~Qt::KeyboardModifierMask),
                    Qt::KeyboardModifiers(combined & Qt::KeyboardModifierMask));
    return true;
}

// Lets byte values above 0x7f be written as plain ints; char(v) keeps the low 8 bits.
QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray b;
    for (int v : values)
        b.append(char(v));
    return b;
}

} // namespace

// Each slot builds its own editor; positions passed to setCursorPosition and the selection setters
// are nibbles, while selectionBegin and selectionEnd report bytes.
class TestHexEditInput : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        addApplicationFonts();
    }
    void init()
    {
        // Runs before every test function, so no test sees clipboard text left by another.
        QGuiApplication::clipboard()->clear();
    }

    void clipboardTextRoundTrips()
    {
        // The editor's clipboard helpers must agree with QClipboard itself, newline included, and
        // read a cleared clipboard as an empty string.
        QVERIFY(setClipboardText(QStringLiteral("0a1b\nff")));
        QCOMPARE(clipboardText(), QStringLiteral("0a1b\nff"));
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("0a1b\nff"));
        QGuiApplication::clipboard()->clear();
        QCOMPARE(clipboardText(), QString());
    }

    void clipboardRefusesOtherThreads()
    {
        // The starting values differ from what the helpers should give on the worker thread, so
        // the checks below can only pass with the values the worker wrote.
        bool stored = true;
        QString read = QStringLiteral("x");
        // On a thread other than the GUI thread both helpers refuse: storing returns false and
        // reading gives an empty string.
        QThread* worker = QThread::create([&] {
            stored = setClipboardText(QStringLiteral("abc"));
            read = clipboardText();
        });
        worker->start();
        // wait is bounded at 30 s so a stuck worker fails the test instead of hanging it.
        QVERIFY(worker->wait(30000));
        delete worker;
        QVERIFY(!stored);
        QCOMPARE(read, QString());
    }

    void twoDigitsOverwriteOneByteInOneStep()
    {
        QHexEdit edit;
        edit.setData(QByteArray(4, '\0'));
        // The first digit only moves the cursor to byte 0's second nibble; the second completes
        // 0x41, and both digits make a single undo step.
        QTest::keyClick(&edit, Qt::Key_4);
        QCOMPARE(edit.cursorPosition(), qint64(1));
        QTest::keyClick(&edit, Qt::Key_1);
        QCOMPARE(edit.data(), bytes({0x41, 0, 0, 0}));
        QCOMPARE(edit.cursorPosition(), qint64(2));
        QCOMPARE(edit.undoStack()->count(), 1);
        // Upper-case digits and the next byte.
        QTest::keyClick(&edit, Qt::Key_F, Qt::ShiftModifier);
        QTest::keyClick(&edit, Qt::Key_E);
        QCOMPARE(edit.data(), bytes({0x41, 0xfe, 0, 0}));
        QCOMPARE(edit.undoStack()->count(), 2);
        edit.undo();
        edit.undo();
        QCOMPARE(edit.data(), QByteArray(4, '\0'));
        // Not a hex digit: nothing.
        QTest::keyClick(&edit, Qt::Key_G);
        QTest::keyClick(&edit, Qt::Key_Space);
        QCOMPARE(edit.data(), QByteArray(4, '\0'));
    }

    void insertModeTypingInsertsBeforeTheCurrentByte()
    {
        QHexEdit edit;
        edit.setData("AB");
        edit.setOverwriteMode(false);
        edit.setCursorPosition(2); // byte boundary before 'B'
        // In insert mode the first digit inserts a new byte, 0x40, with the digit as its high
        // nibble, and leaves the cursor on that byte's second nibble.
        QTest::keyClick(&edit, Qt::Key_4);
        QCOMPARE(edit.data(), QByteArray("A\x40" "B"));
        QCOMPARE(edit.cursorPosition(), qint64(3)); // second digit of the new byte
        // The second digit completes the same byte to 0x43 ('C'); the whole insertion is one undo
        // step.
        QTest::keyClick(&edit, Qt::Key_3);
        QCOMPARE(edit.data(), QByteArray("ACB"));
        QCOMPARE(edit.undoStack()->count(), 1);
        edit.undo();
        QCOMPARE(edit.data(), QByteArray("AB"));
        // Appending behind the last byte.
        edit.setCursorPosition(4);
        QTest::keyClicks(&edit, "7a");
        QCOMPARE(edit.data(), QByteArray("ABz"));
    }

    void typingIntoTheAsciiColumn()
    {
        QHexEdit edit;
        edit.setData(QByteArray(4, '.'));
        QTest::keyClick(&edit, Qt::Key_Tab);
        QVERIFY(edit.asciiEditArea());
        // In the ASCII column each typed character overwrites one byte, and the cursor ends on
        // byte 2, nibble 4.
        QTest::keyClicks(&edit, "Hi");
        QCOMPARE(edit.data(), QByteArray("Hi.."));
        QCOMPARE(edit.cursorPosition(), qint64(4));
        QTest::keyClick(&edit, Qt::Key_Backtab);
        QVERIFY(!edit.asciiEditArea());
        // Back in hex, '0' sets the high nibble of '.' (0x2e), giving 0x0e.
        QTest::keyClick(&edit, Qt::Key_0);
        QCOMPARE(edit.data(), QByteArray("Hi\x0e."));
    }

    void copyBreaksAfter32Digits()
    {
        QHexEdit edit;
        QByteArray data;
        // 20 bytes, 0xA0 to 0xB3.
        for (int i = 0; i < 20; ++i)
            data.append(char(0xA0 + i));
        edit.setData(data);
        QVERIFY(press(&edit, QKeySequence::SelectAll));
        QCOMPARE(edit.selectionBegin(), qint64(0));
        QCOMPARE(edit.selectionEnd(), qint64(20));
        QCOMPARE(edit.cursorPosition(), qint64(0));
        QVERIFY(press(&edit, QKeySequence::Copy));
        // Copy writes two lower-case digits a byte and breaks after 16 bytes: 32 digits on the
        // first line, the last 4 bytes on the second.
        QCOMPARE(QGuiApplication::clipboard()->text(),
                 QStringLiteral("a0a1a2a3a4a5a6a7a8a9aaabacadaeaf\nb0b1b2b3"));

        // Exactly 16 bytes: no trailing line break.
        edit.resetSelection(0);
        // Nibbles 0 to 32 select bytes 0 to 15, exactly one line.
        edit.setSelection(32);
        QVERIFY(press(&edit, QKeySequence::Copy));
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("a0a1a2a3a4a5a6a7a8a9aaabacadaeaf"));
    }

    void pasteInOverwriteModeNeverGrows()
    {
        QHexEdit edit;
        edit.setData(QByteArray(10, '\0'));
        edit.setCursorPosition(16); // byte 8
        // Non-hex characters are skipped, so this parses to 41 42 43 44; from byte 8 only two
        // bytes fit in 10, so only 0x41 and 0x42 land, as one undo step.
        QVERIFY(setClipboardText(QStringLiteral("41 42,zz\n43 44")));
        QVERIFY(press(&edit, QKeySequence::Paste));
        QByteArray expect(10, '\0');
        expect[8] = 0x41;
        expect[9] = 0x42;
        QCOMPARE(edit.data(), expect);
        QCOMPARE(edit.undoStack()->count(), 1);
    }

    void pasteInInsertMode()
    {
        QHexEdit edit;
        edit.setData("ab");
        edit.setOverwriteMode(false);
        edit.setCursorPosition(2);
        // This parses to 0x41 0x42 0x43 ("ABC"), inserted at byte 1; the cursor ends at 2 × (1 +
        // 3) = 8, behind the inserted bytes.
        QVERIFY(setClipboardText(QStringLiteral("41x42\n43")));
        QVERIFY(press(&edit, QKeySequence::Paste));
        QCOMPARE(edit.data(), QByteArray("aABCb"));
        QCOMPARE(edit.cursorPosition(), qint64(8));
        QCOMPARE(edit.undoStack()->count(), 1);
        edit.undo();
        QCOMPARE(edit.data(), QByteArray("ab"));
    }

    void pasteOfNothingChangesNothing_data()
    {
        QTest::addColumn<QString>("clip");
        QTest::addColumn<bool>("overwrite");
        // Neither an empty clipboard nor text without hex digits may change the data or add an
        // undo step.
        QTest::newRow("empty, overwrite") << QString() << true;
        QTest::newRow("empty, insert") << QString() << false;
        QTest::newRow("no hex digits") << QStringLiteral("xyz ,;") << true;
    }
    void pasteOfNothingChangesNothing()
    {
        QFETCH(QString, clip);
        QFETCH(bool, overwrite);
        QHexEdit edit;
        edit.setData("abc");
        edit.setOverwriteMode(overwrite);
        // An empty string means clearing the clipboard instead of storing text.
        if (clip.isEmpty())
            QGuiApplication::clipboard()->clear();
        else
            QVERIFY(setClipboardText(clip));
        QVERIFY(press(&edit, QKeySequence::Paste));
        QCOMPARE(edit.data(), QByteArray("abc"));
        QCOMPARE(edit.undoStack()->count(), 0);
    }

    void backspace_data()
    {
        QTest::addColumn<bool>("overwrite");
        QTest::addColumn<qint64>("cursor");
        QTest::addColumn<QByteArray>("result");
        QTest::addColumn<qint64>("cursorAfter");
        // Each row gives the cursor as a nibble in "abc": at 6 (behind 'c') insert mode removes
        // 'c' and lands on byte 2, nibble 4.
        QTest::newRow("insert, behind the last byte") << false << qint64(6) << QByteArray("ab") << qint64(4);
        // Nibble 3 is on byte 1, so backspace removes byte 0, 'a'.
        QTest::newRow("insert, middle") << false << qint64(3) << QByteArray("bc") << qint64(0);
        // Overwrite mode zeroes the byte before the cursor instead of removing it; the length 3
        // keeps the embedded zero.
        QTest::newRow("overwrite, middle") << true << qint64(4) << QByteArray("a\0c", 3) << qint64(2);
        // On byte 0 there is no byte before, so only the cursor moves, to 0.
        QTest::newRow("first byte") << true << qint64(1) << QByteArray("abc") << qint64(0);
    }
    void backspace()
    {
        QFETCH(bool, overwrite);
        QFETCH(qint64, cursor);
        QFETCH(QByteArray, result);
        QFETCH(qint64, cursorAfter);
        QHexEdit edit;
        edit.setData("abc");
        edit.setOverwriteMode(overwrite);
        edit.setCursorPosition(cursor);
        QTest::keyClick(&edit, Qt::Key_Backspace);
        QCOMPARE(edit.data(), result);
        QCOMPARE(edit.cursorPosition(), cursorAfter);
    }

    void deleteKey_data()
    {
        QTest::addColumn<bool>("overwrite");
        QTest::addColumn<bool>("select");
        QTest::addColumn<QByteArray>("result");
        // Cursor on byte 1 ('b'): overwrite zeroes it, insert removes it; with bytes 1 and 2
        // selected, both are zeroed or both removed.
        QTest::newRow("overwrite, byte") << true << false << QByteArray("a\0cd", 4);
        QTest::newRow("insert, byte") << false << false << QByteArray("acd");
        QTest::newRow("overwrite, selection") << true << true << QByteArray("a\0\0d", 4);
        QTest::newRow("insert, selection") << false << true << QByteArray("ad");
    }
    void deleteKey()
    {
        QFETCH(bool, overwrite);
        QFETCH(bool, select);
        QFETCH(QByteArray, result);
        QHexEdit edit;
        edit.setData("abcd");
        edit.setOverwriteMode(overwrite);
        edit.setCursorPosition(2);
        // The anchor sits at nibble 2 so the selection grows from byte 1.
        edit.resetSelection(2);
        if (select)
            QVERIFY(press(&edit, QKeySequence::SelectNextChar) && press(&edit, QKeySequence::SelectNextChar)
                    && press(&edit, QKeySequence::SelectNextChar) && press(&edit, QKeySequence::SelectNextChar));
        if (select)
            QCOMPARE(edit.selectionEnd() - edit.selectionBegin(), qint64(2));
        QVERIFY(press(&edit, QKeySequence::Delete));
        QCOMPARE(edit.data(), result);
        QCOMPARE(edit.cursorPosition(), qint64(2));
        // Either way the edit is a single undo step and the cursor stays on byte 1.
        QCOMPARE(edit.undoStack()->count(), 1);
    }

    void cutWithAnEmptySelectionRecordsAnEmptyStep_data()
    {
        QTest::addColumn<bool>("overwrite");
        QTest::newRow("overwrite") << true;
        QTest::newRow("insert") << false;
    }
    void cutWithAnEmptySelectionRecordsAnEmptyStep()
    {
        QFETCH(bool, overwrite);
        QHexEdit edit;
        edit.setData("abcd");
        edit.setOverwriteMode(overwrite);
        // Cursor and anchor both sit on byte 2, so the selection is empty.
        edit.setCursorPosition(4);
        edit.resetSelection(4);
        QVERIFY(press(&edit, QKeySequence::Cut));
        QCOMPARE(edit.data(), QByteArray("abcd"));
        // The empty cut leaves the data alone yet still records one undo step.
        QCOMPARE(edit.undoStack()->count(), 1);
        QCOMPARE(edit.cursorPosition(), qint64(4));
    }

    void cutPutsTheSelectionOnTheClipboard_data()
    {
        QTest::addColumn<bool>("overwrite");
        QTest::addColumn<QByteArray>("result");
        QTest::newRow("overwrite zero-fills") << true << QByteArray("a\0\0d", 4);
        QTest::newRow("insert removes") << false << QByteArray("ad");
    }
    void cutPutsTheSelectionOnTheClipboard()
    {
        QFETCH(bool, overwrite);
        QFETCH(QByteArray, result);
        QHexEdit edit;
        edit.setData("abcd");
        edit.setOverwriteMode(overwrite);
        edit.resetSelection(2);
        // Nibbles 2 to 6 select bytes 1 and 2, "bc", copied as "6263".
        edit.setSelection(6);
        QVERIFY(press(&edit, QKeySequence::Cut));
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("6263"));
        QCOMPARE(edit.data(), result);
        // After the cut the cursor is at the selection's start and the selection is empty.
        QCOMPARE(edit.cursorPosition(), qint64(2));
        QCOMPARE(edit.selectionBegin(), edit.selectionEnd());
        edit.undo();
        QCOMPARE(edit.data(), QByteArray("abcd"));
    }

    void typingReplacesASelectionInInsertMode()
    {
        QHexEdit edit;
        edit.setData("abcdef");
        edit.setOverwriteMode(false);
        // Nibbles 2 to 8 select bytes 1 to 3, "bcd"; typing "41" in insert mode replaces them with
        // 0x41, giving "aAef".
        edit.resetSelection(2);
        edit.setSelection(8);
        edit.setCursorPosition(8);
        QTest::keyClicks(&edit, "41");
        QCOMPARE(edit.data(), QByteArray("aAef"));
    }

    void readOnlyIgnoresEveryEditButCopies()
    {
        QHexEdit edit;
        edit.setData("abcd");
        edit.setReadOnly(true);
        QVERIFY(setClipboardText(QStringLiteral("ffff")));
        edit.setCursorPosition(2);
        // With read-only set, typing, Backspace, Delete, Paste, insert-mode typing and Cut all
        // leave the data, the clipboard text and the undo stack unchanged.
        QTest::keyClicks(&edit, "41");
        QTest::keyClick(&edit, Qt::Key_Backspace);
        QVERIFY(press(&edit, QKeySequence::Delete));
        QVERIFY(press(&edit, QKeySequence::Paste));
        edit.setOverwriteMode(false);
        QTest::keyClicks(&edit, "41");
        QVERIFY(press(&edit, QKeySequence::SelectAll));
        QVERIFY(press(&edit, QKeySequence::Cut));
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("ffff"));
        QCOMPARE(edit.data(), QByteArray("abcd"));
        QCOMPARE(edit.undoStack()->count(), 0);
        QVERIFY(!edit.isModified());

        // Movement, selection and Copy still work.
        QVERIFY(press(&edit, QKeySequence::Copy));
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("61626364"));
        // Moving collapses the selection even in read-only mode.
        QVERIFY(press(&edit, QKeySequence::MoveToNextChar));
        QCOMPARE(edit.selectionBegin(), edit.selectionEnd());
    }

    void controlWithADigitTypesNothing()
    {
        QHexEdit edit;
        edit.setData("ab");
        // Control with a digit, or with a letter that is a hex digit, types nothing and adds no
        // undo step.
        QTest::keyClick(&edit, Qt::Key_4, Qt::ControlModifier);
        QTest::keyClick(&edit, Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(edit.data(), QByteArray("ab"));
        QCOMPARE(edit.undoStack()->count(), 0);
    }

    void undoAndRedoKeys()
    {
        QHexEdit edit;
        edit.setData("ab");
        // "ff" fills byte 0 with 0xff in overwrite mode.
        QTest::keyClicks(&edit, "ff");
        QCOMPARE(edit.data(), QByteArray("\xff" "b"));
        QVERIFY(press(&edit, QKeySequence::Undo));
        QCOMPARE(edit.data(), QByteArray("ab"));
        QVERIFY(press(&edit, QKeySequence::Redo));
        QCOMPARE(edit.data(), QByteArray("\xff" "b"));
    }

    void bothRedoChords_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        // Key and modifiers are stored as ints and cast back when pressed.
        QTest::newRow("Ctrl+Y") << int(Qt::Key_Y) << int(Qt::ControlModifier);
        QTest::newRow("Ctrl+Shift+Z") << int(Qt::Key_Z) << int(Qt::ControlModifier | Qt::ShiftModifier);
    }

    // Either chord redoes, whatever the platform's bindings.
    void bothRedoChords()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QHexEdit edit;
        edit.setData("ab");
        QTest::keyClicks(&edit, "ff");
        QVERIFY(press(&edit, QKeySequence::Undo));
        QCOMPARE(edit.data(), QByteArray("ab"));
        // Pressed directly, not through press(), so each chord is tried whether or not the
        // platform binds it to Redo.
        QTest::keyClick(&edit, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(edit.data(), QByteArray("\xff" "b"));
    }

    void movementKeys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<qint64>("from");
        QTest::addColumn<qint64>("to");
        // 100 bytes at 16 a row make 32 nibbles a line: the next line from 5 is 37, and the
        // previous line from the top row clamps to 0.
        QTest::newRow("next char") << int(QKeySequence::MoveToNextChar) << qint64(5) << qint64(6);
        QTest::newRow("previous char") << int(QKeySequence::MoveToPreviousChar) << qint64(5) << qint64(4);
        QTest::newRow("next line") << int(QKeySequence::MoveToNextLine) << qint64(5) << qint64(37);
        QTest::newRow("previous line, top") << int(QKeySequence::MoveToPreviousLine) << qint64(5) << qint64(0);
        // 35 is on row 1, nibbles 32 to 63.
        QTest::newRow("end of line") << int(QKeySequence::MoveToEndOfLine) << qint64(35) << qint64(63);
        QTest::newRow("start of line") << int(QKeySequence::MoveToStartOfLine) << qint64(35) << qint64(32);
        // 199 is byte 99's last nibble, the end in overwrite mode.
        QTest::newRow("end of document") << int(QKeySequence::MoveToEndOfDocument) << qint64(3) << qint64(199);
        QTest::newRow("start of document") << int(QKeySequence::MoveToStartOfDocument) << qint64(90) << qint64(0);
    }
    void movementKeys()
    {
        QFETCH(int, key);
        QFETCH(qint64, from);
        QFETCH(qint64, to);
        QHexEdit edit;
        edit.setDynamicBytesPerLine(false);
        edit.setData(QByteArray(100, 'm'));
        edit.setCursorPosition(from);
        edit.resetSelection(0);
        // A selection of bytes 0 to 9 is set first; every movement must collapse it.
        edit.setSelection(20);
        QVERIFY(press(&edit, QKeySequence::StandardKey(key)));
        QCOMPARE(edit.cursorPosition(), to);
        QCOMPARE(edit.selectionBegin(), edit.selectionEnd()); // collapsed
    }

    void selectionKeysExtendFromTheAnchor()
    {
        QHexEdit edit;
        edit.setDynamicBytesPerLine(false);
        edit.setData(QByteArray(100, 's'));
        edit.setCursorPosition(40);
        edit.resetSelection(40);
        // Moving a line adds 32 nibbles: from byte 20 to byte 36, the anchor staying at 20.
        QVERIFY(press(&edit, QKeySequence::SelectNextLine));
        QCOMPARE(edit.selectionBegin(), qint64(20));
        QCOMPARE(edit.selectionEnd(), qint64(36));
        // Selecting to either end of the document keeps byte 20 as the anchor, so it becomes the
        // selection's end here and its start below.
        QVERIFY(press(&edit, QKeySequence::SelectStartOfDocument));
        QCOMPARE(edit.selectionBegin(), qint64(0));
        QCOMPARE(edit.selectionEnd(), qint64(20));
        QVERIFY(press(&edit, QKeySequence::SelectEndOfDocument));
        QCOMPARE(edit.selectionBegin(), qint64(20));
        QCOMPARE(edit.selectionEnd(), qint64(100));
    }
};

VXL_TEST_MAIN(TestHexEditInput)
#include "tst_hexeditinput.moc"
