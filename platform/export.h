#pragma once

// The toolkit side of what leaves the window: the context menus and keys, the clipboard, the
// About / keys box and the plot written as PNG, SVG or PDF. Used by platform/window.cpp only.

#include <QFont>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include "platform/plot_pixels.h"
#include "platform/window.h"

class QAction;
class QMenu;
class QPainter;
class QWidget;

namespace lobeview::platform {

// A plot as it was drawn: its pixels and the calls that drew them.
struct PlotPicture {
  QImage image;
  std::vector<PlotOp> ops;
  QFont font;
};

enum class PlotFormat { png, svg, pdf };

// By the name's suffix, whatever its case; none for any other suffix.
std::optional<PlotFormat> plot_format(const QString& file_name);

// Paints the drawing calls as vector shapes and text, one unit per device pixel of the image:
// every point covers the very pixel it sets in the image.
void paint_plot(QPainter& painter, const PlotPicture& picture);

// Writes the plot through a temporary file in the same folder that takes the name only once it
// is complete, so a failed write leaves an existing file as it was and no partial one. Returns
// the reason of a failure, or an empty string.
QString save_plot(const PlotPicture& picture, const QString& file_name);

class ExportCommands final : public QObject {
 public:
  ExportCommands(QWidget* top, QWidget* plot, const std::vector<QWidget*>& result_boxes,
                 std::function<PlotPicture()> picture, Window::ExportSetup setup);

  void set_results_available(bool available);

 private:
  QAction* add_action(const QString& text, const QKeySequence& keys, void (ExportCommands::*run)());
  void copy_results();
  void copy_plot();
  void save_plot_as();
  void write_plot(const QString& file_name);
  void show_about();

  QWidget* top_;
  std::function<PlotPicture()> picture_;
  Window::ExportSetup setup_;
  QString folder_;  // the last folder a plot was saved to, for this session
  QAction* copy_results_ = nullptr;
  QAction* copy_plot_ = nullptr;
  QAction* save_plot_ = nullptr;
  QMenu* window_menu_ = nullptr;
  QMenu* plot_menu_ = nullptr;
  QPointer<QWidget> about_;
};

}  // namespace lobeview::platform
