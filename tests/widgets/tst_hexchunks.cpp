// The hex editor's byte store and undo stack, checked against a plain
// QByteArray model of the same edits.

#include "testsupport.h"
#include "widgets/hexchunks.h"
#include "widgets/undostack.h"

#include <QBuffer>
#include <QRandomGenerator>

namespace {

QByteArray patternBytes(int n, quint32 seed)
{
    QRandomGenerator rng(seed);
    QByteArray b(n, Qt::Uninitialized);
    for (int i = 0; i < n; ++i)
        b[i] = char(rng.bounded(256));
    return b;
}

QByteArray flagsOf(const QList<int>& ones, int size)
{
    QByteArray f(size, char(0));
    for (int i : ones)
        f[i] = 1;
    return f;
}

// The reference: bytes and change flags kept as two plain arrays, edited the
// way the undo stack's calls are meant to edit the document.
struct Model
{
    QByteArray bytes;
    QByteArray flags;

    qint64 size() const { return bytes.size(); }
    void insert(qint64 pos, const QByteArray& b)
    {
        if (pos < 0 || pos > size())
            return;
        bytes.insert(int(pos), b);
        flags.insert(int(pos), QByteArray(b.size(), char(1)));
    }
    void removeAt(qint64 pos, qint64 len)
    {
        if (pos < 0 || pos >= size())
            return;
        len = qBound<qint64>(0, len, size() - pos);
        bytes.remove(int(pos), int(len));
        flags.remove(int(pos), int(len));
    }
    void overwrite(qint64 pos, char c)
    {
        if (pos < 0 || pos >= size())
            return;
        bytes[int(pos)] = c;
        flags[int(pos)] = 1;
    }
    void overwrite(qint64 pos, qint64 len, const QByteArray& b)
    {
        if (pos < 0 || pos >= size())
            return;
        removeAt(pos, len);
        insert(pos, b);
    }
};

// A buffer that counts the bytes read from it.
class CountingBuffer : public QBuffer
{
public:
    qint64 bytesRead = 0;

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        const qint64 n = QBuffer::readData(data, maxSize);
        if (n > 0)
            bytesRead += n;
        return n;
    }
};

} // namespace

class TestHexChunks : public QObject
{
    Q_OBJECT

    // Compares the whole store with the model, and a few windows of it.
    static bool sameAsModel(HexChunks& store, const Model& m, QRandomGenerator& rng, QString* why)
    {
        QByteArray flags;
        const QByteArray all = store.data(0, -1, &flags);
        if (store.size() != m.size()) {
            *why = QStringLiteral("size %1, model %2").arg(store.size()).arg(m.size());
            return false;
        }
        if (all != m.bytes) {
            for (int i = 0; i < qMin(all.size(), m.bytes.size()); ++i)
                if (all[i] != m.bytes[i]) {
                    *why = QStringLiteral("bytes differ first at %1 (read %2 bytes)").arg(i).arg(all.size());
                    return false;
                }
            *why = QStringLiteral("read %1 bytes, model %2").arg(all.size()).arg(m.bytes.size());
            return false;
        }
        if (flags != m.flags) {
            for (int i = 0; i < qMin(flags.size(), m.flags.size()); ++i)
                if (flags[i] != m.flags[i]) {
                    *why = QStringLiteral("flags differ first at %1").arg(i);
                    return false;
                }
            *why = QStringLiteral("flag count %1, model %2").arg(flags.size()).arg(m.flags.size());
            return false;
        }
        for (int k = 0; k < 3; ++k) {
            const qint64 pos = rng.bounded(int(m.size()) + 2);
            const qint64 len = rng.bounded(9000);
            QByteArray f;
            if (store.data(pos, len, &f) != m.bytes.mid(int(pos), int(len)) || f != m.flags.mid(int(pos), int(len))) {
                *why = QStringLiteral("window %1+%2 differs").arg(pos).arg(len);
                return false;
            }
        }
        return true;
    }

private slots:
    void randomEditsMatchTheModelAndUndoRedoRoundTrips()
    {
        const QByteArray original = patternBytes(10000, 7);
        QBuffer device;
        device.setData(original);
        HexChunks store;
        QVERIFY(store.setIODevice(device));
        UndoStack stack(&store);
        Model model{original, QByteArray(original.size(), char(0))};
        QRandomGenerator rng(20261212);

        auto position = [&]() -> qint64 {
            const qint64 size = model.size();
            if (rng.bounded(10) < 7) {
                const qint64 hot[] = {4095, 4096, 8191, 8192, size, size - 1};
                return hot[rng.bounded(6)] + rng.bounded(7) - 3;
            }
            return rng.bounded(int(size) + 5) - 2;
        };
        auto length = [&](qint64 pos) -> qint64 {
            if (rng.bounded(4) == 0)
                return model.size() - pos + rng.bounded(6); // reaches the end or beyond
            return rng.bounded(12);
        };

        QList<Model> states{model};
        for (int step = 0; step < 500; ++step) {
            const qint64 pos = position();
            QString op;
            switch (rng.bounded(5)) {
            case 0: {
                const char c = char(rng.bounded(256));
                stack.insert(pos, c);
                model.insert(pos, QByteArray(1, c));
                op = QStringLiteral("insert byte");
                break;
            }
            case 1: {
                const QByteArray b = patternBytes(rng.bounded(10), step);
                stack.insert(pos, b);
                model.insert(pos, b);
                op = QStringLiteral("insert %1 bytes").arg(b.size());
                break;
            }
            case 2: {
                const qint64 len = length(pos);
                stack.removeAt(pos, len);
                model.removeAt(pos, len);
                op = QStringLiteral("remove %1").arg(len);
                break;
            }
            case 3: {
                const char c = char(rng.bounded(256));
                stack.overwrite(pos, c);
                model.overwrite(pos, c);
                op = QStringLiteral("overwrite byte");
                break;
            }
            default: {
                const qint64 len = qMin<qint64>(length(pos), 100000);
                const QByteArray b = patternBytes(rng.bounded(10), step + 1000);
                stack.overwrite(pos, int(len), b);
                model.overwrite(pos, len, b);
                op = QStringLiteral("overwrite %1 by %2").arg(len).arg(b.size());
                break;
            }
            }
            QString why;
            if (!sameAsModel(store, model, rng, &why))
                QFAIL(qPrintable(QStringLiteral("step %1 (%2 at %3): %4").arg(step).arg(op).arg(pos).arg(why)));
        }
        QVERIFY(store.chunkCount() >= 3);

        while (stack.canUndo())
            stack.undo();
        QByteArray flags;
        QCOMPARE(store.data(0, -1, &flags), original);
        QCOMPARE(flags, QByteArray(original.size(), char(0)));

        while (stack.canRedo())
            stack.redo();
        QCOMPARE(store.data(0, -1, &flags), model.bytes);
        QCOMPARE(flags, model.flags);
    }

    void readsTouchOnlyTheBytesAsked()
    {
        CountingBuffer device;
        device.setData(patternBytes(1 << 20, 11));
        HexChunks store;
        QVERIFY(store.setIODevice(device));
        QCOMPARE(device.bytesRead, qint64(0));
        for (int i = 0; i < 100; ++i)
            QVERIFY(store.insert(i * 10000, 'e'));
        // One 4096-byte block per edited block, nothing more.
        QCOMPARE(device.bytesRead, qint64(store.chunkCount()) * 4096);

        device.bytesRead = 0;
        const QByteArray screen = store.data(700000, 41 * 16 + 1);
        QCOMPARE(screen.size(), 41 * 16 + 1);
        QVERIFY(device.bytesRead <= 41 * 16 + 1);
        device.bytesRead = 0;
        QCOMPARE(store.data(store.size() - 10, -1).size(), 10);
        QVERIFY(device.bytesRead <= 10);
    }

    void insertIntoEmptyDocument()
    {
        HexChunks store;
        QCOMPARE(store.size(), qint64(0));
        QVERIFY(store.data(0, -1).isEmpty());
        QVERIFY(store.insert(0, 'x'));
        QByteArray flags;
        QCOMPARE(store.data(0, -1, &flags), QByteArray("x"));
        QCOMPARE(flags, QByteArray(1, char(1)));
        QVERIFY(!store.insert(2, 'y'));
        QVERIFY(store.insert(1, 'y'));
        QCOMPARE(store.data(0, -1), QByteArray("xy"));
    }

    void removingAWholeBlockReadsOnFromTheNextBlock()
    {
        const QByteArray original = patternBytes(3 * 4096, 3);
        QBuffer device;
        device.setData(original);
        HexChunks store;
        QVERIFY(store.setIODevice(device));
        for (int i = 0; i < 4096; ++i)
            QVERIFY(store.removeAt(0));
        QCOMPARE(store.chunkCount(), 1); // the emptied chunk stays
        QCOMPARE(store.size(), qint64(2 * 4096));
        QCOMPARE(store.at(0), original.at(4096));
        QCOMPARE(store.data(0, -1), original.mid(4096));

        // An edit at 0 now copies device block 1 behind the empty chunk.
        QVERIFY(store.overwrite(0, 'Q'));
        QVERIFY(store.insert(1, 'R'));
        QByteArray expect = original.mid(4096);
        expect[0] = 'Q';
        expect.insert(1, 'R');
        QByteArray flags;
        QCOMPARE(store.data(0, -1, &flags), expect);
        QCOMPARE(flags, flagsOf({0, 1}, expect.size()));
    }

    void editInTheGapBetweenEditedBlocks()
    {
        const QByteArray original = patternBytes(4 * 4096, 5);
        QBuffer device;
        device.setData(original);
        HexChunks store;
        QVERIFY(store.setIODevice(device));
        Model m{original, QByteArray(original.size(), char(0))};

        // Block 0 grows by 3, block 2 shrinks by 5, then block 1 (between) is edited.
        for (int i = 0; i < 3; ++i) {
            QVERIFY(store.insert(10, char('a' + i)));
            m.insert(10, QByteArray(1, char('a' + i)));
        }
        for (int i = 0; i < 5; ++i) {
            QVERIFY(store.removeAt(2 * 4096 + 3 + 20));
            m.removeAt(2 * 4096 + 3 + 20, 1);
        }
        const qint64 gap = 4096 + 3 + 100;
        QVERIFY(store.overwrite(gap, 'Z'));
        m.overwrite(gap, 'Z');
        QVERIFY(store.insert(gap + 1, 'Y'));
        m.insert(gap + 1, "Y");
        QVERIFY(store.removeAt(gap - 50));
        m.removeAt(gap - 50, 1);
        QCOMPARE(store.chunkCount(), 3);

        QByteArray flags;
        QCOMPARE(store.data(0, -1, &flags), m.bytes);
        QCOMPARE(flags, m.flags);
        // The block after the shrunk one reads at its shifted position.
        QCOMPARE(store.data(3 * 4096 - 2 - 1, 10), m.bytes.mid(3 * 4096 - 3, 10));
    }

    void readsAndFlagsOutsideTheData()
    {
        QBuffer device;
        device.setData("ABCDEF");
        HexChunks store;
        QVERIFY(store.setIODevice(device));
        QVERIFY(store.data(6, 3).isEmpty());
        QVERIFY(store.data(-1, 3).isEmpty());
        QCOMPARE(store.data(4, 100), QByteArray("EF"));
        QCOMPARE(store.at(6), char(0));
        QCOMPARE(store.at(-1), char(0));
        QVERIFY(!store.overwrite(6, 'x'));
        QVERIFY(!store.removeAt(6));
        QVERIFY(!store.insert(-1, 'x'));

        store.setDataChanged(-1, true);
        store.setDataChanged(6, true);
        QByteArray flags;
        QCOMPARE(store.data(0, -1, &flags), QByteArray("ABCDEF"));
        QCOMPARE(flags, QByteArray(6, char(0)));
        QCOMPARE(store.size(), qint64(6));
        QCOMPARE(store.chunkCount(), 0); // nothing was copied for refused calls

        store.setDataChanged(5, true);
        QVERIFY(store.dataChanged(5));
        QVERIFY(!store.dataChanged(4));
        QVERIFY(!device.isOpen()); // closed between calls
        QCOMPARE(device.data(), QByteArray("ABCDEF")); // the device is never written
    }

    void overwriteFlagsOnlyTheWrittenByte()
    {
        QBuffer device;
        device.setData(patternBytes(5000, 9));
        HexChunks store;
        QVERIFY(store.setIODevice(device));
        QVERIFY(store.overwrite(4097, 'k'));
        QCOMPARE(store.pos(), qint64(4097));
        QByteArray flags;
        QCOMPARE(store.data(4096, 3, &flags).at(1), 'k');
        QCOMPARE(flags, flagsOf({1}, 3));
        QVERIFY(!store.dataChanged(4096));
        QVERIFY(store.dataChanged(4097));
    }

    void unopenableDeviceGivesAnEmptyDocument()
    {
        QFile missing(vxltest::makeTempDir() + QStringLiteral("/does-not-exist.bin"));
        HexChunks store;
        QBuffer device;
        device.setData("abc");
        QVERIFY(store.setIODevice(device));
        QVERIFY(store.overwrite(0, 'z'));
        QVERIFY(!store.setIODevice(missing));
        QCOMPARE(store.size(), qint64(0));
        QCOMPARE(store.chunkCount(), 0);
        QCOMPARE(store.pos(), qint64(0));
        QVERIFY(store.data(0, -1).isEmpty());
        QVERIFY(store.insert(0, 'q')); // still editable, over the store's own buffer
        QCOMPARE(store.data(0, -1), QByteArray("q"));
    }

    // ---- undo stack ----

    void undoRestoresBytesAndFlags()
    {
        QBuffer device;
        device.setData("ABCDE");
        HexChunks store;
        QVERIFY(store.setIODevice(device));
        UndoStack stack(&store);
        stack.overwrite(2, 'x');
        stack.removeAt(1, 3);
        QCOMPARE(store.data(0, -1), QByteArray("AE"));
        stack.undo();
        QByteArray flags;
        QCOMPARE(store.data(0, -1, &flags), QByteArray("ABxDE"));
        QCOMPARE(flags, flagsOf({2}, 5));
        stack.undo();
        QCOMPARE(store.data(0, -1, &flags), QByteArray("ABCDE"));
        QCOMPARE(flags, QByteArray(5, char(0)));
    }

    void removalPastTheEndRestoresOnlyWhatExisted()
    {
        QBuffer device;
        device.setData("ABC");
        HexChunks store;
        QVERIFY(store.setIODevice(device));
        UndoStack stack(&store);
        stack.removeAt(1, 5);
        QCOMPARE(store.data(0, -1), QByteArray("A"));
        QCOMPARE(stack.count(), 1);
        QCOMPARE(stack.text(0), QStringLiteral("Delete 2 chars"));
        stack.undo();
        QByteArray flags;
        QCOMPARE(store.data(0, -1, &flags), QByteArray("ABC"));
        QCOMPARE(flags, QByteArray(3, char(0)));

        // The same for a replacement that reaches past the end.
        stack.overwrite(2, 10, QByteArray("xyz"));
        QCOMPARE(store.data(0, -1), QByteArray("ABxyz"));
        stack.undo();
        QCOMPARE(store.data(0, -1, &flags), QByteArray("ABC"));
        QCOMPARE(flags, QByteArray(3, char(0)));
    }

    void multiByteOverwriteIsOneStep()
    {
        QBuffer device;
        device.setData("0123456789");
        HexChunks store;
        QVERIFY(store.setIODevice(device));
        UndoStack stack(&store);
        stack.overwrite(3, 2, QByteArray("abcd"));
        QCOMPARE(store.data(0, -1), QByteArray("012abcd56789"));
        QCOMPARE(stack.count(), 1);
        QCOMPARE(stack.undoText(), QStringLiteral("Overwrite 2 chars"));
        stack.undo();
        QCOMPARE(store.data(0, -1), QByteArray("0123456789"));
        stack.redo();
        QCOMPARE(store.data(0, -1), QByteArray("012abcd56789"));

        stack.insert(0, QByteArray("zz"));
        QCOMPARE(stack.undoText(), QStringLiteral("Inserting 2 bytes"));
        QCOMPARE(store.data(0, 3), QByteArray("zz0"));
    }

    void rangeChecksAtTheEnd()
    {
        QBuffer device;
        device.setData("abc");
        HexChunks store;
        QVERIFY(store.setIODevice(device));
        UndoStack stack(&store);
        stack.overwrite(3, 'x');
        stack.removeAt(3);
        stack.removeAt(-1);
        stack.overwrite(3, 1, QByteArray("x"));
        stack.insert(4, 'x');
        stack.insert(-1, QByteArray("x"));
        QCOMPARE(stack.count(), 0);
        stack.insert(3, 'x');
        QCOMPARE(stack.count(), 1);
        QCOMPARE(store.data(0, -1), QByteArray("abcx"));
    }

    void overwriteMergesIntoAnInsertButNotIntoARemoval()
    {
        QBuffer device;
        device.setData("abc");
        HexChunks store;
        QVERIFY(store.setIODevice(device));
        UndoStack stack(&store);

        stack.insert(1, char(0));
        stack.overwrite(1, 'X');
        QCOMPARE(stack.count(), 1);
        QCOMPARE(store.data(0, -1), QByteArray("aXbc"));
        stack.undo();
        QCOMPARE(store.data(0, -1), QByteArray("abc"));
        stack.redo(); // the merged insert puts in the last byte written
        QByteArray flags;
        QCOMPARE(store.data(0, -1, &flags), QByteArray("aXbc"));
        QCOMPARE(flags, flagsOf({1}, 4));

        stack.removeAt(1);
        stack.overwrite(1, 'Y');
        QCOMPARE(stack.count(), 3);
        QCOMPARE(store.data(0, -1), QByteArray("aYc"));
        stack.undo();
        QCOMPARE(store.data(0, -1), QByteArray("abc"));
        stack.undo();
        QCOMPARE(store.data(0, -1), QByteArray("aXbc"));

        // Two writes at one position are one step back to the byte before both.
        stack.overwrite(2, 'p');
        stack.overwrite(2, 'q');
        QCOMPARE(store.data(0, -1), QByteArray("aXqc"));
        stack.undo();
        QCOMPARE(store.data(0, -1, &flags), QByteArray("aXbc"));
        QCOMPARE(flags, flagsOf({1}, 4));
    }

    void emptyRemovalIsStillAStep()
    {
        QBuffer device;
        device.setData("abc");
        HexChunks store;
        QVERIFY(store.setIODevice(device));
        UndoStack stack(&store);
        stack.removeAt(1, 0);
        QCOMPARE(stack.count(), 1);
        QCOMPARE(stack.undoText(), QStringLiteral("Delete 0 chars"));
        QCOMPARE(store.data(0, -1), QByteArray("abc"));
    }
};

VXL_TEST_MAIN(TestHexChunks)
#include "tst_hexchunks.moc"
