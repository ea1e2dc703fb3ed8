/*
 * Runs a query on the local database and copies its result into a record set. Open() joins the SQL
 * lines, runs them on the connection that dtmDBGeral() supplies, settles which result column feeds
 * each field, then loads the rows one by one. The loader is committed only after the last row is
 * read, and failures on the way leave as toolkit::Error.
 */
#include "framework/localdb/TADOIBQuery.h"

#include "framework/messages/ErrorText.h"
#include "toolkit/ErrorReport.h"

#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>

#include <cmath>

using framework::withCause;

namespace {

// A value as a message shows it: its text, cut where it grows long.
QString shown(const QVariant& v) {
  // A value of exactly 40 characters is shown whole; one of 41 shows its first 40 and an ellipsis.
  const QString text = v.toString();
  return text.size() > 40 ? text.left(40) + QString::fromUtf8("…") : text;
}

}  // namespace

TADOIBQuery::TADOIBQuery(QObject* parent) : QObject(parent), set_(new toolkit::RecordSet(this)) {
  set_->setReadOnly(true);
}

void TADOIBQuery::Open() {
  // A change to SQL or MaxRecords while the set is open has no effect until Close() and another
  // Open().
  if (Active()) return;
  QSqlDatabase db = dtmDBGeral().database();
  QSqlQuery query(db);
  query.setForwardOnly(true);
  const QString text = SQL.join(QLatin1Char('\n'));
  if (!query.exec(text))
    throw toolkit::Error(
        withCause(QString::fromUtf8("Erro ao consultar o banco local"), query.lastError().text()));
  // exec() also succeeds for statements that return no rows, so this needs its own check.
  if (!query.isSelect()) throw toolkit::Error(QString::fromUtf8("A consulta ao banco local não retorna linhas."));

  const QSqlRecord record = query.record();
  std::vector<wire::FieldDesc> fields;
  std::vector<int> columns;  // result column of each packet field
  if (set_->fieldCount() == 0) {
    for (int c = 0; c < record.count(); ++c) {
      const QMetaType type = record.field(c).metaType();
      const bool numeric = type.id() == QMetaType::Double || type.id() == QMetaType::Float ||
                           type.id() == QMetaType::Int || type.id() == QMetaType::LongLong ||
                           type.id() == QMetaType::UInt || type.id() == QMetaType::ULongLong;
      fields.push_back({record.fieldName(c).toStdString(), numeric ? wire::FieldKind::Float : wire::FieldKind::String});
      columns.push_back(c);
    }
  } else {
    for (int i = 0; i < set_->fieldCount(); ++i) {
      const toolkit::Field& f = set_->field(i);
      // The lookup ignores letter case. With fields B and A declared over a result of A, B,
      // columns becomes {1, 0}.
      const int c = record.indexOf(f.fieldName());
      if (c < 0)
        throw toolkit::Error(QString::fromUtf8("A consulta ao banco local não retorna o campo '%1'.")
                                 .arg(f.fieldName()));
      fields.push_back({f.fieldName().toStdString(), f.kind(), f.size()});
      columns.push_back(c);
    }
  }

  toolkit::RecordSet::Loader loader(*set_);
  loader.fields(fields);
  int rows = 0;
  while (query.next()) {
    // With MaxRecords at 2, the third row is fetched but not loaded. Zero or a negative value sets
    // no limit.
    if (MaxRecords > 0 && rows == MaxRecords) break;
    loader.beginRow();
    for (std::size_t i = 0; i < fields.size(); ++i) {
      const QVariant v = query.value(columns[i]);
      // Nulls are sorted out first, because the text branch would turn one into an empty string.
      if (v.isNull()) {
        loader.null(i);
      } else if (fields[i].kind == wire::FieldKind::String) {
        // The view passed below points into this array, which therefore has to live through the
        // call.
        const QByteArray utf8 = v.toString().toUtf8();
        loader.string(i, std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
      } else {
        // SQLite keeps whatever text it was given in a numeric column; such a
        // value is no number, and a null in its place would pass for one.
        bool ok = false;
        const double number = v.toDouble(&ok);
        // The conversion accepts texts such as "nan" and "inf", so a successful one still has to
        // be finite.
        if (!ok || !std::isfinite(number))
          throw toolkit::Error(
              QString::fromUtf8("O banco local tem, no campo '%1' da linha %2 da consulta, o valor '%3', que não é um número.")
                  .arg(QString::fromStdString(fields[i].name))
                  .arg(rows + 1)
                  .arg(shown(v)));
        loader.number(i, number);
      }
    }
    loader.endRow();
    ++rows;
  }
  // next() returns false both at the end of the rows and on a read error; only lastError() tells
  // them apart.
  if (query.lastError().isValid())
    throw toolkit::Error(
        withCause(QString::fromUtf8("Erro ao ler o banco local"), query.lastError().text()));
  loader.commit();
}

void TADOIBQuery::Close() { set_->close(); }
