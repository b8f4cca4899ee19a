// Long texts in the boxes: every way of pasting, dropping or deleting many characters leaves the
// box's undo history empty instead of holding a record per character, and typing value after
// value keeps the history bounded, while short edits stay undoable.

#include "platform/text_box.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QTest>
#include <functional>
#include <string>

#include "platform/qt_access.h"
#include "tests/window_fixture.h"

namespace lobeview::testing {
namespace {

using C = Control;

class TextBoxTest : public WindowTest {
 public:  // for the cases' edits
  platform::TextBox* box() { return static_cast<platform::TextBox*>(widget(C::mass_ratio_box)); }

  // The mass-ratio box holding `text`, written as the program writes it, focused, after a first
  // stage so that an edit shows by closing the second stage.
  void start_with(const QString& text) {
    first_stage("0.3");
    main_window_->window().set_text(index_of(C::mass_ratio_box), text.toStdString());
    first_stage_shown_ = visible(C::detached_button);
    QTest::mouseClick(box(), Qt::LeftButton);
  }

  void trigger_menu_action(const char* caption) {
    QContextMenuEvent event(QContextMenuEvent::Keyboard, box()->rect().center(),
                            box()->mapToGlobal(box()->rect().center()));
    QApplication::sendEvent(box(), &event);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    QAction* action = nullptr;
    for (QAction* a : menu->actions()) {
      if (a->text().section('\t', 0, 0) == QLineEdit::tr(caption)) action = a;
    }
    ASSERT_NE(action, nullptr) << caption;
    ASSERT_TRUE(action->isEnabled()) << caption;
    action->trigger();
    menu->close();
  }

  void press(QKeySequence::StandardKey key) {
    const QList<QKeySequence> bindings = QKeySequence::keyBindings(key);
    ASSERT_FALSE(bindings.isEmpty());
    QTest::keySequence(box(), bindings.front());
  }

  bool first_stage_shown_ = false;
};

const QString long_digits = "0.2" + QString(1 << 20, '7');
constexpr int long_size = (1 << 20) + 3;

TEST_F(TextBoxTest, LongEditsLeaveNoUndoRecords) {
  struct Case {
    const char* name;
    QString before;
    std::function<void(TextBoxTest&)> edit;
    QString after;
    QString clipboard_after;  // empty: not checked
  };
  auto select_all = [](TextBoxTest& t) {
    QTest::keyClick(t.box(), Qt::Key_A, Qt::ControlModifier);
  };
  const Case cases[] = {
      {"paste over everything", "0.3",
       [&](TextBoxTest& t) {
         select_all(t);
         t.press(QKeySequence::Paste);
       },
       long_digits, ""},
      {"paste at the end", "0.3",
       [](TextBoxTest& t) {
         QTest::keyClick(t.box(), Qt::Key_End);
         QTest::keyClick(t.box(), Qt::Key_Insert, Qt::ShiftModifier);
       },
       "0.3" + long_digits, ""},
      {"paste from the menu", "0.3",
       [&](TextBoxTest& t) {
         select_all(t);
         t.trigger_menu_action("&Paste");
       },
       long_digits, ""},
      {"drop from elsewhere", "0.3",
       [](TextBoxTest& t) {
         QMimeData mime;
         mime.setText(long_digits);
         const QPointF at(1.0, t.box()->height() / 2.0);
         QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
         QApplication::sendEvent(t.box(), &enter);
         QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
         QApplication::sendEvent(t.box(), &drop);
       },
       long_digits + "0.3", ""},
      {"backspace over a long selection", long_digits,
       [&](TextBoxTest& t) {
         select_all(t);
         QTest::keyClick(t.box(), Qt::Key_Backspace);
       },
       "", ""},
      {"typing over a long selection", long_digits,
       [&](TextBoxTest& t) {
         select_all(t);
         QTest::keyClicks(t.box(), "5");
       },
       "5", ""},
      {"cut", long_digits,
       [&](TextBoxTest& t) {
         select_all(t);
         t.press(QKeySequence::Cut);
       },
       "", long_digits},
      {"delete from the menu", long_digits,
       [&](TextBoxTest& t) {
         select_all(t);
         t.trigger_menu_action("Delete");
       },
       "", ""},
      {"delete a long word", "0.3 " + QString(1 << 20, '7'),
       [](TextBoxTest& t) {
         QTest::keyClick(t.box(), Qt::Key_End);
         t.press(QKeySequence::DeleteStartOfWord);
       },
       "0.3 ", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    QApplication::clipboard()->setText(long_digits);
    start_with(c.before);
    ASSERT_TRUE(first_stage_shown_ || c.before != "0.3");
    c.edit(*this);
    EXPECT_EQ(box()->text().size(), c.after.size());
    EXPECT_TRUE(box()->text() == c.after);
    EXPECT_FALSE(box()->undo_available());
    // The edit reached the window like any other: the second stage closed.
    EXPECT_FALSE(visible(C::detached_button));
    if (!c.clipboard_after.isEmpty()) {
      EXPECT_TRUE(QApplication::clipboard()->text() == c.clipboard_after);
    }
  }
  static_assert(long_size >= platform::TextBox::large_edit);
}

TEST_F(TextBoxTest, ShortEditsStayUndoable) {
  start_with("0.3");
  QTest::keyClick(box(), Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(box(), "0.45");
  QApplication::clipboard()->setText("0.6");
  QTest::keyClick(box(), Qt::Key_A, Qt::ControlModifier);
  press(QKeySequence::Paste);
  ASSERT_EQ(text(C::mass_ratio_box), "0.6");
  press(QKeySequence::Undo);
  EXPECT_EQ(text(C::mass_ratio_box), "0.45");
  while (box()->undo_available()) press(QKeySequence::Undo);
  EXPECT_EQ(text(C::mass_ratio_box), "0.3");
}

TEST_F(TextBoxTest, TypingValueAfterValueKeepsABoundedHistory) {
  // Far more records than the bound: about fourteen for each value typed over the last.
  const int values = 3 * platform::TextBox::history_bound / 14;
  for (int i = 0; i < values; ++i) type(C::mass_ratio_box, "0." + std::to_string(1000 + i));
  const std::string last = "0." + std::to_string(1000 + values - 1);
  ASSERT_EQ(text(C::mass_ratio_box), last);
  // Ordinary undo still works on what was typed lately...
  press(QKeySequence::Undo);
  EXPECT_NE(text(C::mass_ratio_box), last);
  // ...but no longer reaches back to the start.
  for (int i = 0; i < 4 * values && box()->undo_available(); ++i) press(QKeySequence::Undo);
  EXPECT_NE(text(C::mass_ratio_box), "0.3");
  EXPECT_NE(text(C::mass_ratio_box), "0.1000");
}

}  // namespace
}  // namespace lobeview::testing
