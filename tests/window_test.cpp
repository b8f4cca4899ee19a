#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QScreen>
#include <QTest>
#include <algorithm>
#include <map>

#include "platform/qt_access.h"
#include "tests/window_fixture.h"

namespace lobeview::testing {
namespace {

using C = Control;

struct Layout {
  C id;
  const char* name;
  char kind;  // b button, t text box, l label, o option button, p picture box
  const char* caption;
  int left, top, width, height;  // twips
  bool shown, enabled;
  int tab;
};

// The window as designed, in twips.
const Layout layout[] = {
    {C::Label1, "Label1", 'l', "mass ratio", 480, 120, 1215, 255, true, true, 2},
    {C::Text1, "Text1", 't', "0.3", 1800, 120, 735, 405, true, true, 0},
    {C::Command16, "Command16", 'b', "-", 2520, 120, 255, 375, true, true, 52},
    {C::Command17, "Command17", 'b', "+", 2760, 120, 255, 375, true, true, 53},
    {C::Command1, "Command1", 'b', "Calculation", 3360, 120, 1335, 375, true, true, 1},
    {C::Label2, "Label2", 'l', "L1", 120, 600, 375, 375, true, true, 3},
    {C::Text2, "Text2", 't', "0.00000", 480, 600, 1215, 405, true, false, 4},
    {C::Label3, "Label3", 'l', "omega inner", 1920, 600, 1335, 375, true, true, 5},
    {C::Text3, "Text3", 't', "0.00000", 3360, 600, 1335, 405, true, false, 6},
    {C::Label4, "Label4", 'l', "L2", 120, 1200, 375, 375, true, true, 7},
    {C::Text4, "Text4", 't', "0.00000", 480, 1200, 1215, 405, true, false, 8},
    {C::Label5, "Label5", 'l', "omega outer", 1920, 1200, 1455, 375, true, true, 9},
    {C::Text5, "Text5", 't', "0.00000", 3360, 1200, 1335, 405, true, false, 10},
    {C::Label6, "Label6", 'l', "star1", 5760, 120, 615, 375, true, true, 11},
    {C::Label7, "Label7", 'l', "star2", 7080, 120, 615, 375, true, true, 12},
    {C::Label8, "Label8", 'l', "back", 5040, 480, 735, 375, true, true, 13},
    {C::Label9, "Label9", 'l', "side", 5040, 840, 735, 375, true, true, 14},
    {C::Label10, "Label10", 'l', "pole", 5040, 1200, 735, 375, true, true, 15},
    {C::Text6, "Text6", 't', "0.00000", 5640, 480, 975, 405, true, false, 16},
    {C::Text7, "Text7", 't', "0.00000", 5640, 840, 975, 405, true, false, 17},
    {C::Text8, "Text8", 't', "0.00000", 5640, 1200, 975, 405, true, false, 18},
    {C::Text9, "Text9", 't', "0.00000", 6840, 480, 975, 405, true, false, 19},
    {C::Text10, "Text10", 't', "0.00000", 6840, 840, 975, 405, true, false, 20},
    {C::Text11, "Text11", 't', "0.00000", 6840, 1200, 975, 405, true, false, 21},
    {C::Picture1, "Picture1", 'p', "", 0, 1680, 8000, 4000, true, true, 22},
    {C::Command2, "Command2", 'b', "detached", 120, 5760, 1695, 375, false, true, 23},
    {C::Command3, "Command3", 'b', "semi detach", 3120, 5760, 1695, 375, false, true, 24},
    {C::Command4, "Command4", 'b', "contact", 6240, 5760, 1695, 375, false, true, 25},
    {C::Label11, "Label11", 'l', "side", 960, 6360, 615, 375, false, true, 26},
    {C::Label12, "Label12", 'l', "star1", 240, 6720, 615, 375, false, true, 27},
    {C::Label13, "Label13", 'l', "star2", 240, 7320, 615, 375, false, true, 28},
    {C::Text12, "Text12", 't', "0.20", 840, 6720, 975, 405, false, true, 29},
    {C::Text13, "Text13", 't', "0.30", 840, 7320, 975, 405, false, true, 30},
    {C::Command6, "Command6", 'b', "-", 1800, 6720, 255, 375, false, true, 42},
    {C::Command7, "Command7", 'b', "+", 2040, 6720, 255, 375, false, true, 43},
    {C::Command8, "Command8", 'b', "-", 1800, 7320, 255, 375, false, true, 44},
    {C::Command9, "Command9", 'b', "+", 2040, 7320, 255, 375, false, true, 45},
    {C::Label14, "Label14", 'l', "fill", 3600, 6360, 375, 375, false, true, 31},
    {C::Label15, "Label15", 'l', "side", 4200, 6360, 615, 375, false, true, 32},
    {C::Label16, "Label16", 'l', "star1", 2880, 6720, 735, 375, false, true, 33},
    {C::Label17, "Label17", 'l', "star2", 2880, 7320, 735, 375, false, true, 34},
    {C::Option1, "Option1", 'o', "", 3600, 6720, 255, 375, false, true, 35},
    {C::Option2, "Option2", 'o', "", 3600, 7320, 255, 375, false, true, 36},
    {C::Text14, "Text14", 't', "0.20", 4080, 6720, 975, 405, false, true, 37},
    {C::Text15, "Text15", 't', "0.30", 4080, 7320, 975, 405, false, false, 38},
    {C::Command10, "Command10", 'b', "-", 5040, 6720, 255, 375, false, true, 46},
    {C::Command11, "Command11", 'b', "+", 5280, 6720, 255, 375, false, true, 47},
    {C::Command12, "Command12", 'b', "-", 5040, 7320, 255, 375, false, true, 48},
    {C::Command13, "Command13", 'b', "+", 5280, 7320, 255, 375, false, true, 49},
    {C::Label18, "Label18", 'l', "fill out", 6240, 6360, 855, 375, false, true, 39},
    {C::Text16, "Text16", 't', "0.0", 6240, 6720, 975, 405, false, true, 40},
    {C::Command14, "Command14", 'b', "-", 7200, 6720, 255, 375, false, true, 50},
    {C::Command15, "Command15", 'b', "+", 7440, 6720, 255, 375, false, true, 51},
    {C::Command5, "Command5", 'b', "Calculation", 6240, 7320, 1695, 375, false, true, 41},
};

int pixels(int twips) {
  return (twips + 7) / 15;
}

std::string caption_of(QWidget* w) {
  if (auto* box = qobject_cast<QLineEdit*>(w)) return box->text().toStdString();
  if (auto* label = qobject_cast<QLabel*>(w)) return label->text().toStdString();
  if (auto* button = qobject_cast<QAbstractButton*>(w)) return button->text().toStdString();
  return "";
}

char kind_of(QWidget* w) {
  if (qobject_cast<QLineEdit*>(w)) return 't';
  if (qobject_cast<QLabel*>(w)) return 'l';
  if (qobject_cast<QRadioButton*>(w)) return 'o';
  if (qobject_cast<QAbstractButton*>(w)) return 'b';
  return 'p';
}

TEST_F(WindowTest, ControlsStandWhereTheLayoutPutsThem) {
  ASSERT_EQ(std::size(layout), static_cast<std::size_t>(control_count));
  for (const Layout& l : layout) {
    SCOPED_TRACE(l.name);
    QWidget* w = widget(l.id);
    EXPECT_EQ(w->objectName().toStdString(), l.name);
    EXPECT_EQ(kind_of(w), l.kind);
    EXPECT_EQ(caption_of(w), l.caption);
    EXPECT_EQ(w->geometry(),
              QRect(pixels(l.left), pixels(l.top), pixels(l.width), pixels(l.height)));
    EXPECT_EQ(visible(l.id), l.shown);
    EXPECT_EQ(enabled(l.id), l.enabled);
    // Everything a user can operate has a name a screen reader can speak.
    if (l.kind != 'l') {
      EXPECT_FALSE(w->accessibleName().isEmpty());
    }
  }
  EXPECT_TRUE(selected(C::Option2));
  EXPECT_FALSE(selected(C::Option1));

  // The focus chain visits the controls in the order of their tab index.
  std::map<QWidget*, int> tab_of;
  for (const Layout& l : layout) {
    if (widget(l.id)->focusPolicy() != Qt::NoFocus) tab_of[widget(l.id)] = l.tab;
  }
  std::vector<int> chain;
  QWidget* w = widget(C::Text1);
  do {
    if (tab_of.count(w) != 0) chain.push_back(tab_of[w]);
    w = w->nextInFocusChain();
  } while (w != widget(C::Text1));
  std::vector<int> sorted = chain;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(chain, sorted);
  EXPECT_EQ(chain.size(), tab_of.size());
  EXPECT_EQ(tab_of.size(), 35u);  // every text box, button and option button
}

TEST_F(WindowTest, FixedCentredWindowWithCaptionAndIcon) {
  QWidget* top = platform::top_level(form_->window());
  EXPECT_EQ(top->windowTitle().toStdString(), "Lobeview Ver 2.10");
  EXPECT_EQ(top->size(), QSize(536, 524));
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
  EXPECT_EQ(focus(), widget(C::Text1));
  const C expected[] = {C::Command1, C::Command16, C::Command17, C::Text1};
  for (C next : expected) {
    QTest::keyClick(focus(), Qt::Key_Tab);
    EXPECT_EQ(focus(), widget(next)) << focus()->objectName().toStdString();
  }
}

TEST_F(WindowTest, EnterAndEscapeStartNothing) {
  for (int key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
    press_key(C::Text1, key);
  }
  EXPECT_EQ(text(C::Text2), "0.00000");
  EXPECT_FALSE(visible(C::Command2));
  EXPECT_EQ(model().mass_ratio, 0.0);
}

}  // namespace
}  // namespace lobeview::testing
