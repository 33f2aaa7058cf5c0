// The user/password box: what the run reads stays what was typed, while the box shows
// everything after the first '/' masked, whatever edit the user makes.

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QTest>

#include <functional>

#include "ui/masked_edit.h"

namespace {

// Drives a MaskedEdit with key events, cursor moves, selections and the clipboard, and checks two
// texts: the typed one and the one on show. The main test sends a table of edits through one box,
// setting the typed text anew for each; the other tests build their own box to look at masking,
// undo and copying. The helper puts each character in the event's text with key code 0, so that
// Cyrillic letters and the mask character itself can be typed.
void type_text(MaskedEdit& edit, const QString& text) {
    for (QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(&edit, &press);
    }
}

struct EditCase {
    const char* why;
    QString start;                            // typed text before the edit
    // A std::function rather than a plain function pointer, because one row captures the mask
    // character found at run time.
    std::function<void(MaskedEdit&)> edit;    // the user's edit
    QString typed;                            // typed text after it
};

}  // namespace

class MaskedEditTest : public QObject {
    Q_OBJECT

private slots:
    void edits_reach_the_typed_text() {
        MaskedEdit box;
        box.show();
        box.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&box));
        // Index 0 of the result is the '/', which stays readable; index 1 is what the box shows in
        // place of 'x'.
        const QChar bullet = box.masked(QStringLiteral("/x")).at(1);
        // The shown text is compared with masked() further down, so a masked() that hid nothing
        // would go unnoticed without this check.
        QCOMPARE_NE(bullet, QChar(u'x'));

        // Positions count from 0: in "u/pq" cursor 3 lies between p and q, so an x gives "u/pxq".
        // A mask character typed there turns two equal marks into three, and the shown text alone
        // cannot tell which one is new.
        const EditCase cases[] = {
            {"typing into an empty box", QString(),
             [](MaskedEdit& e) { QTest::keyClicks(&e, "scott/tiger"); }, QStringLiteral("scott/tiger")},
            {"Cyrillic user and password", QString(),
             [](MaskedEdit& e) { type_text(e, QStringLiteral("иван/пароль")); },
             QStringLiteral("иван/пароль")},
            {"typing among the masks goes where the cursor is", QStringLiteral("u/pq"),
             [](MaskedEdit& e) { e.setCursorPosition(3); QTest::keyClicks(&e, "x"); },
             QStringLiteral("u/pxq")},
            {"a typed mask character next to masks stays where it was typed", QStringLiteral("u/pq"),
             [bullet](MaskedEdit& e) { e.setCursorPosition(3); type_text(e, QString(bullet)); },
             QStringLiteral("u/p") + bullet + QStringLiteral("q")},
            {"backspace at the end", QStringLiteral("u/pq"),
             [](MaskedEdit& e) { e.setCursorPosition(4); QTest::keyClick(&e, Qt::Key_Backspace); },
             QStringLiteral("u/p")},
            {"delete inside the password", QStringLiteral("u/pqr"),
             [](MaskedEdit& e) { e.setCursorPosition(3); QTest::keyClick(&e, Qt::Key_Delete); },
             QStringLiteral("u/pr")},
            {"typing over a selection of masks", QStringLiteral("u/pqr"),
             [](MaskedEdit& e) { e.setSelection(2, 2); QTest::keyClicks(&e, "z"); },
             QStringLiteral("u/zr")},
            {"removing the first '/' shows the rest", QStringLiteral("u/pq"),
             [](MaskedEdit& e) { e.setCursorPosition(2); QTest::keyClick(&e, Qt::Key_Backspace); },
             QStringLiteral("upq")},
            {"a '/' typed in front masks from there", QStringLiteral("u/pq"),
             [](MaskedEdit& e) { e.setCursorPosition(0); QTest::keyClicks(&e, "/"); },
             QStringLiteral("/u/pq")},
            {"pasting over the password", QStringLiteral("u/old"),
             [](MaskedEdit& e) {
                 QApplication::clipboard()->setText(QStringLiteral("new/pw"));
                 // Three characters from position 2 cover "old" and leave the first '/' alone. The
                 // pasted '/' is then the second one and belongs to the password.
                 e.setSelection(2, 3);
                 e.paste();
             },
             QStringLiteral("u/new/pw")},
            {"undo and redo do nothing", QStringLiteral("u/p"),
             [](MaskedEdit& e) {
                 e.setCursorPosition(3);
                 QTest::keyClicks(&e, "q");
                 QTest::keyClick(&e, Qt::Key_Z, Qt::ControlModifier);
                 QTest::keyClick(&e, Qt::Key_Y, Qt::ControlModifier);
             },
             QStringLiteral("u/pq")},
            {"clearing the box", QStringLiteral("u/p"), [](MaskedEdit& e) { e.clear(); }, QString()},
        };
        for (const EditCase& c : cases) {
            box.setTyped(c.start);
            // Checked before the edit, so that a wrong starting state is not blamed on the edit.
            QCOMPARE(box.text(), box.masked(c.start));
            c.edit(box);
            // A failed check leaves the whole test function, so the rows after it do not run; the
            // message names the row.
            QVERIFY2(box.typed() == c.typed,
                     qPrintable(QStringLiteral("%1: typed '%2'").arg(c.why, box.typed())));
            // Compares with the mask of the expected text, so a box that keeps the right typed
            // text but shows a stale one fails here.
            QVERIFY2(box.text() == box.masked(c.typed),
                     qPrintable(QStringLiteral("%1: shown '%2'").arg(c.why, box.text())));
        }
    }

    void only_the_password_is_masked() {
        MaskedEdit box;
        box.setTyped(QStringLiteral("scott/tiger/x"));
        QString shown = box.text();
        // Six characters up to and including the first '/', then seven of "tiger/x". The size is
        // settled first because at(6) below needs that position to exist.
        QCOMPARE(shown.size(), 13);
        QCOMPARE(shown.left(6), QStringLiteral("scott/"));
        // All seven are the same character, so the second '/' is masked too and does not show
        // where it stands.
        QCOMPARE(shown.mid(6), QString(7, shown.at(6)));
        QVERIFY(!shown.contains(QStringLiteral("tiger")));
        box.setTyped(QStringLiteral("scott"));
        QCOMPARE(box.text(), QStringLiteral("scott"));
    }

    // The line edit's own undo (keys and context menu alike) would give back old shown
    // texts, masks included: it never has anything to undo.
    void nothing_to_undo() {
        MaskedEdit box;
        box.setTyped(QStringLiteral("u/p"));
        box.setCursorPosition(0);
        QTest::keyClicks(&box, "x");  // in the user name, where nothing gets masked
        QCOMPARE(box.typed(), QStringLiteral("xu/p"));
        QVERIFY(!box.isUndoAvailable());
        // The second edit falls in the masked part: Backspace at the end turns "xu/p" into "xu/".
        // Undo must stay empty after both kinds of edit.
        QTest::keyClick(&box, Qt::Key_End);
        QTest::keyClick(&box, Qt::Key_Backspace);
        QVERIFY(!box.isUndoAvailable());
        QVERIFY(!box.isRedoAvailable());
    }

    void copying_gives_the_masks() {
        MaskedEdit box;
        box.setTyped(QStringLiteral("u/secret"));
        box.selectAll();
        box.copy();
        QVERIFY(!QApplication::clipboard()->text().contains(QStringLiteral("secret")));
    }
};

QTEST_MAIN(MaskedEditTest)
#include "masked_edit_test.moc"
