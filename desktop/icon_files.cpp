// Build-time tool: writes the application icon into a hicolor theme tree, as PNG at each size
// the desktop asks for and as SVG, all from the window's own drawing.
//   lobeview_icon_files OUTPUT_DIR ICON_NAME

#include <QDir>
#include <QFile>
#include <QImage>
#include <QString>
#include <cstdio>
#include <string>

#include "ui/icon.h"

namespace {

// Pixels are stored row by row. The low four bits of each pick its palette entry, and a pixel not
// marked opaque becomes fully transparent whatever its colour.
QImage to_image(const lobeview::platform::IconImage& icon) {
  QImage image(icon.size, icon.size, QImage::Format_ARGB32);
  for (int y = 0; y < icon.size; ++y) {
    for (int x = 0; x < icon.size; ++x) {
      const auto i = static_cast<std::size_t>(y * icon.size + x);
      const lobeview::Rgb c = icon.palette[icon.pixels[i] & 0x0F];
      image.setPixel(x, y, icon.opaque[i] ? qRgb(c.red, c.green, c.blue) : qRgba(0, 0, 0, 0));
    }
  }
  return image;
}

// Succeeds only if the open, the full-length write and the flush all do; the flush brings out
// errors that buffering would otherwise hide until the file closes.
bool write_file(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
         file.write(bytes) == bytes.size() && file.flush();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s OUTPUT_DIR ICON_NAME\n", argv[0]);
    return 2;
  }
  const QDir out(QString::fromLocal8Bit(argv[1]));
  const QString name = QString::fromLocal8Bit(argv[2]);
  for (const int size : {16, 32, 48, 64, 128, 256}) {
    // Both %1 markers take the same number, so 48 gives 48x48/apps.
    const QString dir = QString("%1x%1/apps").arg(size);
    const QString path = out.filePath(dir + "/" + name + ".png");
    // The directory must exist before save, which does not create it; the first failure ends the
    // run with the smaller sizes already on disk.
    if (!out.mkpath(dir) || !to_image(lobeview::lobe_icon(size)).save(path, "PNG")) {
      std::fprintf(stderr, "%s: cannot write %s\n", argv[0], qPrintable(path));
      return 1;
    }
  }
  const QString path = out.filePath("scalable/apps/" + name + ".svg");
  const std::string svg = lobeview::lobe_icon_svg();
  if (!out.mkpath("scalable/apps") ||
      !write_file(path, QByteArray(svg.data(), static_cast<qsizetype>(svg.size())))) {
    std::fprintf(stderr, "%s: cannot write %s\n", argv[0], qPrintable(path));
    return 1;
  }
  return 0;
}
