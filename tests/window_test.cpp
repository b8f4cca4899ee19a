/*
 * Checks a freshly started window against control_table and against literal expectations. The
 * table test walks every row and compares the live widget with it, using small letter codes so
 * that a widget's class and a row's kind can be compared. The other tests state positions, window
 * properties, the Tab order and the effect of Enter and Escape independently of the table, so an
 * error in a row cannot hide by being repeated on both sides.
 */
#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QRadioButton>
#include <QScreen>
#include <QTest>
#include <algorithm>
#include <map>

#include "platform/qt_access.h"
#include "platform/text_box.h"
#include "tests/window_fixture.h"
#include "ui/control_table.h"

namespace lobeview::testing {
namespace {

using C = Control;

std::string caption_of(QWidget* w) {
  if (auto* box = qobject_cast<platform::TextBox*>(w)) return box->text().toStdString();
  if (auto* label = qobject_cast<QLabel*>(w)) return label->text().toStdString();
  if (auto* button = qobject_cast<QAbstractButton*>(w)) return button->text().toStdString();
  return "";
}

// The radio button test must come before the general button test, because QRadioButton is itself a
// QAbstractButton and would otherwise be reported as 'b'.
char kind_of(QWidget* w) {
  if (qobject_cast<platform::TextBox*>(w)) return 't';
  if (qobject_cast<QLabel*>(w)) return 'l';
  if (qobject_cast<QRadioButton*>(w)) return 'o';
  if (qobject_cast<QAbstractButton*>(w)) return 'b';
  return 'p';
}

char kind_letter(platform::ControlKind kind) {
  switch (kind) {
    case platform::ControlKind::Button:
      return 'b';
    case platform::ControlKind::TextBox:
    // Both box kinds share one letter since both are built as TextBox; the read_only() check in
    // the table test tells them apart.
    case platform::ControlKind::ResultBox:
      return 't';
    case platform::ControlKind::Label:
      return 'l';
    case platform::ControlKind::OptionButton:
      return 'o';
    case platform::ControlKind::PictureBox:
      return 'p';
  }
  // Reached only for a value outside the enumeration. kind_of() never returns '?', so such a row
  // fails the comparison.
  return '?';
}

QRect pixel_rect(const platform::ControlSetup& c) {
  using platform::to_pixels;
  // Each measure is converted separately, not as right and bottom edges. The plot's 8000 by 4000
  // twips become 533 by 267 pixels, at 15 twips a pixel and rounded to nearest.
  return {to_pixels(c.left), to_pixels(c.top), to_pixels(c.width), to_pixels(c.height)};
}

TEST_F(WindowTest, EachControlIsBuiltAsItsRowSays) {
  for (const ControlRow& row : control_table) {
    const platform::ControlSetup& c = row.setup;
    SCOPED_TRACE(std::string(c.name));
    QWidget* w = widget(row.id);
    EXPECT_EQ(w->objectName().toStdString(), c.name);
    EXPECT_EQ(kind_of(w), kind_letter(c.kind));
    EXPECT_EQ(caption_of(w), c.caption);
    EXPECT_EQ(w->geometry(), pixel_rect(c));
    EXPECT_EQ(visible(row.id), c.shown);
    EXPECT_EQ(enabled(row.id), c.enabled);
    // Everything a user can operate has a name a screen reader can speak.
    if (c.kind != platform::ControlKind::Label) {
      EXPECT_FALSE(w->accessibleName().isEmpty());
      EXPECT_EQ(w->accessibleName().toStdString(), c.accessible_name);
    }
    // Result boxes show results only, through every interface.
    if (auto* box = qobject_cast<platform::TextBox*>(w)) {
      EXPECT_EQ(box->read_only(), c.kind == platform::ControlKind::ResultBox);
    }
  }
  // The loop does not compare the rows' selected flag, so the two option buttons are checked here.
  EXPECT_TRUE(selected(C::semi_star2_fills));
  EXPECT_FALSE(selected(C::semi_star1_fills));

  // The focus chain visits the controls in the order of their tab index.
  std::map<QWidget*, int> tab_of;
  for (const ControlRow& row : control_table) {
    // Hidden and disabled controls count too, as only the focus policy matters; labels and the
    // plot must stay out for the total of 35 to hold.
    if (widget(row.id)->focusPolicy() != Qt::NoFocus) tab_of[widget(row.id)] = row.setup.tab;
  }
  std::vector<int> chain;
  QWidget* w = widget(C::mass_ratio_box);
  // The chain is circular and may pass widgets that have no row, which are skipped. Starting at
  // mass_ratio_box, whose tab index 0 is the lowest, lets a correct chain come out ascending
  // without a wrap in the middle.
  do {
    if (tab_of.count(w) != 0) chain.push_back(tab_of[w]);
    w = w->nextInFocusChain();
  } while (w != widget(C::mass_ratio_box));
  std::vector<int> sorted = chain;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(chain, sorted);
  EXPECT_EQ(chain.size(), tab_of.size());
  EXPECT_EQ(tab_of.size(), 35u);  // every text box, button and option button
}

// A few places stated on their own, in pixels, so that a wrong row fails too.
TEST_F(WindowTest, KeyControlsStandWhereTheDesignPutsThem) {
  const std::pair<C, QRect> places[] = {
      {C::mass_ratio_box, {120, 8, 49, 27}},
      {C::calculate, {224, 8, 89, 25}},
      {C::l1_box, {32, 40, 81, 27}},
      {C::star2_pole_box, {456, 80, 65, 27}},
      {C::plot, {0, 112, 533, 267}},
      {C::semi_star2_fills, {240, 488, 17, 25}},
      {C::calculate_stars, {416, 488, 113, 25}},
  };
  for (const auto& [control, rect] : places) {
    EXPECT_EQ(widget(control)->geometry(), rect) << index_of(control);
  }
}

TEST_F(WindowTest, FixedCentredWindowWithCaptionAndIcon) {
  QWidget* top = platform::top_level(main_window_->window());
  EXPECT_EQ(top->windowTitle().toStdString(), "Lobeview Ver 2.10");
  EXPECT_EQ(top->size(), QSize(536, 524));
  // Equal minimum and maximum sizes are what keep the user from resizing the window.
  EXPECT_EQ(top->minimumSize(), top->maximumSize());
  const Qt::WindowFlags flags = top->windowFlags();
  EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
  EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
  EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
  const QRect screen = top->screen()->geometry();
  const QRect frame = top->frameGeometry();
  EXPECT_EQ(frame.left(), (screen.width() - frame.width()) / 2);
  EXPECT_EQ(frame.top(), (screen.height() - frame.height()) / 2);
  const QList<QSize> sizes = top->windowIcon().availableSizes();
  ASSERT_FALSE(sizes.isEmpty());
  EXPECT_EQ(sizes.front(), QSize(64, 64));
  EXPECT_EQ(top->palette().color(QPalette::Window), QColor(192, 192, 192));
}

TEST_F(WindowTest, TabCyclesThroughTheVisibleEnabledControls) {
  EXPECT_EQ(focus(), widget(C::mass_ratio_box));
  // At startup the result boxes are disabled and the second-stage controls hidden, so Tab goes
  // from index 1 straight to 52 and 53, then wraps to 0.
  const C expected[] = {C::calculate, C::mass_ratio_down, C::mass_ratio_up, C::mass_ratio_box};
  for (C next : expected) {
    QTest::keyClick(focus(), Qt::Key_Tab);
    EXPECT_EQ(focus(), widget(next)) << focus()->objectName().toStdString();
  }
}

TEST_F(WindowTest, EnterAndEscapeStartNothing) {
  for (int key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
    press_key(C::mass_ratio_box, key);
  }
  EXPECT_EQ(text(C::l1_box), "0.00000");
  EXPECT_FALSE(visible(C::detached_button));
  // The box already shows 0.3, so a state still at 0.0 shows that no key triggered a calculation.
  EXPECT_EQ(state().mass_ratio, 0.0);
}

}  // namespace
}  // namespace lobeview::testing
