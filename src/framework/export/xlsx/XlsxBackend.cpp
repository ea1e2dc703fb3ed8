// The XLSX writer (libxlsxwriter), a library of its own that the framework
// loads on the first XLSX export. One sheet with a frozen title row, numbers
// as numbers with their column's format, texts as inline strings (those a
// spreadsheet would evaluate in the text format: libxlsxwriter 1.1.4 has no
// quote prefix, which would keep them texts as well); written in
// constant-memory mode, a row at a time, to a temporary file in the target's
// folder (the library's own scratch file too, so that the last step, the zip
// archive, reads and writes one disk), renamed over the target at the end.
#include "framework/export/ExportBackend.h"
#include "toolkit/ErrorReport.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTemporaryFile>

#include <xlsxwriter.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

namespace framework {
namespace {

struct WorkbookDeleter {
  void operator()(lxw_workbook* wb) const { lxw_workbook_free(wb); }
};

// The temporary file's name, reserved in the target's folder; removed unless
// kept.
struct TempName {
  QString name;
  bool keep = false;
  ~TempName() {
    if (!keep && !name.isEmpty()) QFile::remove(name);
  }
};

// The spreadsheet's built-in number format "@" (text).
constexpr uint8_t kTextFormat = 49;

void checkLxw(lxw_error error, const QString& path) {
  if (error != LXW_NO_ERROR)
    failExportWrite(path, QStringLiteral("falha ao montar a planilha (%1)").arg(QString::fromUtf8(lxw_strerror(error))));
}

class XlsxBackend : public ExportWriter::Backend {
 public:
  XlsxBackend(const QString& path, const std::vector<ExportColumn>& columns, int rows, const ExportOptions& options)
      : path_(path), columns_(columns), rows_(rows), totalRows_(std::clamp(options.totalRows, 0, rows)) {
    if (rows > kXlsxMaxRows)
      throw toolkit::Error(QStringLiteral("A planilha comporta no máximo %1 linhas e a grade tem %2; exporte em CSV.")
                               .arg(QLocale().toString(kXlsxMaxRows), QLocale().toString(rows)));
    if (const QString problem = exportFolderProblem(path); !problem.isEmpty()) failExportWrite(path, problem);

    const QFileInfo target(path);
    {
      QTemporaryFile reserve(target.absolutePath() + QStringLiteral("/.") + target.fileName() + QStringLiteral(".XXXXXX"));
      reserve.setAutoRemove(false);
      if (!reserve.open()) failExportWrite(path, QStringLiteral("sem permissão de gravação na pasta"));
      temp_.name = reserve.fileName();
    }
    tempName_ = QFile::encodeName(temp_.name);
    tmpdir_ = QFile::encodeName(target.absolutePath());
    lxw_workbook_options workbook{};
    workbook.constant_memory = LXW_TRUE;
    workbook.tmpdir = tmpdir_.data();
    wb_.reset(workbook_new_opt(tempName_.constData(), &workbook));
    if (!wb_) failExportWrite(path, QStringLiteral("sem memória para a planilha"));
    const QByteArray name = xlsxSheetName(options.sheetName).toUtf8();
    sheet_ = workbook_add_worksheet(wb_.get(), name.constData());
    if (!sheet_) failExportWrite(path, QStringLiteral("falha ao montar a planilha"));

    lxw_format* titleFormat = workbook_add_format(wb_.get());
    format_set_bold(titleFormat);
    lxw_format* numberTitleFormat = workbook_add_format(wb_.get());
    format_set_bold(numberTitleFormat);
    format_set_align(numberTitleFormat, LXW_ALIGN_RIGHT);
    boldText_ = workbook_add_format(wb_.get());
    format_set_bold(boldText_);
    // A text a spreadsheet would evaluate is in the text number format ("@",
    // the built-in 49): edited in the spreadsheet, it stays a text.
    typedText_ = workbook_add_format(wb_.get());
    format_set_num_format_index(typedText_, kTextFormat);
    boldTypedText_ = workbook_add_format(wb_.get());
    format_set_num_format_index(boldTypedText_, kTextFormat);
    format_set_bold(boldTypedText_);
    formats_.assign(columns_.size(), nullptr);
    boldFormats_.assign(columns_.size(), boldText_);
    for (std::size_t i = 0; i < columns_.size(); ++i) {
      const ExportColumn& c = columns_[i];
      if (c.number && !c.numberFormat.isEmpty()) {
        formats_[i] = workbook_add_format(wb_.get());
        format_set_num_format(formats_[i], c.numberFormat.toUtf8().constData());
        boldFormats_[i] = workbook_add_format(wb_.get());
        format_set_num_format(boldFormats_[i], c.numberFormat.toUtf8().constData());
        format_set_bold(boldFormats_[i]);
      }
      // In constant-memory mode columns are set before any row is written;
      // widths follow the grid's (pixels).
      worksheet_set_column_pixels(sheet_, lxw_col_t(i), lxw_col_t(i), uint32_t(std::max(c.widthPixels, 8)), formats_[i]);
    }
    // Titles that are periods (a pivot's months across) are the
    // spreadsheet's dates, bold as the other titles.
    lxw_format* dateTitleFormat = nullptr;
    if (options.titleDates != ExportDates::None) {
      dateTitleFormat = workbook_add_format(wb_.get());
      format_set_bold(dateTitleFormat);
      format_set_align(dateTitleFormat, LXW_ALIGN_RIGHT);
      format_set_num_format(dateTitleFormat, spreadsheetDateFormat(options.titleDates).toUtf8().constData());
    }
    for (std::size_t i = 0; i < columns_.size(); ++i) {
      const std::optional<double> day = spreadsheetDayOf(columns_[i].title, options.titleDates);
      if (day)
        checkLxw(worksheet_write_number(sheet_, 0, lxw_col_t(i), *day, dateTitleFormat), path);
      else
        checkLxw(worksheet_write_string(sheet_, 0, lxw_col_t(i), columns_[i].title.toUtf8().constData(),
                                        columns_[i].number ? numberTitleFormat : titleFormat),
                 path);
    }
    // The titles stay in sight while the rows scroll, and filter the rows
    // (the totals below them stay out of the filter).
    worksheet_freeze_panes(sheet_, 1, 0);
    if (!columns_.empty())
      checkLxw(worksheet_autofilter(sheet_, 0, 0, lxw_row_t(std::max(rows_ - totalRows_, 1)),
                                    lxw_col_t(columns_.size() - 1)),
               path);
    setUpPrinting(options);
  }

  // Landscape, every column on one page's width, the title row on every
  // page, what the rows are on top and the page numbers at the foot.
  void setUpPrinting(const ExportOptions& options) {
    worksheet_set_landscape(sheet_);
    worksheet_set_paper(sheet_, 9);  // A4
    worksheet_fit_to_pages(sheet_, 1, 0);
    checkLxw(worksheet_repeat_rows(sheet_, 0, 0), path_);
    // The header's codes: "&" doubled is a literal ampersand.
    QString heading = options.heading.isEmpty() ? xlsxSheetName(options.sheetName) : options.heading.join(QStringLiteral(" — "));
    heading.replace(QStringLiteral("&"), QStringLiteral("&&"));
    header_ = QStringLiteral("&L%1").arg(heading).left(250).toUtf8();
    checkLxw(worksheet_set_header(sheet_, header_.constData()), path_);
    checkLxw(worksheet_set_footer(sheet_, "&CPágina &P de &N"), path_);
  }

  void write(const ExportRows& rows) override {
    std::string text;  // the library takes texts that end in a NUL
    for (int row = 0; row < rows.count(); ++row) {
      const int at = rows.first() + row;
      const lxw_row_t r = lxw_row_t(at) + 1;
      const bool total = at >= rows_ - totalRows_;
      for (std::size_t i = 0; i < columns_.size(); ++i) {
        const int c = int(i);
        if (rows.isNull(row, c)) continue;
        if (rows.isNumber(row, c)) {
          checkLxw(worksheet_write_number(sheet_, r, lxw_col_t(i), rows.number(row, c),
                                          total ? boldFormats_[i] : formats_[i]),
                   path_);
        } else if (!rows.text(row, c).empty()) {
          text.assign(rows.text(row, c));
          // A text cell (an inline string) holds its text and no formula:
          // "=1+2" is shown as typed, never computed.
          lxw_format* format = total ? boldText_ : nullptr;
          if (evaluatedBySpreadsheet(text)) format = total ? boldTypedText_ : typedText_;
          checkLxw(worksheet_write_string(sheet_, r, lxw_col_t(i), text.c_str(), format), path_);
        }
      }
    }
  }

  void close() override {
    const lxw_error closed = workbook_close(wb_.release());  // frees the workbook
    if (closed != LXW_NO_ERROR) {
      const QString problem = exportFolderProblem(path_);
      failExportWrite(path_, problem.isEmpty() ? QStringLiteral("falha de gravação (disco cheio?)") : problem);
    }
  }

  void commit() override {
    // The temporary file was made private; the export gets the mode any new
    // file of the user gets.
    if (::chmod(tempName_.constData(), mode_t(fileModeOfUmask())) != 0)
      failExportWrite(path_, QStringLiteral("não foi possível ajustar as permissões do arquivo"));
    // rename() replaces the target in one step: readers see the old file or
    // the new one, never a part.
    if (std::rename(tempName_.constData(), QFile::encodeName(QFileInfo(path_).absoluteFilePath()).constData()) != 0)
      failExportWrite(path_, QStringLiteral("não foi possível substituir o arquivo"));
    temp_.keep = true;
  }

 private:
  QString path_;
  std::vector<ExportColumn> columns_;
  int rows_, totalRows_;
  QByteArray header_;
  // Declared before the workbook: freed after it (its file, its folder name).
  TempName temp_;
  QByteArray tempName_, tmpdir_;
  std::unique_ptr<lxw_workbook, WorkbookDeleter> wb_;
  lxw_worksheet* sheet_ = nullptr;
  std::vector<lxw_format*> formats_, boldFormats_;  // per column
  lxw_format* boldText_ = nullptr;
  lxw_format *typedText_ = nullptr, *boldTypedText_ = nullptr;
};

}  // namespace

}  // namespace framework

extern "C" Q_DECL_EXPORT framework::ExportWriter::Backend* mrvNewXlsxBackend(const framework::XlsxBackendArgs& args) {
  static const framework::ExportOptions none;
  return new framework::XlsxBackend(args.path, *args.columns, args.rows, args.options ? *args.options : none);
}
