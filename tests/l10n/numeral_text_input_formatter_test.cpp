// The formatter in a real QLineEdit, typed into with Qt Test.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include "l10n/numeral_text_input_formatter.h"
#include "qstring_printer.h"

namespace nivora {
namespace {

using Accepts = NumeralTextInputFormatter::Accepts;

// Widgets need an application object; the suite owns one while it runs and
// destroys it afterwards, so that the leak checker finds nothing left behind.
class LineEditWithFormatter : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        static int argc = 1;
        static char name[] = "l10n_tests";
        static char *argv[] = {name, nullptr};
        application = new QApplication(argc, argv);
    }
    static void TearDownTestSuite()
    {
        delete application;
        application = nullptr;
    }

private:
    static inline QApplication *application = nullptr;
};

// A line edit as the screens build it: a number field or a search field.
class Field {
public:
    Field(NumeralSystem system, Accepts accepts)
        : formatter(new NumeralTextInputFormatter(AppNumerals(system), accepts, &edit))
    {
        edit.setValidator(formatter);
        edit.show();
        edit.setFocus();
    }
    // A key press whose text is not Latin-1, such as an Arabic-Indic digit
    // from an Arabic keyboard (QTest::keyClicks sends Latin-1 only).
    void typeCharacter(QChar character)
    {
        QTest::sendKeyEvent(QTest::Click, &edit, Qt::Key_unknown, QString(character), Qt::NoModifier);
    }

    QLineEdit edit;
    NumeralTextInputFormatter *formatter; // owned by edit
};

TEST_F(LineEditWithFormatter, TypedDigitAppearsInIndianDigits)
{
    Field field(NumeralSystem::indian, Accepts::digitsOnly);
    QTest::keyClicks(&field.edit, "7");
    EXPECT_EQ(field.edit.text(), u"٧");
    EXPECT_EQ(field.edit.cursorPosition(), 1);
}

TEST_F(LineEditWithFormatter, LetterIsRefusedInNumberField)
{
    Field field(NumeralSystem::indian, Accepts::digitsOnly);
    QTest::keyClicks(&field.edit, "1a2");
    EXPECT_EQ(field.edit.text(), u"١٢");
    EXPECT_EQ(field.edit.cursorPosition(), 2);
    QTest::keyClicks(&field.edit, "x");
    EXPECT_EQ(field.edit.text(), u"١٢");
    EXPECT_EQ(field.edit.cursorPosition(), 2);
}

TEST_F(LineEditWithFormatter, ArabicIndicDigitsTypedInArabicSystemBecomeAscii)
{
    Field field(NumeralSystem::arabic, Accepts::digitsOnly);
    field.typeCharacter(u'٣');
    field.typeCharacter(u'۰');
    EXPECT_EQ(field.edit.text(), u"30");
    EXPECT_EQ(field.edit.cursorPosition(), 2);
}

// Conversion rewrites the whole text; the cursor must stay after the typed
// digit, not jump to the end.
TEST_F(LineEditWithFormatter, TypingInTheMiddleKeepsTheCursorAfterTheDigit)
{
    Field field(NumeralSystem::indian, Accepts::digitsOnly);
    QTest::keyClicks(&field.edit, "15");
    QTest::keyClick(&field.edit, Qt::Key_Home);
    QTest::keyClick(&field.edit, Qt::Key_Right);
    QTest::keyClicks(&field.edit, "2");
    EXPECT_EQ(field.edit.text(), u"١٢٥");
    EXPECT_EQ(field.edit.cursorPosition(), 2);
    QTest::keyClicks(&field.edit, "b");
    EXPECT_EQ(field.edit.text(), u"١٢٥");
    EXPECT_EQ(field.edit.cursorPosition(), 2);
}

TEST_F(LineEditWithFormatter, TypingOverASelectionReplacesIt)
{
    Field field(NumeralSystem::indian, Accepts::digitsOnly);
    field.edit.setText(QStringLiteral("1234"));
    EXPECT_EQ(field.edit.text(), u"١٢٣٤");
    field.edit.setSelection(1, 2);
    QTest::keyClicks(&field.edit, "9");
    EXPECT_EQ(field.edit.text(), u"١٩٤");
    EXPECT_EQ(field.edit.cursorPosition(), 2);
    EXPECT_FALSE(field.edit.hasSelectedText());
}

// Without a change to make, the line edit keeps its undo history, and undoing
// the deletion of a selection selects the restored digits again.
TEST_F(LineEditWithFormatter, EditThatNeedsNoConversionKeepsSelectionAndUndo)
{
    Field field(NumeralSystem::arabic, Accepts::digitsOnly);
    QTest::keyClicks(&field.edit, "604");
    field.edit.setSelection(0, 2);
    QTest::keyClick(&field.edit, Qt::Key_Delete);
    EXPECT_EQ(field.edit.text(), u"4");
    ASSERT_TRUE(field.edit.isUndoAvailable());
    field.edit.undo();
    EXPECT_EQ(field.edit.text(), u"604");
    EXPECT_EQ(field.edit.selectedText(), u"60");
}

TEST_F(LineEditWithFormatter, PasteKeepsOnlyDigitsWithTheCursorAfterThem)
{
    Field field(NumeralSystem::indian, Accepts::digitsOnly);
    QTest::keyClicks(&field.edit, "19");
    field.edit.setCursorPosition(1);
    field.edit.insert(QStringLiteral("x٥y۶ "));
    EXPECT_EQ(field.edit.text(), u"١٥٦٩");
    EXPECT_EQ(field.edit.cursorPosition(), 3);
}

TEST_F(LineEditWithFormatter, SearchFieldConvertsDigitsAndKeepsLetters)
{
    Field field(NumeralSystem::indian, Accepts::anyText);
    QTest::keyClicks(&field.edit, "Al 18");
    EXPECT_EQ(field.edit.text(), u"Al ١٨");
    EXPECT_EQ(field.edit.cursorPosition(), 5);
}

TEST_F(LineEditWithFormatter, ChangedNumeralSystemAppliesToTheNextEdit)
{
    Field field(NumeralSystem::arabic, Accepts::digitsOnly);
    QSignalSpy changed(field.formatter, &QValidator::changed);
    QTest::keyClicks(&field.edit, "1");
    field.formatter->setNumerals(AppNumerals(NumeralSystem::indian));
    EXPECT_EQ(changed.count(), 1);
    QTest::keyClicks(&field.edit, "2");
    EXPECT_EQ(field.edit.text(), u"١٢");
    field.formatter->setNumerals(AppNumerals(NumeralSystem::indian));
    EXPECT_EQ(changed.count(), 1);
}

TEST(NumeralTextInputFormatter, ValidateMovesTheCursorBackOverDroppedCharactersOnly)
{
    const NumeralTextInputFormatter formatter(AppNumerals(NumeralSystem::indian), Accepts::digitsOnly);
    QString input = QStringLiteral("a1b2c3");
    int pos = 4; // after "a1b2"
    EXPECT_EQ(formatter.validate(input, pos), QValidator::Acceptable);
    EXPECT_EQ(input, u"١٢٣");
    EXPECT_EQ(pos, 2);
}

TEST(NumeralTextInputFormatter, ValidateLeavesTextWithoutDigitsAlone)
{
    const NumeralTextInputFormatter formatter(AppNumerals(NumeralSystem::arabic));
    QString input = QStringLiteral("البقرة");
    int pos = 3;
    EXPECT_EQ(formatter.validate(input, pos), QValidator::Acceptable);
    EXPECT_EQ(input, u"البقرة");
    EXPECT_EQ(pos, 3);
    QString empty;
    int start = 0;
    EXPECT_EQ(formatter.validate(empty, start), QValidator::Acceptable);
}

} // namespace
} // namespace nivora
