#include "platform/clipboard_picture.h"

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QMimeData>
#include <QPainter>

#include "graph/svg_writer.h"
#include "graph/wmf_reader.h"
#include "graph/wmf_writer.h"

namespace voltrace::platform {

namespace {

QByteArray Bytes(const std::vector<std::uint8_t>& bytes) {
  return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

}  // namespace

QMimeData* PictureMimeData(const graph::Picture& picture, const graph::MetafileStyle& fileStyle,
                           const PictureStyle& playStyle, QSize bitmapSize) {
  auto* data = new QMimeData;
  // The placeable header tells the receiver the picture's size, 11 x 7.5 inches.
  data->setData(QString::fromLatin1(kWmfMimeType), Bytes(graph::WritePlaceableWmf(picture, fileStyle)));
  data->setData(QString::fromLatin1(kSvgMimeType), QByteArray::fromStdString(graph::WriteSvg(picture, fileStyle)));
  if (!bitmapSize.isEmpty()) {
    QImage bitmap(bitmapSize, QImage::Format_RGB32);
    if (!bitmap.isNull()) {
      bitmap.fill(Qt::white);
      QPainter painter(&bitmap);
      PictureStyle style = playStyle;
      style.background = Qt::white;
      PlayPicture(picture, painter, QRectF(QPointF(0, 0), QSizeF(bitmapSize)), style);
      painter.end();
      data->setImageData(bitmap);
    }
  }
  return data;
}

bool CopyPictureToClipboard(const graph::Picture& picture, const graph::MetafileStyle& fileStyle,
                            const PictureStyle& playStyle, QSize bitmapSize) {
  QClipboard* clipboard = QApplication::clipboard();
  if (!clipboard) return false;
  clipboard->setMimeData(PictureMimeData(picture, fileStyle, playStyle, bitmapSize));
  return ClipboardHasPicture();
}

bool ClipboardHasPicture() {
  const QClipboard* clipboard = QApplication::clipboard();
  const QMimeData* data = clipboard ? clipboard->mimeData() : nullptr;
  return data && data->hasFormat(QString::fromLatin1(kWmfMimeType));
}

std::optional<graph::Picture> PictureFromClipboard() {
  if (!ClipboardHasPicture()) return std::nullopt;
  const QByteArray bytes = QApplication::clipboard()->mimeData()->data(QString::fromLatin1(kWmfMimeType));
  graph::WmfReadResult read = graph::ReadWmf(
      std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                    static_cast<std::size_t>(bytes.size())));
  if (!read.Ok()) return std::nullopt;
  return std::move(read.picture);
}

}  // namespace voltrace::platform
