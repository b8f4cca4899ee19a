/*
 * Runs each test against a live main window and drives it with synthetic mouse and key events. The
 * control helpers go through widget(), which needs the window SetUp creates, so after TearDown
 * they can be used again only once SetUp has run. first_stage() chains type() and click(), and the
 * pixel helpers examine an image such as the one plot() returns.
 */
#include "tests/window_fixture.h"

#include <QApplication>
#include <QRadioButton>
#include <QTest>
#include <cmath>

#include "platform/qt_access.h"
#include "platform/text_box.h"
#include "plot/plot_target.h"

namespace lobeview::testing {

void WindowTest::SetUp() {
  main_window_ = std::make_unique<MainWindow>();
  main_window_->start();
  // Focus is only reported for an active window, so the wait must precede any key press or focus()
  // check.
  ASSERT_TRUE(QTest::qWaitForWindowActive(platform::top_level(main_window_->window())));
}

void WindowTest::TearDown() {
  main_window_.reset();
}

QWidget* WindowTest::widget(Control c) {
  return platform::widget(main_window_->window(), index_of(c));
}

std::string WindowTest::text(Control c) {
  return static_cast<platform::TextBox*>(widget(c))->text().toStdString();
}

bool WindowTest::visible(Control c) {
  // isHidden() reads the control's own flag, whereas click() uses isVisible(), which also needs
  // every parent to be shown.
  return !widget(c)->isHidden();
}
bool WindowTest::enabled(Control c) {
  return widget(c)->isEnabled();
}
bool WindowTest::selected(Control c) {
  return static_cast<QRadioButton*>(widget(c))->isChecked();
}

const QImage& WindowTest::plot() const {
  return platform::picture_image(main_window_->window(), index_of(Control::plot));
}

void WindowTest::click(Control c) {
  QWidget* w = widget(c);
  ASSERT_TRUE(w->isVisible() && w->isEnabled()) << w->objectName().toStdString();
  QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, w->rect().center());
}

void WindowTest::type(Control c, const std::string& keys) {
  QWidget* w = widget(c);
  ASSERT_TRUE(w->isVisible() && w->isEnabled()) << w->objectName().toStdString();
  QTest::mouseClick(w, Qt::LeftButton);
  QTest::keyClick(w, Qt::Key_A, Qt::ControlModifier);
  if (keys.empty()) {
    QTest::keyClick(w, Qt::Key_Backspace);
  } else {
    QTest::keyClicks(w, QString::fromStdString(keys));
  }
}

void WindowTest::press_key(Control c, int key) {
  QTest::keyClick(widget(c), static_cast<Qt::Key>(key));
}

QWidget* WindowTest::focus() {
  return QApplication::focusWidget();
}

void WindowTest::first_stage(const std::string& mass_ratio) {
  type(Control::mass_ratio_box, mass_ratio);
  click(Control::calculate);
}

std::vector<std::string> WindowTest::all_texts() {
  std::vector<std::string> texts;
  for (int i = 0; i < control_count; ++i) {
    // Controls that are not boxes are skipped, so positions here do not match Control values,
    // unlike in all_visible().
    if (auto* box = qobject_cast<platform::TextBox*>(widget(static_cast<Control>(i)))) {
      texts.push_back(box->text().toStdString());
    }
  }
  return texts;
}

std::vector<bool> WindowTest::all_visible() {
  std::vector<bool> shown;
  for (int i = 0; i < control_count; ++i) shown.push_back(visible(static_cast<Control>(i)));
  return shown;
}

QRgb plot_pixel(const QImage& image, double x, double y) {
  const int px = static_cast<int>(std::floor(x * image.width() / plot_width));
  const int py = static_cast<int>(std::floor(y * image.height() / plot_height));
  // The mask drops alpha. At x == plot_width, px equals the image width, one past the last column,
  // so coordinates must stay below the plot's size.
  return image.pixel(px, py) & 0xFFFFFFu;
}

int count_pixels(const QImage& image, QRgb colour) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y) {
    // `colour` needs a zero top byte to match; a qRgb() value carries alpha 255 and would count
    // nothing.
    for (int x = 0; x < image.width(); ++x) n += (image.pixel(x, y) & 0xFFFFFFu) == colour;
  }
  return n;
}

}  // namespace lobeview::testing
