#include "framework/export/PdfBackend.h"

#include "toolkit/ErrorReport.h"

#include <QFont>
#include <QFontMetrics>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>

#include <algorithm>
#include <optional>

namespace framework {
namespace {

// Page geometry in the writer's units: 96 per inch, as the grid's pixels.
constexpr int kResolution = 96;
constexpr int kCellPadding = 3;

class PdfBackend : public ExportWriter::Backend {
 public:
  PdfBackend(const QString& path, const std::vector<ExportColumn>& columns, int rows, const ExportOptions& options)
      : path_(path), file_(path), columns_(columns), rows_(rows), totalRows_(options.totalRows),
        heading_(options.heading), figure_(options.pdfFigure) {
    // The target is replaced only by commit(), as the other formats do; the
    // file gets the umask's mode as any new file.
    file_.setDirectWriteFallback(false);
    if (!file_.open(QIODevice::WriteOnly)) {
      const QString problem = exportFolderProblem(path);
      failExportWrite(path, problem.isEmpty() ? QStringLiteral("o arquivo não pôde ser criado") : problem);
    }
  }

  void write(const ExportRows& rows) override {
    start();
    for (int row = 0; row < rows.count(); ++row) {
      if (rowOnPage_ == rowsPerPage_) newPage();
      const bool total = rows.first() + row >= rows_ - totalRows_;
      painter_->setFont(total ? bold_ : font_);
      const int y = bodyTop_ + (rowOnPage_ + 1) * lineHeight_;
      for (std::size_t c = 0; c < columns_.size(); ++c) {
        const int col = int(c);
        QString text;
        if (rows.isNumber(row, col))
          text = QString::number(rows.number(row, col), 'g', 15);
        else if (!rows.isNull(row, col))
          text = QString::fromUtf8(rows.text(row, col).data(), qsizetype(rows.text(row, col).size()));
        drawCell(c, y, text);
      }
      ++rowOnPage_;
    }
  }

  void close() override {
    start();  // an export of no rows is a page of titles
    if (figure_) {
      newPage(false);
      const QRect page = painter_->viewport();
      painter_->save();
      figure_(*painter_, QRectF(0, bodyTop_, page.width(), page.height() - bodyTop_ - 2 * lineHeight_));
      painter_->restore();
    }
    painter_->end();
    painter_.reset();
    writer_.reset();
    if (file_.error() != QFileDevice::NoError) {
      file_.cancelWriting();
      failExportWrite(path_, QStringLiteral("falha de gravação (disco cheio?)"));
    }
  }

  void commit() override {
    if (!file_.commit()) {
      const QString problem = exportFolderProblem(path_);
      failExportWrite(path_, problem.isEmpty() ? QStringLiteral("falha ao concluir a gravação (disco cheio?)") : problem);
    }
  }

 private:
  // Painting starts with the first rows, on the thread that writes them.
  void start() {
    if (painter_) return;
    writer_ = std::make_unique<QPdfWriter>(&file_);
    writer_->setResolution(kResolution);
    writer_->setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF(10, 10, 10, 10),
                                       QPageLayout::Millimeter));
    writer_->setTitle(heading_.value(0));
    writer_->setCreator(QStringLiteral("mrv-host"));
    painter_ = std::make_unique<QPainter>();
    if (!painter_->begin(writer_.get())) failExportWrite(path_, QStringLiteral("falha ao montar o PDF"));
    font_ = QFont(QStringLiteral("DejaVu Sans"));
    font_.setPixelSize(10);
    bold_ = font_;
    bold_.setBold(true);
    const QRect page = painter_->viewport();
    pageWidth_ = page.width();
    const QFontMetrics metrics(font_, writer_.get());
    lineHeight_ = metrics.height() + 2;
    headingHeight_ = int(std::max<qsizetype>(heading_.size(), 1)) * (lineHeight_ + 2) + lineHeight_ / 2;
    bodyTop_ = headingHeight_;
    rowsPerPage_ = std::max(1, (page.height() - bodyTop_ - 2 * lineHeight_) / lineHeight_ - 1);
    pages_ = std::max(1, (rows_ + rowsPerPage_ - 1) / rowsPerPage_) + (figure_ ? 1 : 0);
    // The grid's widths, narrowed together to the page's
    int total = 0;
    for (const ExportColumn& c : columns_) total += std::max(c.widthPixels, 20);
    // (or widened, up to half again, to give their titles room).
    const double scale = std::min(double(pageWidth_) / total, 1.5);
    int x = 0;
    for (const ExportColumn& c : columns_) {
      const int w = int(std::max(c.widthPixels, 20) * scale);
      lefts_.push_back(x);
      widths_.push_back(w);
      x += w;
    }
    tableWidth_ = x;
    beginPage();
  }

  void newPage(bool titles = true) {
    writer_->newPage();
    ++page_;
    beginPage(titles);
  }

  // The heading and the page's number, and the title row unless the page
  // holds no rows.
  void beginPage(bool titles = true) {
    rowOnPage_ = 0;
    const QRect page = painter_->viewport();
    painter_->setPen(Qt::black);
    int y = 0;
    for (qsizetype i = 0; i < heading_.size(); ++i) {
      painter_->setFont(i == 0 ? bold_ : font_);
      painter_->drawText(QRect(0, y, pageWidth_, lineHeight_), Qt::AlignLeft | Qt::AlignVCenter, heading_[i]);
      y += lineHeight_ + 2;
    }
    if (titles) {
      painter_->setFont(bold_);
      for (std::size_t c = 0; c < columns_.size(); ++c) drawCell(c, bodyTop_, columns_[c].title);
      painter_->drawLine(0, bodyTop_ + lineHeight_, tableWidth_, bodyTop_ + lineHeight_);
    }
    painter_->setFont(font_);
    painter_->drawText(QRect(0, page.height() - lineHeight_, pageWidth_, lineHeight_), Qt::AlignRight | Qt::AlignVCenter,
                       QStringLiteral("Página %1 de %2").arg(page_).arg(pages_));
  }

  // One line per cell, as the grid shows it: a text's line breaks and tabs
  // are spaces there, never lines drawn over the next rows.
  void drawCell(std::size_t c, int y, const QString& text) {
    const QRect cell(lefts_[c] + kCellPadding, y, widths_[c] - 2 * kCellPadding, lineHeight_);
    const QString shown = painter_->fontMetrics().elidedText(text, Qt::ElideRight, cell.width(), Qt::TextSingleLine);
    painter_->drawText(cell, (columns_[c].rightAligned ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter | Qt::TextSingleLine,
                       shown);
  }

  QString path_;
  QSaveFile file_;  // destroyed without commit(): its temporary file goes
  std::vector<ExportColumn> columns_;
  int rows_, totalRows_;
  QStringList heading_;
  std::function<void(QPainter&, const QRectF&)> figure_;
  std::unique_ptr<QPdfWriter> writer_;
  std::unique_ptr<QPainter> painter_;
  QFont font_, bold_;
  std::vector<int> lefts_, widths_;
  int pageWidth_ = 0, tableWidth_ = 0, lineHeight_ = 0, headingHeight_ = 0, bodyTop_ = 0;
  int rowsPerPage_ = 1, rowOnPage_ = 0, page_ = 1, pages_ = 1;
};

}  // namespace

std::unique_ptr<ExportWriter::Backend> newPdfBackend(const QString& path, const std::vector<ExportColumn>& columns,
                                                     int rows, const ExportOptions& options) {
  return std::make_unique<PdfBackend>(path, columns, rows, options);
}

}  // namespace framework
