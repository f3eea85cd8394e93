#include "testsupport.h"

#include "editor/multilineplaintextedit.h"
#include "editor/nbtedittagcommand.h"
#include "editor/nbtinserttagcommand.h"
#include "editor/nbtitemdelegate.h"
#include "editor/nbttreeview.h"
#include "editor/tagitems.h"
#include "editor/tagitemwidget.h"
#include "nbt/tags.h"
#include "nbteditortesthost.h"
#include "scripting/extensionsmanager.h"
#include "services/appsettings.h"
#include "widgets/dpilabel.h"
#include "widgets/iconstore.h"
#include "widgets/uiscale.h"

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalSpy>
#include <cstring>

namespace {

const QString kDoublePrecision = QStringLiteral("editor/general/doublePrecision");

// A tree view over a host whose root compound holds `tags`, shown as the
// active window, with the page's handling of tagEdited: an edit command on
// the host's undo stack.
struct ViewFixture
{
    explicit ViewFixture(const QList<Tag*>& tags, bool expandRoot = true)
        : host(rootWith(tags)), view(&host)
    {
        view.setModel(host.model());
        QObject::connect(&view, &NBTTreeView::tagEdited, [this](Tag* tag, Tag* dummy) {
            host.undoState()->undoStack.push(new NBTEditTagCommand(host.undoState(), tag, dummy));
        });
        view.resize(500, 300);
        if (expandRoot)
            view.expand(host.rootItem()->index());
    }

    static Tag* rootWith(const QList<Tag*>& tags)
    {
        auto* root = new TagCompound("root");
        for (Tag* tag : tags)
            root->addChild(tag);
        return root;
    }

    bool show()
    {
        view.show();
        if (!QTest::qWaitForWindowExposed(&view))
            return false;
        view.activateWindow();
        return QTest::qWaitForWindowActive(&view);
    }

    QModelIndex child(int row) const { return host.rootItem()->child(row)->index(); }
    QPoint pointIn(const QModelIndex& index, int x) const
    {
        return QPoint(x, view.visualRect(index).center().y());
    }
    TagItemWidget* editor(const QModelIndex& index) const
    {
        return qobject_cast<TagItemWidget*>(view.indexWidget(index));
    }
    // Selects `index` alone and opens its editor with Return; the focus
    // lands in the chosen field once the event loop has run.
    TagItemWidget* openWithReturn(const QModelIndex& index)
    {
        view.setCurrentIndex(index);
        QTest::keyClick(&view, Qt::Key_Return);
        QCoreApplication::processEvents();
        return editor(index);
    }
    void sendMouse(QEvent::Type type, const QPoint& pos, Qt::MouseButton button, Qt::MouseButtons buttons)
    {
        QMouseEvent event(type, pos, view.viewport()->mapToGlobal(pos), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(view.viewport(), &event);
    }

    NBTEditorTestHost host;
    NBTTreeView view;
};

struct SettingGuard
{
    ~SettingGuard() { AppSettings::instance()->setValue(kDoublePrecision, false); }
};

// The colour in the middle of `index`'s row at x in the view's last grab.
QColor rowColour(const QImage& shot, const QRect& row, int x)
{
    return shot.pixelColor(x, row.center().y());
}

QImage grabViewport(NBTTreeView& view, const QString& name)
{
    view.viewport()->repaint();
    const QImage shot = view.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QString out = qEnvironmentVariable("VXL_SCREENSHOT_DIR");
    if (!out.isEmpty())
        shot.save(out + QStringLiteral("/nbttreeview-%1.png").arg(name));
    return shot;
}

} // namespace

class TestNBTTreeView : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        setUiScaleFactors(1.0f, 1.0f);
    }

    // Each row: a tag, what is typed into its name and value, and what the
    // tag holds afterwards (numbers as 15-digit text, strings and arrays as
    // hex of their bytes).
    void commitTable_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("oldValue");
        QTest::addColumn<QString>("newName");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("precise");
        QTest::addColumn<bool>("pushed");
        QTest::addColumn<QString>("expected");

        QTest::newRow("int with separators") << int(Tag::INT) << "0" << "" << "1,000" << false << true << "1000";
        QTest::newRow("byte clamped up") << int(Tag::BYTE) << "0" << "" << "300" << false << true << "127";
        QTest::newRow("short clamped down") << int(Tag::SHORT) << "0" << "" << "-40000" << false << true << "-32768";
        QTest::newRow("empty byte is zero") << int(Tag::BYTE) << "5" << "" << "" << false << true << "0";
        QTest::newRow("letters drop the rename too") << int(Tag::INT) << "7" << "renamed" << "abc" << false << false << "7";
        QTest::newRow("long beyond 64 bits") << int(Tag::LONG) << "1" << "" << "99999999999999999999" << false << false << "1";
        QTest::newRow("float beyond range") << int(Tag::FLOAT) << "1" << "" << "1e39" << false << false << "1";
        QTest::newRow("byte equal after clamping") << int(Tag::BYTE) << "127" << "" << "500" << false << false << "127";
        QTest::newRow("byte clamped but renamed") << int(Tag::BYTE) << "127" << "renamed" << "500" << false << true << "127";
        QTest::newRow("float change seen at 15 digits") << int(Tag::FLOAT) << "0.1" << "" << "0.1000001" << true << true
                                                        << "0.100000098347664";
        QTest::newRow("float change below the 6 digits shown") << int(Tag::FLOAT) << "0.1" << "" << "0.1000001" << false
                                                               << true << "0.100000098347664";
        QTest::newRow("double") << int(Tag::DOUBLE) << "2" << "" << "2.5" << false << true << "2.5";
        QTest::newRow("string decodes hex escapes") << int(Tag::STRING) << "" << "" << "a%41" << false << true << "6141";
        QTest::newRow("string keeps a bare percent") << int(Tag::STRING) << "" << "" << "50% off" << false << true
                                                     << QString::fromLatin1(QByteArray("50% off").toHex());
        QTest::newRow("string with non-hex escape") << int(Tag::STRING) << "" << "" << "%zz%4" << false << true
                                                    << QString::fromLatin1(QByteArray("%zz%4").toHex());
        QTest::newRow("byte array from the hex panel") << int(Tag::BYTE_ARRAY) << "00" << "" << "01ff7f" << false << true
                                                       << "01ff7f";
        QTest::newRow("compound renamed") << int(Tag::COMPOUND) << "" << "other" << "" << false << true << "";
    }

    void commitTable()
    {
        QFETCH(int, type);
        QFETCH(QString, oldValue);
        QFETCH(QString, newName);
        QFETCH(QString, typed);
        QFETCH(bool, precise);
        QFETCH(bool, pushed);
        QFETCH(QString, expected);

        SettingGuard guard;
        AppSettings::instance()->setValue(kDoublePrecision, precise);
        Tag* tag = nullptr;
        switch (type) {
        case Tag::BYTE: tag = new TagByte("t", qint8(oldValue.toInt())); break;
        case Tag::SHORT: tag = new TagShort("t", qint16(oldValue.toInt())); break;
        case Tag::INT: tag = new TagInt("t", oldValue.toInt()); break;
        case Tag::LONG: tag = new TagLong("t", oldValue.toLongLong()); break;
        case Tag::FLOAT: tag = new TagFloat("t", oldValue.toFloat()); break;
        case Tag::DOUBLE: tag = new TagDouble("t", oldValue.toDouble()); break;
        case Tag::STRING: tag = new TagString("t", oldValue.toUtf8()); break;
        case Tag::BYTE_ARRAY: {
            auto* array = new TagByteArray("t");
            array->data = QByteArray::fromHex(oldValue.toLatin1());
            tag = array;
            break;
        }
        default: tag = new TagCompound("t"); break;
        }
        ViewFixture f({tag});
        QVERIFY(f.show());
        QSignalSpy edited(&f.view, &NBTTreeView::tagEdited);
        QSignalSpy startedOrStopped(&f.view, &NBTTreeView::editStartedOrStopped);

        TagItemWidget* editor = f.openWithReturn(f.child(0));
        QVERIFY(editor);
        QCOMPARE(startedOrStopped.count(), 1);
        if (!newName.isEmpty())
            editor->tagNameLineEdit->setText(newName);
        QWidget* returnTarget = editor->tagNameLineEdit;
        if (Tag::isValidType(type) && type <= Tag::DOUBLE) {
            QLineEdit* field = editor->tagValueLineEdit;
            QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(field));
            if (typed.isEmpty())
                QTest::keyClick(field, Qt::Key_Backspace);
            else
                QTest::keyClicks(field, typed);
            QCOMPARE(field->text(), typed);
            returnTarget = field;
        } else if (type == Tag::STRING) {
            QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(editor->tagValueStringTextEdit));
            QTest::keyClicks(editor->tagValueStringTextEdit, typed);
            returnTarget = editor->tagValueStringTextEdit;
        } else if (type == Tag::BYTE_ARRAY) {
            editor->hexData = QByteArray::fromHex(typed.toLatin1()); // as the hex panel leaves them
        }
        QTest::keyClick(returnTarget, Qt::Key_Return);
        QCoreApplication::processEvents(); // the delegate commits once the field has seen the key

        QVERIFY(!f.editor(f.child(0)));
        QCOMPARE(startedOrStopped.count(), 2);
        QCOMPARE(edited.count(), pushed ? 1 : 0);
        QCOMPARE(f.host.undoState()->undoStack.count(), pushed ? 1 : 0);
        QCOMPARE(QString::fromUtf8(tag->name), newName.isEmpty() || !pushed ? QStringLiteral("t") : newName);
        QString actual;
        if (type == Tag::STRING)
            actual = QString::fromLatin1(static_cast<TagString*>(tag)->value.toHex());
        else if (type == Tag::BYTE_ARRAY)
            actual = QString::fromLatin1(static_cast<TagArray*>(tag)->data.toHex());
        else
            actual = TagItemWidget::numberText(tag, 15);
        QCOMPARE(actual, expected);
        QCOMPARE(f.view.hasFocus(), true);
        // The item still carries only its tag: the view commits, not the model.
        QCOMPARE(f.host.model()->itemData(f.child(0)).keys(), QList<int>{Qt::UserRole});
    }

    // A row commit rewrites only the field the user edited: the other one
    // keeps its tag's own bytes, whatever the row showed of them.
    void rowCommitKeepsWhatWasNotEdited_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QByteArray>("value"); // raw bytes of the value, host order for numbers
        QTest::addColumn<QString>("field");    // "name", "value" or "none"
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("pushed");
        const float f = 123.456789012345678f;
        const double d = 123.456789012345678;
        const double sum = 0.1 + 0.2;
        const auto bytesOf = [](const void* p, int n) { return QByteArray(static_cast<const char*>(p), n); };
        QTest::newRow("float renamed") << int(Tag::FLOAT) << QByteArray("f") << bytesOf(&f, 4) << "name" << "g" << true;
        QTest::newRow("double renamed") << int(Tag::DOUBLE) << QByteArray("d") << bytesOf(&d, 8) << "name" << "e" << true;
        QTest::newRow("double committed untouched") << int(Tag::DOUBLE) << QByteArray("d") << bytesOf(&sum, 8) << "none"
                                                    << "" << false;
        QTest::newRow("string with CR and CRLF renamed") << int(Tag::STRING) << QByteArray("s")
                                                         << QByteArray("a\r\nb\rc\n") << "name" << "t" << true;
        QTest::newRow("latin-1 name, value edited") << int(Tag::INT) << QByteArray("caf\xe9") << QByteArray() << "value"
                                                    << "5" << true;
        // U+1F600 as two encoded surrogates (the Java Edition's form).
        QTest::newRow("modified utf-8 name, value edited") << int(Tag::INT) << QByteArray("\xed\xa0\xbd\xed\xb8\x80")
                                                           << QByteArray() << "value" << "5" << true;
    }

    void rowCommitKeepsWhatWasNotEdited()
    {
        QFETCH(int, type);
        QFETCH(QByteArray, name);
        QFETCH(QByteArray, value);
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(bool, pushed);
        SettingGuard guard;
        AppSettings::instance()->setValue(kDoublePrecision, false);
        Tag* tag = nullptr;
        switch (type) {
        case Tag::FLOAT: {
            float v;
            memcpy(&v, value.constData(), 4);
            tag = new TagFloat(name, v);
            break;
        }
        case Tag::DOUBLE: {
            double v;
            memcpy(&v, value.constData(), 8);
            tag = new TagDouble(name, v);
            break;
        }
        case Tag::STRING: tag = new TagString(name, value); break;
        default: tag = new TagInt(name, 1); break;
        }
        ViewFixture f({tag});
        QVERIFY(f.show());
        TagItemWidget* editor = f.openWithReturn(f.child(0));
        QVERIFY(editor);
        QWidget* valueField = type == Tag::STRING ? static_cast<QWidget*>(editor->tagValueStringTextEdit)
                                                  : static_cast<QWidget*>(editor->tagValueLineEdit);
        QTRY_COMPARE(QApplication::focusWidget(), valueField);
        if (field == QLatin1String("name"))
            editor->tagNameLineEdit->setText(typed);
        else if (field == QLatin1String("value"))
            QTest::keyClicks(valueField, typed);
        QTest::keyClick(valueField, Qt::Key_Return);
        QCoreApplication::processEvents();
        QVERIFY(!f.editor(f.child(0)));
        QCOMPARE(f.host.undoState()->undoStack.count(), pushed ? 1 : 0);

        QCOMPARE(tag->name, field == QLatin1String("name") ? typed.toUtf8() : name);
        switch (type) {
        case Tag::FLOAT: QCOMPARE(QByteArray(reinterpret_cast<const char*>(&static_cast<TagFloat*>(tag)->value), 4), value); break;
        case Tag::DOUBLE: QCOMPARE(QByteArray(reinterpret_cast<const char*>(&static_cast<TagDouble*>(tag)->value), 8), value); break;
        case Tag::STRING: QCOMPARE(static_cast<TagString*>(tag)->value, value); break;
        default: QCOMPARE(static_cast<TagInt*>(tag)->value, typed.toInt()); break;
        }
    }

    // A shown string with "%" before two hex digits reads back as it was.
    void stringRoundTrip_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("bare percent") << QByteArray("50% off");
        QTest::newRow("percent before hex digits") << QByteArray("100%41");
        QTest::newRow("utf-8 and controls") << QByteArray("\xc3\xa9\t\x01 x");
        QTest::newRow("shown letters beside percent codes") << QByteArray("\xc3\x85%41\xc2\xa0\xe6\x9d\xb1");
        QTest::newRow("bytes that are no UTF-8") << QByteArray("\xff\xfe\xc3\xed\xa0\x80\xc0\x80\xe9");
        QTest::newRow("every byte once") << [] {
            QByteArray all;
            for (int b = 0; b < 256; ++b)
                all.append(char(b));
            return all;
        }();
    }

    void stringRoundTrip()
    {
        QFETCH(QByteArray, bytes);
        QCOMPARE(NBTTreeView::decodeString(TagItemWidget::escapeString(bytes)), bytes);
    }

    void escapeReverts()
    {
        ViewFixture f({new TagInt("n", 4)});
        QVERIFY(f.show());
        QSignalSpy edited(&f.view, &NBTTreeView::tagEdited);
        TagItemWidget* editor = f.openWithReturn(f.child(0));
        QVERIFY(editor);
        QSignalSpy startedOrStopped(&f.view, &NBTTreeView::editStartedOrStopped);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(editor->tagValueLineEdit));
        QTest::keyClicks(editor->tagValueLineEdit, "99");
        QTest::keyClick(editor->tagValueLineEdit, Qt::Key_Escape);
        QVERIFY(!f.editor(f.child(0)));
        QCOMPARE(edited.count(), 0);
        QCOMPARE(startedOrStopped.count(), 1);
        QCOMPARE(static_cast<TagInt*>(tagOf(f.child(0)))->value, 4);
    }

    void expanderZoneTogglesOnRelease()
    {
        auto* inner = new TagCompound("inner");
        inner->addChild(new TagInt("x", 1));
        ViewFixture f({inner});
        QVERIFY(f.show());
        const QModelIndex index = f.child(0); // depth 1: zone x < 2 × 16 + 5 − 1
        const QPoint inZone = f.pointIn(index, 35);
        QVERIFY(f.view.selectionModel()->selectedIndexes().isEmpty());
        f.sendMouse(QEvent::MouseButtonPress, inZone, Qt::LeftButton, Qt::LeftButton);
        QVERIFY(f.view.selectionModel()->selectedIndexes().isEmpty());
        QVERIFY(!f.view.isExpanded(index));
        f.sendMouse(QEvent::MouseButtonRelease, inZone, Qt::LeftButton, Qt::NoButton);
        QVERIFY(f.view.isExpanded(index));
        QVERIFY(f.view.selectionModel()->selectedIndexes().isEmpty());
        f.sendMouse(QEvent::MouseButtonPress, inZone, Qt::LeftButton, Qt::LeftButton);
        f.sendMouse(QEvent::MouseButtonRelease, inZone, Qt::LeftButton, Qt::NoButton);
        QVERIFY(!f.view.isExpanded(index));
        // Just outside the zone a press selects and the release leaves the row as it is.
        const QPoint outside = f.pointIn(index, 37);
        f.sendMouse(QEvent::MouseButtonPress, outside, Qt::LeftButton, Qt::LeftButton);
        f.sendMouse(QEvent::MouseButtonRelease, outside, Qt::LeftButton, Qt::NoButton);
        QCOMPARE(f.view.selectionModel()->selectedIndexes(), QModelIndexList{index});
        QVERIFY(!f.view.isExpanded(index));
    }

    void dragSelectsNothing()
    {
        ViewFixture f({new TagInt("a", 1), new TagInt("b", 2), new TagInt("c", 3)});
        QVERIFY(f.show());
        const int x = f.view.viewport()->width() - 5; // past the row's fields
        f.sendMouse(QEvent::MouseButtonPress, f.pointIn(f.child(0), x), Qt::LeftButton, Qt::LeftButton);
        f.sendMouse(QEvent::MouseMove, f.pointIn(f.child(2), x), Qt::NoButton, Qt::LeftButton);
        f.sendMouse(QEvent::MouseButtonRelease, f.pointIn(f.child(2), x), Qt::LeftButton, Qt::NoButton);
        QCOMPARE(f.view.selectionModel()->selectedIndexes(), QModelIndexList{f.child(0)});
    }

    void valueClickOpensTheEditor()
    {
        ViewFixture f({new TagInt("name", 123456)});
        QVERIFY(f.show());
        QSignalSpy startedOrStopped(&f.view, &NBTTreeView::editStartedOrStopped);
        const QModelIndex index = f.child(0);
        TagItemWidget measure;
        measure.setItem(index, QStyleOptionViewItem(), false, {}, QPixmap());
        const int contentStart = 20 + 2 * f.view.indentStep + f.view.indentMargin - 1;
        // On the name: selects, no editor.
        QTest::mouseClick(f.view.viewport(), Qt::LeftButton, {}, f.pointIn(index, contentStart + 2));
        QVERIFY(!f.editor(index));
        QCOMPARE(startedOrStopped.count(), 0);
        // In the value.
        QTest::mouseClick(f.view.viewport(), Qt::LeftButton, {},
                          f.pointIn(index, contentStart + measure.nameWidth + measure.valueWidth / 2));
        QVERIFY(f.editor(index));
        QCOMPARE(startedOrStopped.count(), 1);
        QCOMPARE(f.view.currentIndex(), index);
    }

    void doubleClickOpens()
    {
        auto* list = new TagList("list");
        list->addChild(new TagCompound());
        auto* strings = new TagList("strings");
        strings->addChild(new TagString(QByteArray(), "s"));
        auto* inner = new TagCompound("inner");
        inner->addChild(new TagInt("x", 1));
        ViewFixture f({list, inner, strings});
        QVERIFY(f.show());
        f.view.expandAll();
        const int x = f.view.viewport()->width() - 5;
        const QModelIndex listed = f.child(0).model()->index(0, 0, f.child(0));
        QTest::mouseDClick(f.view.viewport(), Qt::LeftButton, {}, f.pointIn(listed, x));
        QVERIFY(!f.editor(listed));

        const QModelIndex listedString = f.child(2).model()->index(0, 0, f.child(2));
        QTest::mouseDClick(f.view.viewport(), Qt::LeftButton, {}, f.pointIn(listedString, x));
        TagItemWidget* stringEditor = f.editor(listedString);
        QVERIFY(stringEditor);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(stringEditor->tagValueStringTextEdit));
        QTest::keyClick(stringEditor->tagValueStringTextEdit, Qt::Key_Escape);

        QTest::mouseDClick(f.view.viewport(), Qt::LeftButton, {}, f.pointIn(f.child(1), x));
        TagItemWidget* editor = f.editor(f.child(1));
        QVERIFY(editor);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(editor->tagNameLineEdit));
        QCOMPARE(editor->tagNameLineEdit->selectedText(), QStringLiteral("inner"));
    }

    void returnKeys()
    {
        ViewFixture f({new TagInt("a", 1), new TagInt("b", 2)});
        QVERIFY(f.show());
        QSignalSpy menu(&f.view, &NBTTreeView::insertTagMenuRequested);
        QSignalSpy startedOrStopped(&f.view, &NBTTreeView::editStartedOrStopped);
        f.view.setCurrentIndex(f.child(0));
        QTest::keyClick(&f.view, Qt::Key_Return, Qt::ShiftModifier);
        QCOMPARE(menu.count(), 1);
        QVERIFY(!f.editor(f.child(0)));
        QCOMPARE(startedOrStopped.count(), 0);

        f.view.selectionModel()->select(f.child(1), QItemSelectionModel::Select);
        QTest::keyClick(&f.view, Qt::Key_Return);
        QTest::keyClick(&f.view, Qt::Key_Enter, Qt::ShiftModifier);
        QCOMPARE(menu.count(), 1);
        QVERIFY(!f.editor(f.child(0)) && !f.editor(f.child(1)));
        QCOMPARE(startedOrStopped.count(), 0);

        // A plain setCurrentIndex would read the application's modifiers, which
        // the simulated Shift clicks may leave set.
        f.view.selectionModel()->setCurrentIndex(f.child(1), QItemSelectionModel::ClearAndSelect);
        QTest::keyClick(&f.view, Qt::Key_Enter);
        QVERIFY(f.editor(f.child(1)));
        QCOMPARE(startedOrStopped.count(), 1);
    }

    // A new tag still named after its type opens on the name, a renamed one on the value.
    void newTagOpensOnItsName()
    {
        ViewFixture f({new TagInt("NewInt", 0)});
        QVERIFY(f.show());
        TagItemWidget* editor = f.openWithReturn(f.child(0));
        QVERIFY(editor);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(editor->tagNameLineEdit));
        QCOMPARE(editor->tagNameLineEdit->selectedText(), QStringLiteral("NewInt"));
        QTest::keyClicks(editor->tagNameLineEdit, "count");
        QTest::keyClick(editor->tagNameLineEdit, Qt::Key_Return);
        QCoreApplication::processEvents();
        QCOMPARE(tagOf(f.child(0))->name, QByteArray("count"));

        editor = f.openWithReturn(f.child(0));
        QVERIFY(editor);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(editor->tagValueLineEdit));
        QCOMPARE(editor->tagValueLineEdit->selectedText(), QStringLiteral("0"));
    }

    void hexRequestIsPassedOn()
    {
        auto* array = new TagByteArray("bytes");
        array->data = QByteArray("\x01\x02", 2);
        ViewFixture f({array});
        QVERIFY(f.show());
        QSignalSpy requested(&f.view, &NBTTreeView::hexEditorRequested);
        TagItemWidget* editor = f.openWithReturn(f.child(0));
        QVERIFY(editor);
        emit editor->hexEditorRequested(array->data);
        QCOMPARE(requested.count(), 1);
        QCOMPARE(requested.at(0).at(0).toByteArray(), array->data);
    }

    void sizeHints()
    {
        ViewFixture f({new TagInt("a", 1)});
        auto* delegate = qobject_cast<NBTItemDelegate*>(f.view.itemDelegate());
        QVERIFY(delegate);
        const QModelIndex index = f.child(0);
        QSize expected = TagItemWidget::itemSize(index, {});
        expected.rwidth() += 2 * f.view.indentStep + f.view.indentMargin;
        QCOMPARE(delegate->sizeHint(QStyleOptionViewItem(), index), expected);
        QStandardItemModel plain;
        plain.appendRow(new QStandardItem(QStringLiteral("no tag")));
        QCOMPARE(delegate->sizeHint(QStyleOptionViewItem(), plain.index(0, 0)).height(), 18);
    }
    void delegateBackgroundsAndIcons()
    {
        Tag* red = new TagInt("red", 1);
        Tag* extension = new TagInt("extension", 2);
        Tag* outOfRange = new TagInt("outOfRange", 3);
        Tag* badColour = new TagInt("badColour", 4);
        ViewFixture f({red, extension, outOfRange, badColour});
        f.host.styles[red] = QStringList{"BG-#ff0000", "IC-0"};
        f.host.styles[extension] = QStringList{"IC-1000000"};
        f.host.styles[outOfRange] = QStringList{"IC-99999999"};
        f.host.styles[badColour] = QStringList{"BG-notacolour", "IC-abc"};
        QImage picture(16, 16, QImage::Format_ARGB32);
        picture.fill(Qt::green);
        QVector<QImage>& images = ExtensionsManager::instance()->images;
        const QVector<QImage> saved = images;
        images = {picture};
        QVERIFY(f.show());
        auto* delegate = qobject_cast<NBTItemDelegate*>(f.view.itemDelegate());
        QVERIFY(delegate);
        const int x = f.view.viewport()->width() - 3;

        QImage shot = grabViewport(f.view, QStringLiteral("styles"));
        QCOMPARE(rowColour(shot, f.view.visualRect(f.child(0)), x), QColor(0xff, 0, 0));
        const QColor plain = rowColour(shot, f.view.visualRect(f.child(1)), x);
        QVERIFY(plain == QColor(0x1d, 0x21, 0x28) || plain == QColor(0x20, 0x25, 0x2c));
        QVERIFY(rowColour(shot, f.view.visualRect(f.child(3)), x) == QColor(0x1d, 0x21, 0x28)
                || rowColour(shot, f.view.visualRect(f.child(3)), x) == QColor(0x20, 0x25, 0x2c));

        f.view.selectionModel()->select(f.child(0), QItemSelectionModel::ClearAndSelect);
        shot = grabViewport(f.view, QStringLiteral("selected"));
        QCOMPARE(rowColour(shot, f.view.visualRect(f.child(0)), x), QColor(0x39, 0x68, 0x9c));

        // Which icon each row's widget was given when painted.
        const QList<QPair<int, bool>> icons{{0, false}, {1, true}, {2, false}, {3, false}};
        for (const auto& row : icons) {
            QStyleOptionViewItem option;
            option.rect = f.view.visualRect(f.child(row.first));
            QImage target(option.rect.size() + QSize(0, option.rect.top()), QImage::Format_ARGB32);
            QPainter painter(&target);
            delegate->paint(&painter, option, f.child(row.first));
            QCOMPARE(delegate->measureWidget->customIconLabel->isVisibleTo(delegate->measureWidget), row.second);
        }
        images = saved;
    }

    void delegateChangeMarks()
    {
        Tag* tag = new TagInt("n", 1);
        ViewFixture f({tag, new TagInt("other", 2)});
        QVERIFY(f.show());
        const QRect row = f.view.visualRect(f.child(0));
        const QColor before = rowColour(grabViewport(f.view, QStringLiteral("unmarked")), row, 1);

        f.host.undoState()->undoStack.push(new NBTEditTagCommand(f.host.undoState(), tag, new TagInt("n", 5)));
        QImage shot = grabViewport(f.view, QStringLiteral("edited"));
        for (int x = 0; x <= 2; ++x)
            QCOMPARE(rowColour(shot, row, x), QColor(0xbd, 0x7f, 0x13));
        QVERIFY(rowColour(shot, row, 3) != QColor(0xbd, 0x7f, 0x13));
        QVERIFY(rowColour(shot, f.view.visualRect(f.child(1)), 1) != QColor(0xbd, 0x7f, 0x13));

        f.host.undoState()->undoStack.undo();
        QCOMPARE(rowColour(grabViewport(f.view, QStringLiteral("undone")), row, 1), before);

        auto* inserted = new TagInt("added", 3);
        f.host.undoState()->undoStack.push(
            new NBTInsertTagCommand(f.host.undoState(), f.host.rootItem(), inserted));
        const QModelIndex added = findTagItem(f.host.model()->invisibleRootItem(), inserted)->index();
        shot = grabViewport(f.view, QStringLiteral("inserted"));
        QCOMPARE(rowColour(shot, f.view.visualRect(added), 2), QColor(0x43, 0xa9, 0x75));
    }

    void delegateArrow()
    {
        ViewFixture f({new TagInt("x", 1)});
        QVERIFY(f.show());
        const QModelIndex root = f.host.rootItem()->index();
        f.view.selectionModel()->select(root, QItemSelectionModel::ClearAndSelect);
        const QImage shot = grabViewport(f.view, QStringLiteral("arrow"));
        const QRect row = f.view.visualRect(root);
        const int top = int(row.top() + (row.height() - 10) / 2.0);
        QImage expected(10, 10, QImage::Format_RGB32);
        expected.fill(QColor(0x39, 0x68, 0x9c));
        {
            QPainter painter(&expected);
            painter.drawPixmap(0, 0, IconStore::instance()->arrowDownWhite.scaled(10, 10, Qt::IgnoreAspectRatio,
                                                                                  Qt::SmoothTransformation));
        }
        QCOMPARE(shot.copy(f.view.indentMargin, top, 10, 10), expected);
        // Collapsed: the right arrow.
        f.view.collapse(root);
        QVERIFY(grabViewport(f.view, QStringLiteral("collapsed")).copy(f.view.indentMargin, top, 10, 10) != expected);
    }
};

VXL_TEST_MAIN(TestNBTTreeView)
#include "tst_nbttreeview.moc"
