/*
 * Exercises the NBT editor's row widget, its multi-line text field and the hex editor panel under
 * Qt Test. Row tests build a throwaway NBTEditorTestHost whose root compound holds the tags under
 * test. They take the model index of one child and pass it to TagItemWidget::setItem with a
 * selection state, an editing flag, extension style strings and an optional icon, then check
 * texts, visibility and sizes. Panel tests drive HexEditorPanel through its combo box, mode
 * switcher, close button and page-step signal. The UI scale set in initTestCase and the
 * doublePrecision setting are shared by all tests, so any test that changes them restores them.
 */
#include "testsupport.h"

#include "editor/hexeditorpanel.h"
#include "editor/multilineplaintextedit.h"
#include "editor/tagitemwidget.h"
#include "nbt/tags.h"
#include "nbteditortesthost.h"
#include "services/appsettings.h"
#include "widgets/dpilabel.h"
#include "widgets/iconstore.h"
#include "widgets/custombutton.h"
#include "widgets/customcombobox.h"
#include "widgets/customscrollarea.h"
#include "widgets/namedswitcher.h"
#include "widgets/qhexedit.h"
#include "widgets/uiscale.h"

#include <QApplication>
#include <QLineEdit>
#include <QStyleOptionViewItem>
#include <QScrollBar>
#include <QSignalSpy>

namespace {

// Only the selection bit matters to setItem here; a selected option switches the row to its
// selected look, as rowExtensionStyles checks.
QStyleOptionViewItem optionFor(bool selected)
{
    QStyleOptionViewItem option;
    option.state = selected ? QStyle::State_Selected : QStyle::State_None;
    return option;
}

// A host whose root compound holds `tags` (taken over).
NBTEditorTestHost* hostWith(const QList<Tag*>& tags)
{
    // The root owns every tag added to it, and the host takes the root, so the tags die with the
    // host's QScopedPointer in each test.
    auto* root = new TagCompound("root");
    for (Tag* tag : tags)
        root->addChild(tag);
    return new NBTEditorTestHost(root);
}

QModelIndex childIndex(NBTEditorTestHost& host, int row)
{
    // Row counts from the root's own children, in the order they were passed to hostWith.
    return host.rootItem()->child(row)->index();
}

TagArray* arrayOf(TagArray* array, int bytes)
{
    // `bytes` is a byte count, not an element count: 12 bytes in an int array are 3 ints, and 8
    // bytes in a long array are 1 long.
    array->data = QByteArray(bytes, '\x01');
    return array;
}

// Shows `widget` as the active window, for tests that follow the focus.
bool showActive(QWidget* widget)
{
    widget->show();
    // Returns early so the caller's QVERIFY fails, instead of testing focus in a window that never
    // appeared.
    if (!QTest::qWaitForWindowExposed(widget))
        return false;
    widget->activateWindow();
    // Focus only moves to a widget in the active window, so focusWidget checks depend on this
    // returning true.
    return QTest::qWaitForWindowActive(widget);
}

} // namespace

class TestNBTEditorWidgets : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Fixes both scale factors at 1 so the pixel sizes asserted below (18, 16, 24 pixels) hold
        // on any screen.
        setUiScaleFactors(1.0f, 1.0f);
    }

    // Each row names the tag to build and the count text expected in the extra label; an empty
    // text means the label is hidden.
    void rowCounts_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("count");
        QTest::newRow("1 byte") << "bytes1" << "1 byte";
        QTest::newRow("0 bytes") << "bytes0" << "0 bytes";
        QTest::newRow("3 ints") << "ints12" << "3 ints";
        QTest::newRow("1 long") << "longs8" << "1 long";
        QTest::newRow("1 tag") << "compound1" << "1 tag";
        QTest::newRow("2 tags") << "list2" << "2 tags";
        QTest::newRow("no count for a number") << "int" << "";
    }

    void rowCounts()
    {
        QFETCH(QString, kind);
        QFETCH(QString, count);
        // Exactly one branch below matches each data row, so `tag` is never null when it reaches
        // hostWith.
        Tag* tag = nullptr;
        if (kind == QLatin1String("bytes1")) tag = arrayOf(new TagByteArray("a"), 1);
        if (kind == QLatin1String("bytes0")) tag = arrayOf(new TagByteArray("a"), 0);
        if (kind == QLatin1String("ints12")) tag = arrayOf(new TagIntArray("a"), 12);
        if (kind == QLatin1String("longs8")) tag = arrayOf(new TagLongArray("a"), 8);
        if (kind == QLatin1String("compound1")) {
            tag = new TagCompound("a");
            static_cast<TagCompound*>(tag)->addChild(new TagInt("x", 1));
        }
        if (kind == QLatin1String("list2")) {
            tag = new TagList("a");
            static_cast<TagList*>(tag)->addChild(new TagInt("", 1));
            static_cast<TagList*>(tag)->addChild(new TagInt("", 2));
        }
        if (kind == QLatin1String("int")) tag = new TagInt("a", 5);
        QScopedPointer<NBTEditorTestHost> host(hostWith({tag}));
        TagItemWidget row;
        // Editing is on, so the row is in its editing layout while its count label and hex button
        // are checked.
        row.setItem(childIndex(*host, 0), optionFor(false), true, {}, QPixmap());
        QCOMPARE(row.extraTextLabel->text(), count);
        QCOMPARE(row.extraTextLabel->isVisibleTo(&row), !count.isEmpty());
        // Only the three array kinds show the hex editor button, so the expected visibility is
        // derived from the kind prefix.
        const bool array = kind.startsWith(QLatin1String("bytes")) || kind.startsWith(QLatin1String("ints")) ||
                           kind.startsWith(QLatin1String("longs"));
        QCOMPARE(row.hexEditorButton->isVisibleTo(&row), array);
        if (array) {
            // The row keeps its own copy of the array bytes, and clicking the button sends that
            // copy in hexEditorRequested.
            QCOMPARE(row.hexData, static_cast<TagArray*>(tag)->data);
            QSignalSpy requested(&row, &TagItemWidget::hexEditorRequested);
            row.hexEditorButton->click();
            QCOMPARE(requested.count(), 1);
            QCOMPARE(requested.at(0).at(0).toByteArray(), static_cast<TagArray*>(tag)->data);
        }
    }

    // Expected texts are the shortest forms that parse back to the same double: 1/3 needs sixteen
    // digits, while 0.1 needs one.
    void rowDoubleText_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("shown");
        QTest::newRow("sixty million") << 6e7 << "60000000";
        QTest::newRow("tenth") << 0.1 << "0.1";
        QTest::newRow("third") << 1.0 / 3 << "0.3333333333333333";
        QTest::newRow("many digits") << 85.2363583 << "85.2363583";
        QTest::newRow("player position") << -1288.699999988079 << "-1288.699999988079";
        QTest::newRow("zero") << 0.0 << "0";
        QTest::newRow("large") << 1e300 << "1e+300";
        QTest::newRow("tiny") << -2.5e-7 << "-2.5e-07";
    }

    // A DOUBLE shows every digit it needs to read back the same, and no more.
    void rowDoubleText()
    {
        QFETCH(double, value);
        QFETCH(QString, shown);
        QScopedPointer<NBTEditorTestHost> host(hostWith({new TagDouble("d", value)}));
        TagItemWidget row;
        row.setItem(childIndex(*host, 0), optionFor(false), false, {}, QPixmap());
        QCOMPARE(row.tagValueLineEdit->text(), shown);
        bool ok = false;
        // Exact comparison on purpose: the shown text has to read back to the identical double,
        // not to a nearby value.
        QCOMPARE(shown.toDouble(&ok), value);
        QVERIFY(ok);
    }

    // Valid UTF-8 appears as itself; invalid bytes and some valid but hidden or format characters
    // become %XX with uppercase hex. A '%' is escaped to %25 only when two hex digits follow it,
    // so "100%41" becomes "100%2541", while "9%4" keeps its '%' with only one character after it.
    // Escaping that '%' keeps the text from reading back as an escaped byte.
    void rowStringText_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("shown");
        QTest::newRow("e acute") << QByteArray("\xc3\xa9") << QString::fromUtf8("\xc3\xa9");
        QTest::newRow("Swedish capitals") << QByteArray("\xc3\x85\xc3\x84\xc3\x96") << QString::fromUtf8("ÅÄÖ");
        QTest::newRow("CJK and a four-byte symbol")
            << QByteArray("\xe6\x9d\xb1\xf0\x9f\x98\x80") << QString::fromUtf8("\xe6\x9d\xb1\xf0\x9f\x98\x80");
        QTest::newRow("combining mark") << QByteArray("e\xcc\x81") << QString::fromUtf8("e\xcc\x81");
        QTest::newRow("no-break space") << QByteArray("a\xc2\xa0" "b") << "a%C2%A0b";
        QTest::newRow("direction override") << QByteArray("\xe2\x80\xae" "x") << "%E2%80%AEx";
        QTest::newRow("C1 control") << QByteArray("\xc2\x85") << "%C2%85";
        QTest::newRow("lone continuation byte") << QByteArray("a\x80" "b") << "a%80b";
        QTest::newRow("truncated sequence before a letter") << QByteArray("\xc3" "A") << "%C3A";
        QTest::newRow("overlong slash") << QByteArray("\xc0\xaf") << "%C0%AF";
        QTest::newRow("modified UTF-8 zero") << QByteArray("\xc0\x80") << "%C0%80";
        QTest::newRow("surrogate half") << QByteArray("\xed\xa0\x80") << "%ED%A0%80";
        QTest::newRow("above U+10FFFF") << QByteArray("\xf4\x90\x80\x80") << "%F4%90%80%80";
        QTest::newRow("Latin-1 byte, then a good character")
            << QByteArray("\xe9\xc3\xa9") << QString::fromUtf8("%E9\xc3\xa9");
        QTest::newRow("tab") << QByteArray("a\tb") << "a%09b";
        QTest::newRow("DEL") << QByteArray("\x7f") << "%7F";
        QTest::newRow("percent alone") << QByteArray("50% off") << "50% off";
        QTest::newRow("percent before hex digits") << QByteArray("100%41") << "100%2541";
        QTest::newRow("percent at the end") << QByteArray("9%4") << "9%4";
        QTest::newRow("punctuation kept") << QByteArray("a b!\"#$&'()*+,/:;<=>?@[\\]^`{|}-._~") << "a b!\"#$&'()*+,/:;<=>?@[\\]^`{|}-._~";
        QTest::newRow("line break kept") << QByteArray("a\nb") << "a\nb";
    }

    void rowStringText()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, shown);
        // The static escaper and the text shown in the row must agree, so both are checked against
        // the same expected text.
        QCOMPARE(TagItemWidget::escapeString(bytes), shown);
        QScopedPointer<NBTEditorTestHost> host(hostWith({new TagString("s", bytes)}));
        TagItemWidget row;
        row.setItem(childIndex(*host, 0), optionFor(false), false, {}, QPixmap());
        QCOMPARE(row.tagValueStringTextEdit->toPlainText(), shown);
        // Strings are edited in the multi-line field, so the single-line value field stays hidden
        // for them.
        QVERIFY(!row.tagValueLineEdit->isVisibleTo(&row));
    }

    void rowLineBreakAddsALine()
    {
        QScopedPointer<NBTEditorTestHost> host(hostWith({new TagString("s", "one"), new TagString("s", "one\ntwo")}));
        TagItemWidget row;
        row.setItem(childIndex(*host, 0), optionFor(false), false, {}, QPixmap());
        const int single = row.height();
        // At scale 1 a single-line row is 18 pixels high; each extra line adds 16, so "one\ntwo"
        // gives 34.
        QCOMPARE(single, 18);
        row.setItem(childIndex(*host, 1), optionFor(false), false, {}, QPixmap());
        QCOMPARE(row.height(), single + 16);
        // The static size estimate has to match the laid-out widget, or the view would reserve the
        // wrong height for the row.
        QCOMPARE(TagItemWidget::itemSize(childIndex(*host, 1), {}).height(), single + 16);
    }

    void rowFloatDigits()
    {
        QScopedPointer<NBTEditorTestHost> host(hostWith({new TagFloat("f", 0.1f)}));
        const QModelIndex index = childIndex(*host, 0);
        // With doublePrecision off a FLOAT shows its short form; switched on, the same 0.1f shows
        // fifteen significant digits.
        AppSettings::instance()->setValue(QStringLiteral("editor/general/doublePrecision"), false);
        TagItemWidget six;
        six.setItem(index, optionFor(false), false, {}, QPixmap());
        QCOMPARE(six.tagValueLineEdit->text(), QStringLiteral("0.1"));
        const QSize estimate = TagItemWidget::itemSize(index, {});
        AppSettings::instance()->setValue(QStringLiteral("editor/general/doublePrecision"), true);
        TagItemWidget fifteen;
        fifteen.setItem(index, optionFor(false), false, {}, QPixmap());
        QCOMPARE(fifteen.tagValueLineEdit->text(), QStringLiteral("0.100000001490116"));
        // The size estimate does not change with the setting, even though the laid-out value field
        // gets wider.
        QCOMPARE(TagItemWidget::itemSize(index, {}), estimate);
        QVERIFY(fifteen.valueWidth > six.valueWidth);
        // Restored so later tests see the short float form again.
        AppSettings::instance()->setValue(QStringLiteral("editor/general/doublePrecision"), false);
    }

    void rowNameField()
    {
        auto* list = new TagList("l");
        list->addChild(new TagInt("", 7));
        QScopedPointer<NBTEditorTestHost> host(hostWith({new TagInt("", 1), new TagInt("named", 2), list}));
        TagItemWidget row;
        row.setItem(childIndex(*host, 0), optionFor(false), false, {}, QPixmap());
        // An unnamed compound child has no name field until editing starts, and it adds no name
        // width in either case.
        QVERIFY(!row.tagNameLineEdit->isVisibleTo(&row));
        QCOMPARE(row.nameWidth, 0);
        row.setItem(childIndex(*host, 0), optionFor(false), true, {}, QPixmap());
        QVERIFY(row.tagNameLineEdit->isVisibleTo(&row));
        QCOMPARE(row.nameWidth, 0);
        row.setItem(childIndex(*host, 1), optionFor(false), false, {}, QPixmap());
        QVERIFY(row.tagNameLineEdit->isVisibleTo(&row));
        QCOMPARE(row.tagNameLineEdit->text(), QStringLiteral("named"));
        QVERIFY(row.nameWidth > 0);
        // The list's first element; list elements have no names, so no name field appears, even
        // while editing.
        const QModelIndex element = host->rootItem()->child(2)->child(0)->index();
        for (bool editing : {false, true}) {
            row.setItem(element, optionFor(false), editing, {}, QPixmap());
            QVERIFY(!row.tagNameLineEdit->isVisibleTo(&row));
            QCOMPARE(row.tagValueLineEdit->text(), QStringLiteral("7"));
        }
    }

    void rowExtensionStyles()
    {
        QScopedPointer<NBTEditorTestHost> host(hostWith({new TagInt("a", 1)}));
        const QModelIndex index = childIndex(*host, 0);
        // The second LT entry replaces the first, which is why the label shows "label"; LC gives
        // the label its colour through a stylesheet.
        const QStringList styles{"LT-first", "LC-#ff0000", "LT-label", "BG-blue"};
        TagItemWidget row;
        row.setItem(index, optionFor(false), false, styles, QPixmap());
        QCOMPARE(row.customTextLabel->text(), QStringLiteral("label"));
        QVERIFY(row.customTextLabel->isVisibleTo(&row));
        QCOMPARE(row.customTextLabel->styleSheet(), QStringLiteral("#customTextLabel{color: #ff0000;}"));
        QVERIFY(!row.customIconLabel->isVisibleTo(&row));
        row.setItem(index, optionFor(true), false, styles, QPixmap());
        // Selecting the row drops the custom colour and sets the selectedItem property used for
        // styling.
        QCOMPARE(row.customTextLabel->styleSheet(), QString()); // the selected row's white
        QCOMPARE(row.property("selectedItem").toString(), QStringLiteral("true"));

        QPixmap icon(32, 32);
        icon.fill(Qt::green);
        row.setItem(index, optionFor(false), false, {}, icon);
        QVERIFY(row.customIconLabel->isVisibleTo(&row));
        // A 32-pixel custom icon is shown at the 16-pixel icon size, and it takes the place of the
        // text label.
        QCOMPARE(row.customIconLabel->pixmap(Qt::ReturnByValue).size(), QSize(16, 16));
        QVERIFY(!row.customTextLabel->isVisibleTo(&row));
        // The estimate counts the icon and the label.
        const int plain = TagItemWidget::itemSize(index, {}).width();
        // At scale 1 an IC- entry widens the estimate by 24 pixels; a label widens it by its text
        // width.
        QCOMPARE(TagItemWidget::itemSize(index, {"IC-1000000"}).width(), plain + 24);
        QVERIFY(TagItemWidget::itemSize(index, {"LT-label"}).width() > plain);
    }

    void rowTabAlternates()
    {
        QScopedPointer<NBTEditorTestHost> host(hostWith({new TagInt("a", 1), new TagString("s", "text")}));
        // Row 0 holds an int with a single-line value field; row 1 holds a string with the
        // multi-line field, whose Tab handling differs.
        for (int r = 0; r < 2; ++r) {
            TagItemWidget row;
            row.setItem(childIndex(*host, r), optionFor(false), true, {}, QPixmap());
            QVERIFY(showActive(&row));
            QWidget* value = r == 0 ? static_cast<QWidget*>(row.tagValueLineEdit)
                                    : static_cast<QWidget*>(row.tagValueStringTextEdit);
            row.tagNameLineEdit->setFocus();
            // Tab goes from the name to the value, Tab from the value back to the name, and
            // Backtab from the name to the value, so focus cycles between just these two fields.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), value);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(row.tagNameLineEdit));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
            QCOMPARE(QApplication::focusWidget(), value);
        }
    }

    void rowIconsFollowTheScale()
    {
        QScopedPointer<NBTEditorTestHost> host(hostWith({new TagInt("a", 1)}));
        const QModelIndex index = childIndex(*host, 0);
        TagItemWidget plain;
        plain.setItem(index, optionFor(false), false, {}, QPixmap());
        QCOMPARE(plain.tagIconLabel->pixmap(Qt::ReturnByValue).toImage(),
                 IconStore::instance()->tagInt.scaled(16, 16, Qt::KeepAspectRatio, Qt::SmoothTransformation).toImage());
        // The second factor is raised so the tag icon should come from the larger source image at
        // 24 pixels, 16 × 1.5.
        setUiScaleFactors(1.0f, 1.5f);
        TagItemWidget scaled;
        scaled.setItem(index, optionFor(false), false, {}, QPixmap());
        const QImage shown = scaled.tagIconLabel->pixmap(Qt::ReturnByValue).toImage();
        // Restored before comparing, because a failing QCOMPARE leaves the test early and would
        // leave the 1.5 scale for later tests.
        setUiScaleFactors(1.0f, 1.0f);
        QCOMPARE(shown, IconStore::instance()->tagInt5x.scaled(24, 24, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                            .toImage());
    }

    void rowLooksRight()
    {
        QScopedPointer<NBTEditorTestHost> host(
            hostWith({new TagInt("Count", 42), new TagString("Text", "two\nlines %C3"), arrayOf(new TagIntArray("ids"), 12)}));
        const QString out = qEnvironmentVariable("VXL_SCREENSHOT_DIR");
        // Pairs of child row and editing flag: the int read-only and editing, then the two-line
        // string and the int array while editing.
        const QList<QPair<int, bool>> rows{{0, false}, {0, true}, {1, true}, {2, true}};
        for (int i = 0; i < rows.size(); ++i) {
            TagItemWidget row;
            // Only the width is meant to stick; setItem sets the row height from its content.
            row.resize(300, 10);
            row.setItem(childIndex(*host, rows.at(i).first), optionFor(false), rows.at(i).second,
                        {"LT-extension label"}, QPixmap());
            row.show();
            QVERIFY(QTest::qWaitForWindowExposed(&row));
            const QImage shot = row.grab().toImage();
            // Screenshots are written only when the environment variable names a folder, and the
            // checks run either way.
            if (!out.isEmpty())
                shot.save(out + QStringLiteral("/tagitemwidget%1.png").arg(i));
            // An editing row has the editing blue behind its fields.
            if (rows.at(i).second)
                QCOMPARE(shot.pixelColor(shot.width() - 2, 2), QColor(0x39, 0x68, 0x9c));
        }
    }

    void multilineKeys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("accepted");
        // Shift+Return and plain letters are handled by the field; Return, keypad Enter, Tab and
        // Ctrl+Shift+Return are passed on to the parent.
        QTest::newRow("Shift+Return") << int(Qt::Key_Return) << int(Qt::ShiftModifier) << true;
        QTest::newRow("Return") << int(Qt::Key_Return) << int(Qt::NoModifier) << false;
        QTest::newRow("Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << false;
        QTest::newRow("Tab") << int(Qt::Key_Tab) << int(Qt::NoModifier) << false;
        QTest::newRow("Ctrl+Shift+Return") << int(Qt::Key_Return) << int(Qt::ControlModifier | Qt::ShiftModifier)
                                           << false;
        QTest::newRow("letter") << int(Qt::Key_A) << int(Qt::NoModifier) << true;
    }

    void multilineKeys()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(bool, accepted);
        // A parent that records what the field leaves to it (QTest also
        // presses the modifier keys themselves; those are not counted).
        struct Parent : QWidget
        {
            int key = 0;
            int seen = 0;
            // Counts only presses of the key under test, so the parent sees 1 when the field
            // passes the key on and 0 when it consumes it.
            void keyPressEvent(QKeyEvent* event) override { seen += event->key() == key; }
        } parent;
        parent.key = key;
        auto* edit = new MultilinePlainTextEdit(&parent);
        edit->setPlainText(QStringLiteral("ab"));
        parent.show();
        QVERIFY(QTest::qWaitForWindowExposed(&parent));
        edit->setFocus();
        // The cursor is put at the end so an accepted Shift+Return yields exactly "ab\n".
        edit->moveCursor(QTextCursor::End);
        QTest::keyClick(edit, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(parent.seen, accepted ? 0 : 1);
        if (key == Qt::Key_Return && accepted)
            QCOMPARE(edit->toPlainText(), QStringLiteral("ab\n"));
        if (!accepted)
            QCOMPARE(edit->toPlainText(), QStringLiteral("ab"));
    }

    void hexPanelBytesPerLine_data()
    {
        QTest::addColumn<QString>("choice");
        QTest::addColumn<bool>("dynamic");
        // Fixed choices must survive a resize; Auto is checked only by getting fewer bytes per
        // line at the narrower width.
        QTest::addColumn<int>("bytesPerLine"); // -1: whatever the width gives
        QTest::newRow("16") << "16" << false << 16;
        QTest::newRow("8") << "8" << false << 8;
        QTest::newRow("128") << "128" << false << 128;
        QTest::newRow("Auto") << "Auto" << true << -1;
    }

    void hexPanelBytesPerLine()
    {
        QFETCH(QString, choice);
        QFETCH(bool, dynamic);
        QFETCH(int, bytesPerLine);
        HexEditorPanel panel;
        panel.resize(900, 400);
        QVERIFY(showActive(&panel));

        // Away from the first item, so that every row is a change.
        panel.rowWidthComboBox->setCurrentText(QStringLiteral("32"));
        panel.rowWidthComboBox->setFocus();
        // Choosing a width hands focus back to the hex editor, so typing can continue without a
        // click.
        panel.rowWidthComboBox->setCurrentText(choice);
        QCOMPARE(panel.hexEdit->dynamicBytesPerLine(), dynamic);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(panel.hexEdit));

        const int wide = panel.hexEdit->bytesPerLine();
        panel.resize(450, 400);
        QCoreApplication::processEvents();
        // processEvents lets the resize reach the hex editor before it is asked again.
        const int narrow = panel.hexEdit->bytesPerLine();
        if (bytesPerLine > 0) {
            QCOMPARE(wide, bytesPerLine);
            QCOMPARE(narrow, bytesPerLine);
        } else {
            QVERIFY2(narrow < wide, qPrintable(QStringLiteral("%1 then %2").arg(wide).arg(narrow)));
        }
    }

    void hexPanelModesAndData()
    {
        HexEditorPanel panel;
        panel.resize(900, 400);
        QVERIFY(showActive(&panel));
        // A new panel starts in overwrite mode and holds 5000 zero bytes.
        QVERIFY(panel.hexEdit->overwriteMode());
        QCOMPARE(panel.getData(), QByteArray(5000, '\0'));

        panel.setData(QByteArray::fromHex("0011"));
        // setData puts the cursor back at the start, so typing starts at byte 0.
        QCOMPARE(panel.hexEdit->cursorPosition(), 0);
        panel.insertModeSwitcher->setFocus();
        QTest::mouseClick(panel.insertModeSwitcher->options().at(0), Qt::LeftButton);
        QVERIFY(panel.hexEdit->overwriteMode());
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(panel.hexEdit));
        QTest::keyClicks(panel.hexEdit, QStringLiteral("ab"));
        // In overwrite mode "ab" replaces the first byte, so 00 11 becomes ab 11.
        QCOMPARE(panel.getData(), QByteArray::fromHex("ab11"));

        panel.insertModeSwitcher->setFocus();
        QTest::mouseClick(panel.insertModeSwitcher->options().at(1), Qt::LeftButton);
        QCOMPARE(panel.insertModeSwitcher->currentIndex(), 1);
        QVERIFY(!panel.hexEdit->overwriteMode());
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(panel.hexEdit));
        panel.setData(QByteArray::fromHex("0011"));
        QTest::keyClicks(panel.hexEdit, QStringLiteral("ff"));
        // In insert mode "ff" goes in before the first byte, so 00 11 becomes ff 00 11.
        QCOMPARE(panel.getData(), QByteArray::fromHex("ff0011"));

        panel.setData(QByteArray());
        QCOMPARE(panel.getData(), QByteArray());
        // Empty data is accepted and leaves the cursor at 0.
        QCOMPARE(panel.hexEdit->cursorPosition(), 0);
    }

    void hexPanelCloseOnlyAsks()
    {
        HexEditorPanel panel;
        panel.resize(900, 400);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        panel.setData(QByteArray::fromHex("0102"));
        QSignalSpy closing(&panel, &HexEditorPanel::closeRequested);
        QTest::mouseClick(panel.closeButton, Qt::LeftButton);
        // The close button only emits closeRequested once; the panel stays shown and keeps its
        // data, leaving any closing to the listener.
        QCOMPARE(closing.count(), 1);
        QVERIFY(panel.isVisible());
        QCOMPARE(panel.getData(), QByteArray::fromHex("0102"));
    }

    void hexPanelPageStep()
    {
        HexEditorPanel panel;
        QScrollBar* bar = panel.scrollStyler->verticalBar();
        const int before = bar->pageStep();
        // A hidden panel ignores the signal, so the page step stays as it was.
        emit panel.hexEdit->scrollPageStepAdjusted(1000); // not shown yet
        QCOMPARE(bar->pageStep(), before);

        panel.resize(900, 400);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        emit panel.hexEdit->scrollPageStepAdjusted(1000);
        // When shown, the page step becomes 20 / height × the signalled value; a 400-pixel-high
        // panel gives 20 / 400 × 1000 = 50.
        QCOMPARE(bar->pageStep(), int(20.0f / panel.height() * 1000));
    }

    void hexPanelLooksRight()
    {
        HexEditorPanel panel;
        panel.resize(700, 240);
        // The length is given so all 22 bytes are stored, the final \xff among them.
        panel.setData(QByteArray("Voxelry hex panel \x01\x02\x03\xff", 22));
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        const QImage shot = panel.grab().toImage();
        const QString out = qEnvironmentVariable("VXL_SCREENSHOT_DIR");
        if (!out.isEmpty())
            shot.save(out + QStringLiteral("/hexeditorpanel.png"));
        if (QGuiApplication::platformName() == QLatin1String("minimal"))
            QSKIP("the minimal platform (sanitizer runs) lays the toolbar out with other font metrics");
        // Toolbar and editor background as set.
        QCOMPARE(shot.pixelColor(600, 3), QColor(0x23, 0x28, 0x30));
        // Bottom row of the toolbar; the pixel just below it belongs to the editor area.
        const int bottom = panel.findChild<QWidget*>(QStringLiteral("toolbar"))->height() - 1;
        QCOMPARE(shot.pixelColor(600, bottom), QColor(0x2c, 0x32, 0x3a)); // the toolbar's bottom border
        QCOMPARE(shot.pixelColor(600, bottom + 1), QColor(0x1d, 0x21, 0x28));
    }
};

VXL_TEST_MAIN(TestNBTEditorWidgets)
#include "tst_nbteditorwidgets.moc"
