/*
 * Exercises a record set through its whole life: loading rows from a JSON packet, a decoded
 * payload or a row-by-row loader, moving and editing, then turning posted edits into a change set.
 * Most tests start from one set with declared fields and load the same three rows, so the expected
 * numbers refer to rows 0, 1 and 2 with keys 001, 002 and 003. An edit goes from edit() through
 * field writes to post(), which logs the change and then calls afterPost. The change set is
 * decoded again to check its keys, old values and new values. The last tests build their own sets
 * to cover packet-defined fields, declared shapes, uncommitted loads and row filters.
 */
#include "recordset_support.h"

#include "toolkit/DataSource.h"
#include "toolkit/ErrorReport.h"
#include "wire/changeset.h"
#include "wire/packet_stream.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

using namespace toolkit;
using testsupport::threeServices;

namespace {

// The set begins each test with its fields declared but no rows, so a test must call load() before
// it edits or moves. The closed-set test relies on load() not being part of SetUp.
class RecordSetTest : public ::testing::Test {
 protected:
  void SetUp() override { testsupport::declareServiceFields(set); }
  void load() { set.loadPacket(threeServices()); }
  // The field is looked up by name on each call and reads whichever row is current. The same
  // expression therefore gives another value after a move, or inside a RowScope.
  Field& reason() { return set.fieldByName("DSMOTIVO"); }
  RecordSet set;
};

const char* stateName(DataSetState s) {
  switch (s) {
    case DataSetState::Inactive: return "Inactive";
    case DataSetState::Browse: return "Browse";
    case DataSetState::Edit: return "Edit";
    case DataSetState::Insert: return "Insert";
  }
  // Reached only for a value outside the four states. With no default label in the switch, a
  // compiler can still warn when a new state is added to the enum.
  return "?";
}

// Feeds a loader as a local query does: the fields, then row by row.
void feed(const std::string& json, RecordSet::Loader& loader) {
  // The JSON is decoded first and replayed into the loader, the fields before the first row.
  // Nothing here commits: the caller decides whether the fed rows replace those of the set.
  const wire::Packet p = wire::decodePacket(json);
  loader.fields(p.fields);
  for (const auto& row : p.rows) {
    loader.beginRow();
    for (std::size_t c = 0; c < row.size(); ++c) {
      // A cell holding neither text nor a number is passed on as null, so each column of a row
      // gets exactly one call, by its packet index.
      if (const auto* text = std::get_if<std::string>(&row[c]))
        loader.string(c, *text);
      else if (const auto* number = std::get_if<double>(&row[c]))
        loader.number(c, *number);
      else
        loader.null(c);
    }
    loader.endRow();
  }
}

}  // namespace

// On a closed set, reading is harmless and acting is refused: fields read null and the bookmark is
// empty, while edit() and next() throw. The record number -1 stands for no row.
TEST_F(RecordSetTest, ClosedSetIsInactiveEmptyAndReadsNull) {
  EXPECT_EQ(set.state(), DataSetState::Inactive);
  EXPECT_TRUE(set.isEmpty());
  EXPECT_EQ(set.recNo(), -1);
  EXPECT_TRUE(reason().isNull());
  EXPECT_EQ(reason().displayText(), "");
  EXPECT_THROW(set.edit(), Error);
  EXPECT_THROW(set.next(), Error);
  EXPECT_TRUE(set.getBookmark().empty());
}

TEST_F(RecordSetTest, LoadOpensOnFirstRowWithKeysFromThePacket) {
  load();
  EXPECT_EQ(set.state(), DataSetState::Browse);
  EXPECT_EQ(set.recordCount(), 3);
  EXPECT_EQ(set.recNo(), 0);
  EXPECT_TRUE(set.fieldByName("NRSERV").isKey());
  EXPECT_FALSE(set.fieldByName("NMSERV").isKey());
  EXPECT_EQ(set.fieldByName("NMSERV").asString(), "Suporte");
  // Display text for a float has two decimals and a decimal comma, so 150 becomes "150,00". The
  // dynamic set test further down shows that asString() gives plain "150".
  EXPECT_EQ(set.fieldByName("VRHORA").displayText(), "150,00");
  EXPECT_EQ(set.findField("EXTRA"), nullptr);  // not declared: ignored
  EXPECT_EQ(set.fieldByName("NMSERV").displayLabel(), "Serviço");
  EXPECT_EQ(reason().displayLabel(), "DSMOTIVO");
  EXPECT_THROW(set.fieldByName("NADA"), Error);
}

// An open set without rows differs from a closed one in its state, Browse instead of Inactive.
// Both bof() and eof() hold at once, so a first-to-eof loop runs zero times, and edit() still
// throws because there is no row to edit.
TEST_F(RecordSetTest, EmptyPacketLeavesTheSetOpenAndEmpty) {
  set.loadPacket(testsupport::servicePacket({}));
  EXPECT_EQ(set.state(), DataSetState::Browse);
  EXPECT_TRUE(set.isEmpty());
  EXPECT_EQ(set.recNo(), -1);
  EXPECT_TRUE(set.bof());
  EXPECT_TRUE(set.eof());
  EXPECT_THROW(set.edit(), Error);
  EXPECT_TRUE(set.getBookmark().empty());
}

TEST_F(RecordSetTest, RefusedPacketKeepsWhatTheSetHad) {
  load();
  // The cursor is put on row 1 on purpose: a refused load that had reset it to row 0 would
  // otherwise go unnoticed.
  set.next();
  struct Case {
    const char* name;
    std::string json;
    const char* mentions;
  } cases[] = {
      {"missing field", R"({"fields":[{"name":"NRSERV","kind":"string","key":true},{"name":"NMSERV","kind":"string"},)"
                        R"({"name":"VRHORA","kind":"float"}],"rows":[["9","x",1]]})",
       "DSMOTIVO"},
      {"wrong kind", R"({"fields":[{"name":"NRSERV","kind":"string"},{"name":"NMSERV","kind":"string"},)"
                     R"({"name":"DSMOTIVO","kind":"string"},{"name":"VRHORA","kind":"string"}],"rows":[]})",
       "VRHORA"},
      {"malformed", R"({"fields":[{"name":"NRSERV","kind":"string"},{"name":"NMSERV","kind":"string"},)"
                    R"({"name":"DSMOTIVO","kind":"string"},{"name":"VRHORA","kind":"float"}],)"
                    R"("rows":[["9","x",null,1],["8","y",null]]})",
       "linha 2"},
  };
  // Each error has to name its cause. In the malformed case the first row has four values and the
  // second only three for four fields, so the text must say "linha 2", counting rows from 1.
  for (const Case& c : cases) {
    try {
      set.loadPacket(c.json);
      ADD_FAILURE() << c.name << " accepted";
    } catch (const Error& e) {
      EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.mentions))) << c.name << ": " << e.what();
    }
    // The set is checked after every refusal, not once at the end, so a case that damages it is
    // the one reported.
    EXPECT_EQ(set.recordCount(), 3) << c.name;
    EXPECT_EQ(set.recNo(), 1) << c.name;
    EXPECT_EQ(set.fieldByName("NMSERV").asString(), "Treinamento") << c.name;
  }
}

TEST_F(RecordSetTest, ADecodedPacketIsTakenByNameAndKindWithoutItsOtherColumns) {
  wire::Packet p;
  // The columns come in another order than the fields were declared, with EXTRA among them and
  // VRHORA sent as an integer. Matching by position would put numbers into text fields.
  p.fields = {{"VRHORA", wire::FieldKind::Integer, 0, false},
              {"EXTRA", wire::FieldKind::String, 5, false},
              {"DSMOTIVO", wire::FieldKind::String, 1000, false},
              {"NMSERV", wire::FieldKind::String, 80, false},
              {"NRSERV", wire::FieldKind::String, 3, true}};
  p.rows = {{2.0, std::string("x"), std::monostate{}, std::string("Suporte"), std::string("001")},
            {-1.0, std::string("y"), std::string("Motivo ç"), std::string("Treino"), std::string("002")}};
  set.loadPacket(wire::Payload(wire::decodePacketColumns(wire::encodePacket(p))));
  // Still the four declared fields: the EXTRA column of the packet adds none.
  ASSERT_EQ(set.fieldCount(), 4);
  EXPECT_EQ(set.recordCount(), 2);
  EXPECT_EQ(set.recNo(), 0);
  EXPECT_EQ(set.fieldByName("NMSERV").asString(), "Suporte");
  EXPECT_TRUE(reason().isNull());
  EXPECT_TRUE(set.fieldByName("NRSERV").isKey());
  EXPECT_FALSE(set.fieldByName("NMSERV").isKey());
  set.next();
  EXPECT_EQ(reason().asString(), QString::fromUtf8("Motivo ç"));
  EXPECT_EQ(set.fieldByName("VRHORA").asFloat(), -1.0);
  // Taken on row 1, whose key is 002. After first() has moved to row 0, the bookmark must lead
  // back to row 1, which shows that the keys also work for rows taken from decoded columns.
  const Bookmark mark = set.getBookmark();
  set.first();
  ASSERT_TRUE(set.bookmarkValid(mark));
  set.gotoBookmark(mark);
  EXPECT_EQ(set.recNo(), 1);
}

TEST_F(RecordSetTest, ARefusedPayloadLeavesRowsCursorAndPendingChanges) {
  load();
  set.next();
  set.edit();
  reason().setAsString("Novo motivo");
  set.post();
  // Kept as encoded text, so the comparison after each refusal covers the whole change set: keys,
  // old values, new values and their order.
  const std::string pending = set.changeSet();
  auto decoded = [](const char* json) { return wire::Payload(wire::decodePacketColumns(json)); };
  struct Case {
    const char* name;
    wire::Payload payload;
    const char* mentions;
  } cases[] = {
      {"missing field",
       decoded(R"({"fields":[{"name":"NRSERV","kind":"string","key":true},{"name":"NMSERV","kind":"string"},)"
               R"({"name":"VRHORA","kind":"float"}],"rows":[["9","x",1]]})"),
       "DSMOTIVO"},
      {"wrong kind",
       decoded(R"({"fields":[{"name":"NRSERV","kind":"string"},{"name":"NMSERV","kind":"string"},)"
               R"({"name":"DSMOTIVO","kind":"string"},{"name":"VRHORA","kind":"string"}],"rows":[]})"),
       "VRHORA"},
      {"not a packet", wire::Payload(std::string(R"({"applied":1})")), "applied"},
      {"no payload", wire::Payload(), "Dados recebidos inválidos"},
  };
  // The loop variable is not const because the payload is moved into loadPacket(), so each case
  // can be loaded only once.
  for (Case& c : cases) {
    try {
      set.loadPacket(std::move(c.payload));
      ADD_FAILURE() << c.name << " accepted";
    } catch (const Error& e) {
      EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.mentions))) << c.name << ": " << e.what();
    }
    EXPECT_EQ(set.state(), DataSetState::Browse) << c.name;
    EXPECT_EQ(set.recordCount(), 3) << c.name;
    EXPECT_EQ(set.recNo(), 1) << c.name;
    // The posted edit lives in the row as well as in the log. A refused load must leave both, or
    // the screen and the pending change set would disagree.
    EXPECT_EQ(reason().asString(), "Novo motivo") << c.name;
    EXPECT_EQ(set.changeCount(), 1) << c.name;
    EXPECT_EQ(set.changeSet(), pending) << c.name;
  }
}

TEST_F(RecordSetTest, FloatFieldTakesAnIntegerPacketField) {
  wire::Packet p = wire::decodePacket(threeServices());
  // Index 3 is VRHORA in the packet, which the set declares as a float. Integer to float is
  // accepted, whereas a string column for the same field is refused in the tests above.
  p.fields[3].kind = wire::FieldKind::Integer;
  p.rows = {{std::string("1"), std::string("a"), std::monostate{}, 7.0, std::string()}};
  set.loadPacket(wire::encodePacket(p));
  EXPECT_EQ(set.fieldByName("VRHORA").asFloat(), 7.0);
}

TEST_F(RecordSetTest, StatesAndTheirNotifications) {
  DataSource source;
  std::vector<std::string> seen;
  source.onStateChange = [&](QObject* sender) {
    EXPECT_EQ(sender, &source);
    seen.push_back(stateName(source.state()));
  };
  QSignalSpy stateSignal(&source, &DataSource::stateChanged);
  source.setDataSet(&set);  // swapping the set notifies too
  load();
  set.edit();
  set.edit();  // already editing: no change
  set.cancel();
  set.edit();
  set.post();
  load();  // a reload closes and opens again
  set.close();
  // Traced: attaching the closed set gives Inactive, load Browse, edit Edit, the second edit
  // nothing, cancel Browse, edit Edit, post Browse, the reload Inactive then Browse, and close
  // Inactive. That makes nine entries, and the signal must fire as often as the handler.
  const std::vector<std::string> expected = {"Inactive", "Browse", "Edit",     "Browse", "Edit",
                                             "Browse",   "Inactive", "Browse", "Inactive"};
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(stateSignal.count(), int(expected.size()));
  source.setDataSet(nullptr);
  // Detaching the set notifies once more, and a source without a set reports Inactive.
  EXPECT_EQ(seen.back(), "Inactive");
  EXPECT_EQ(seen.size(), expected.size() + 1);
}

TEST_F(RecordSetTest, StateHandlerExceptionLeavesTheOperation) {
  DataSource source;
  source.setDataSet(&set);
  load();
  source.onStateChange = [&](QObject*) {
    if (set.state() == DataSetState::Edit) throw Error("recusado");
  };
  // The handler hangs on the source, yet its exception must travel through the notification and
  // out of edit() to the caller.
  EXPECT_THROW(set.edit(), Error);
}

TEST_F(RecordSetTest, EditCancelRestoresAndPostLogsOnlyRealChanges) {
  load();
  set.edit();
  reason().setAsString("Novo");
  EXPECT_EQ(reason().asString(), "Novo");
  set.cancel();
  EXPECT_TRUE(reason().isNull());
  EXPECT_EQ(set.changeCount(), 0);

  set.edit();
  // post() compares values rather than counting writes. Writing "Suporte" over "Suporte" therefore
  // logs nothing, and no empty change would be sent.
  set.fieldByName("NMSERV").setAsString("Suporte");  // same value
  set.post();
  EXPECT_EQ(set.changeCount(), 0);
}

TEST_F(RecordSetTest, WritesNeedEditStateAndAWritableField) {
  load();
  EXPECT_THROW(reason().setAsString("x"), Error);
  set.edit();
  set.fieldByName("NMSERV").setReadOnly(true);
  EXPECT_THROW(set.fieldByName("NMSERV").setAsString("x"), Error);
  // Text that is no number is refused with an error instead of being stored as null or zero.
  EXPECT_THROW(set.fieldByName("VRHORA").setAsString("doze"), Error);
  // setText() reads what a user types, with dots between thousands and a decimal comma: "1.234,5"
  // is 1234.5, and text() gives it back as "1.234,50".
  set.fieldByName("VRHORA").setText("1.234,5");
  EXPECT_DOUBLE_EQ(set.fieldByName("VRHORA").asFloat(), 1234.5);
  EXPECT_EQ(set.fieldByName("VRHORA").text(), "1.234,50");
  // Blanks alone count as no value: the field becomes null, not zero and not an error.
  set.fieldByName("VRHORA").setText("  ");
  EXPECT_TRUE(set.fieldByName("VRHORA").isNull());
  set.fieldByName("VRHORA").setValue(QVariant(2.5));
  EXPECT_EQ(set.fieldByName("VRHORA").value(), QVariant(2.5));
  reason().setValue(QVariant());
  EXPECT_TRUE(reason().isNull());
}

TEST_F(RecordSetTest, TextLongerThanTheSizeIsCut) {
  load();
  set.edit();
  reason().setAsString(QString(1500, u'a'));
  EXPECT_EQ(reason().asString().size(), 1000);
  // sizes count characters, not UTF-16 units: a pair is never split
  Field& code = set.fieldByName("NRSERV");
  // Four characters in five UTF-16 units, as the second needs a surrogate pair. Cutting to three
  // characters keeps "ç𝄞a", which is four units; cutting to three units would lose the "a" as
  // well.
  code.setAsString(QString::fromUtf8("ç𝄞ab"));
  EXPECT_EQ(code.asString(), QString::fromUtf8("ç𝄞a"));
  set.post();
  EXPECT_EQ(reason().asString().size(), 1000);
}

TEST_F(RecordSetTest, MovingOffAnEditedRowPostsItAndRunsAfterPost) {
  load();
  int posts = 0;
  set.afterPost = [&](RecordSet& sender) {
    EXPECT_EQ(&sender, &set);
    // The state is back to Browse before afterPost runs, so a handler sees a finished post and not
    // an edit still open.
    EXPECT_EQ(set.state(), DataSetState::Browse);
    ++posts;
  };
  set.edit();
  reason().setAsString("Motivo 1");
  // next() posts the open edit first and moves afterwards, so one call gives one afterPost, one
  // logged change and a new record number.
  set.next();
  EXPECT_EQ(posts, 1);
  EXPECT_EQ(set.recNo(), 1);
  EXPECT_EQ(set.state(), DataSetState::Browse);
  EXPECT_EQ(set.changeCount(), 1);
  set.prior();
  EXPECT_EQ(reason().asString(), "Motivo 1");
  set.post();  // browsing: nothing to post, no afterPost
  EXPECT_EQ(posts, 1);
}

TEST_F(RecordSetTest, FailingAfterPostLeavesRowPostedChangePendingAndCursorInPlace) {
  load();
  set.afterPost = [](RecordSet&) { throw Error("Servidor indisponível."); };
  set.edit();
  reason().setAsString("Motivo");
  // The order inside the move matters: the row is posted, the change logged and the state set to
  // Browse, then afterPost runs, and only then does the cursor move. A throw from the handler thus
  // stops the move and nothing else, and the change remains pending for a later store.
  EXPECT_THROW(set.next(), Error);
  EXPECT_EQ(set.recNo(), 0);
  EXPECT_EQ(set.state(), DataSetState::Browse);
  EXPECT_EQ(reason().asString(), "Motivo");
  EXPECT_EQ(set.changeCount(), 1);
  set.afterPost = nullptr;
  set.next();  // nothing to post now: the move goes through
  EXPECT_EQ(set.recNo(), 1);
}

TEST_F(RecordSetTest, ChangeSetAfterTwoEditsOfTwoRowsCarriesBoth) {
  load();
  std::vector<std::string> stored;
  // Takes a copy of the change set at each post, as a handler that stores on the spot would see
  // it.
  set.afterPost = [&](RecordSet& s) { stored.push_back(s.changeSet()); };
  set.moveTo(1);
  set.edit();
  reason().setAsString("Cliente encerrou");
  set.post();
  set.moveTo(0);
  set.edit();
  reason().setAsString("Outro \"motivo\"");
  set.post();
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(wire::decodeChangeSet(stored[0]).changes.size(), 1u);
  const wire::ChangeSet second = wire::decodeChangeSet(stored[1]);
  // Nothing marks the first change as stored, so the second change set carries it again beside the
  // new one.
  ASSERT_EQ(second.changes.size(), 2u);  // not merged after the first store
  // Changes stand in the order the rows were first edited, not in row order: row 1 with key 002
  // was edited before row 0 with key 001.
  const wire::Change& a = second.changes[0];
  ASSERT_EQ(a.key.size(), 1u);
  EXPECT_EQ(a.key[0].name, "NRSERV");
  EXPECT_EQ(a.key[0].value, wire::Value(std::string("002")));
  // Only the field that changed is listed. The key travels apart from it and identifies the row.
  ASSERT_EQ(a.newValues.size(), 1u);
  EXPECT_EQ(a.oldValues[0].value, wire::Value(std::string("Antigo motivo")));
  EXPECT_EQ(a.newValues[0].value, wire::Value(std::string("Cliente encerrou")));
  const wire::Change& b = second.changes[1];
  EXPECT_EQ(b.key[0].value, wire::Value(std::string("001")));
  EXPECT_EQ(b.oldValues[0].value, wire::Value(std::monostate{}));
  EXPECT_EQ(b.newValues[0].value, wire::Value(std::string("Outro \"motivo\"")));

  // a second edit of an already changed row keeps its first old value
  set.moveTo(1);
  set.edit();
  reason().setAsString("Terceiro");
  set.post();
  const wire::ChangeSet third = wire::decodeChangeSet(set.changeSet());
  // The third edit is merged into the entry of its row, so there are still two changes. Its old
  // value stays "Antigo motivo", the value as loaded, and only the new value moves on to
  // "Terceiro".
  ASSERT_EQ(third.changes.size(), 2u);
  EXPECT_EQ(third.changes[0].oldValues[0].value, wire::Value(std::string("Antigo motivo")));
  EXPECT_EQ(third.changes[0].newValues[0].value, wire::Value(std::string("Terceiro")));

  load();  // a reload empties the log
  EXPECT_EQ(set.changeCount(), 0);
  EXPECT_TRUE(wire::decodeChangeSet(set.changeSet()).changes.empty());
}

TEST_F(RecordSetTest, AStoredChangeTravelsAgainFromWhatWasStored) {
  load();
  auto changes = [&] { return wire::decodeChangeSet(set.changeSet()).changes; };
  auto text = [](const char* t) { return wire::Value(std::string(t)); };
  set.moveTo(1);
  set.edit();
  reason().setAsString("Primeiro");
  set.post();
  // Marking as stored does not remove the entry. It makes the stored value the old value of that
  // entry, from which later edits of the row start.
  set.markChangesStored();
  // Sent again, the change says it was made from what is stored: nothing of it
  // is left to apply, and a newer value of another user would stay.
  auto sent = changes();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].oldValues[0].value, text("Primeiro"));
  EXPECT_EQ(sent[0].newValues[0].value, text("Primeiro"));

  // A later edit of that row goes from the stored value; another row from the
  // loaded one. The log keeps both.
  set.edit();
  reason().setAsString("Segundo");
  set.post();
  set.moveTo(0);
  set.edit();
  reason().setAsString("Outro");
  set.post();
  sent = changes();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].key[0].value, text("002"));
  EXPECT_EQ(sent[0].oldValues[0].value, text("Primeiro"));
  EXPECT_EQ(sent[0].newValues[0].value, text("Segundo"));
  EXPECT_EQ(sent[1].oldValues[0].value, wire::Value(std::monostate{}));
  EXPECT_EQ(sent[1].newValues[0].value, text("Outro"));

  // Until a store succeeds the base stays where it was.
  set.edit();
  reason().setAsString("Outro, de novo");
  set.post();
  sent = changes();
  // The two rows have different bases here: row 1 starts from "Primeiro", which was stored, and
  // row 0 still from the null it was loaded with, though it has been posted twice.
  EXPECT_EQ(sent[0].oldValues[0].value, text("Primeiro"));
  EXPECT_EQ(sent[1].oldValues[0].value, wire::Value(std::monostate{}));
  set.markChangesStored();
  sent = changes();
  // Both entries survive the second store, each now with the same old and new value.
  EXPECT_EQ(set.changeCount(), 2);
  EXPECT_EQ(sent[0].oldValues[0].value, text("Segundo"));
  EXPECT_EQ(sent[1].oldValues[0].value, text("Outro, de novo"));
  EXPECT_EQ(sent[1].newValues[0].value, text("Outro, de novo"));

  load();  // a reload empties the log
  EXPECT_EQ(set.changeCount(), 0);
}

TEST_F(RecordSetTest, ModifiedTellsAnEditThatChangedAValue) {
  EXPECT_FALSE(set.modified());  // closed
  load();
  set.moveTo(1);
  EXPECT_FALSE(set.modified());  // browsing
  set.edit();
  EXPECT_FALSE(set.modified());  // nothing typed yet
  reason().setAsString("Novo");
  EXPECT_TRUE(set.modified());
  // modified() compares the edited values with the posted ones. It is no flag that a write sets,
  // so typing the old text again turns it off.
  reason().setAsString("Antigo motivo");  // back to the posted value
  EXPECT_FALSE(set.modified());
  reason().clear();
  EXPECT_TRUE(set.modified());
  set.post();
  EXPECT_FALSE(set.modified());
  set.edit();
  reason().setAsString("Outro");
  set.cancel();
  EXPECT_FALSE(set.modified());
}

TEST_F(RecordSetTest, CloseDropsAnUnpostedEditAndPendingChanges) {
  load();
  int posts = 0;
  set.afterPost = [&](RecordSet&) { ++posts; };
  set.edit();
  reason().setAsString("a");
  set.post();
  set.edit();
  reason().setAsString("b");
  set.close();
  // Only the first edit was posted. close() throws the second one away without posting it, unlike
  // a move to another row, and drops the logged change of the first as well.
  EXPECT_EQ(posts, 1);
  EXPECT_EQ(set.changeCount(), 0);
  EXPECT_EQ(set.state(), DataSetState::Inactive);
  EXPECT_TRUE(set.isEmpty());
}

TEST_F(RecordSetTest, BookmarksSurviveAReloadWhenTheRowIsStillThere) {
  load();
  set.moveTo(2);
  Bookmark mark = set.getBookmark();
  // reloaded in another order, with a row more: the key finds the row
  set.loadPacket(testsupport::servicePacket({{std::string("000"), std::string("Novo"), std::monostate{}, 1.0},
                                             {std::string("003"), std::string("Consultoria"), std::monostate{}, 2.0},
                                             {std::string("001"), std::string("Suporte"), std::monostate{}, 3.0}}));
  // The bookmark was taken at row 2 on key 003, which is now at row 1. Finding it by position
  // would land on key 001.
  ASSERT_TRUE(set.bookmarkValid(mark));
  set.gotoBookmark(mark);
  EXPECT_EQ(set.recNo(), 1);
  EXPECT_EQ(set.fieldByName("NRSERV").asString(), "003");

  // the row is gone: not valid, and going there is refused
  set.loadPacket(testsupport::servicePacket({{std::string("001"), std::string("Suporte"), std::monostate{}, 3.0}}));
  EXPECT_FALSE(set.bookmarkValid(mark));
  EXPECT_THROW(set.gotoBookmark(mark), Error);
  // A refused bookmark leaves the cursor on the row where the reload put it.
  EXPECT_EQ(set.recNo(), 0);
  // Empties the caller's own variable, and an empty bookmark is never valid for this set.
  set.freeBookmark(mark);
  EXPECT_TRUE(mark.empty());
  EXPECT_FALSE(set.bookmarkValid(mark));
}

TEST_F(RecordSetTest, BofAndEofFollowARecordLoop) {
  load();
  std::vector<QString> seen;
  // eof() must not turn true on reaching row 2 with next(), or the loop would miss key 003. It
  // turns true with the next() after that, while last() sets it at once.
  for (set.first(); !set.eof(); set.next()) seen.push_back(set.fieldByName("NRSERV").asString());
  EXPECT_EQ(seen, (std::vector<QString>{"001", "002", "003"}));
  set.last();
  EXPECT_TRUE(set.eof());
  set.prior();
  EXPECT_FALSE(set.eof());
  EXPECT_FALSE(set.bof());
  // A target past the end is held to the last row: 99 becomes 2 in a set of three.
  set.moveTo(99);
  EXPECT_EQ(set.recNo(), 2);
}

TEST_F(RecordSetTest, TextHandlersAloneProduceAndTakeText) {
  load();
  Field& name = set.fieldByName("NMSERV");
  std::vector<bool> flags;
  name.onGetText = [&](Field& sender, QString& text, bool display) {
    EXPECT_EQ(&sender, &name);
    // The handler replaces the default text altogether: it starts with an empty string, and what
    // it leaves there is the result. The flag is true for displayText() and false for text().
    EXPECT_TRUE(text.isEmpty());
    flags.push_back(display);
    // asString() reads the stored value without calling the handler, so a handler can use it
    // without calling itself.
    if (sender.asString() == "Suporte") text = "S";
  };
  name.onSetText = [](Field& sender, const QString& text) {
    // The handler must do the storing itself. Text it does not pass on to setAsString() leaves the
    // field as it was, as the unknown text below shows.
    if (text == "S") sender.setAsString("Suporte");
  };
  EXPECT_EQ(name.displayText(), "S");
  EXPECT_EQ(name.text(), "S");
  EXPECT_EQ(flags, (std::vector<bool>{true, false}));
  set.next();
  EXPECT_EQ(name.displayText(), "");  // the handler assigns nothing: empty
  set.edit();
  name.setText("Desconhecido");  // the handler ignores it
  EXPECT_EQ(name.asString(), "Treinamento");
  name.setText("S");
  EXPECT_EQ(name.asString(), "Suporte");
  set.cancel();
}

TEST_F(RecordSetTest, RowScopeReadsAnotherRowWithoutMovingTheCursor) {
  load();
  set.edit();
  reason().setAsString("editado");
  {
    // While the scope lives, every field of the set reads row 2, though the cursor and the open
    // edit stay on row 0. Grids can read other rows this way without posting anything.
    RecordSet::RowScope scope(set, 2);
    EXPECT_EQ(set.fieldByName("NRSERV").asString(), "003");
    EXPECT_EQ(set.fieldByName("VRHORA").displayText(), "-1.234,57");
    {
      RecordSet::RowScope inner(set, 0);
      EXPECT_EQ(reason().asString(), "editado");  // the current row shows its edit
    }
    // The end of the inner scope brings back row 2 of the outer one, not the row of the cursor.
    // Scopes must therefore end in the reverse order of their creation.
    EXPECT_TRUE(reason().isNull());
  }
  EXPECT_EQ(set.recNo(), 0);
  EXPECT_EQ(set.fieldByName("NRSERV").asString(), "001");
}

TEST(RecordSetDynamic, SetWithoutDeclaredFieldsTakesThePacketFields) {
  RecordSet set;
  set.loadPacket(threeServices());
  // With no declared fields the packet decides: all five columns become fields in packet order,
  // including EXTRA, which a declared set ignores.
  ASSERT_EQ(set.fieldCount(), 5);
  EXPECT_EQ(set.field(4).fieldName(), "EXTRA");
  EXPECT_EQ(set.field(3).kind(), wire::FieldKind::Float);
  EXPECT_EQ(set.field(3).asString(), "150");
}

TEST(RecordSetLoader, UncommittedLoadChangesNothing) {
  RecordSet set;
  testsupport::declareServiceFields(set);
  set.loadPacket(threeServices());
  {
    // The inner block ends the loader's life before the rows are counted, so this also checks that
    // its destructor commits nothing.
    RecordSet::Loader loader(set);
    feed(testsupport::servicePacket({}), loader);
  }
  EXPECT_EQ(set.recordCount(), 3);
  RecordSet::Loader loader(set);
  feed(testsupport::servicePacket({}), loader);
  // The same empty packet now takes effect: commit() is the step that replaces the three rows.
  loader.commit();
  EXPECT_EQ(set.recordCount(), 0);
}

TEST(RecordSetDeclared, FieldsComeFromThePacketShapeInPacketOrder) {
  const wire::PacketShape& shape = wire::shapeOf<wire::Servico>();
  RecordSet set;
  set.declareFields(shape);
  ASSERT_EQ(set.fieldCount(), static_cast<int>(shape.fields.size()));
  for (int i = 0; i < set.fieldCount(); ++i) {
    SCOPED_TRACE(shape.fields[i].name);
    const Field& f = set.field(i);
    EXPECT_EQ(f.fieldName(), QString::fromUtf8(shape.fields[i].name));
    EXPECT_EQ(f.kind(), shape.fields[i].kind);
    EXPECT_EQ(f.size(), shape.fields[i].size);
    EXPECT_FALSE(f.isKey());  // keys come with the packet
    EXPECT_TRUE(f.visible());
    EXPECT_EQ(f.displayLabel(), f.fieldName());
  }
  // Declaring in packet order is what lets the column constants of the shape serve as field
  // indexes. Another order would make field(constant) read the wrong column.
  EXPECT_EQ(&set.field(wire::Servico::VRPEACHECONT), &set.fieldByName("VRPEACHECONT"));

  // A packet of that shape loads, with its keys.
  wire::Packet p{wire::descriptors(shape), {{}}};
  // The packet starts with one empty row, which gets one value per field: "7" for text and 2.5 for
  // the rest. A row of another length would be refused as malformed.
  for (const wire::FieldShape& f : shape.fields)
    p.rows[0].push_back(f.kind == wire::FieldKind::String ? wire::Value(std::string("7")) : wire::Value(2.5));
  set.loadPacket(wire::encodePacket(p));
  EXPECT_EQ(set.recordCount(), 1);
  EXPECT_TRUE(set.field(wire::Servico::NRSERVCONT).isKey());
  EXPECT_EQ(set.field(wire::Servico::QTSERVCONT).asFloat(), 2.5);
}

TEST(RecordSetDeclared, AShapeGoesOnlyIntoASetWithoutDeclaredFields) {
  RecordSet declared;
  declared.addField("NMFANTCLIE", wire::FieldKind::String, 50);
  // The refusal comes before anything is added, so the set keeps its single field. Below, even the
  // same shape is refused a second time.
  EXPECT_THROW(declared.declareFields(wire::shapeOf<wire::PesqLinhaProd>()), Error);
  EXPECT_EQ(declared.fieldCount(), 1);

  RecordSet twice;
  twice.declareFields(wire::shapeOf<wire::PesqLinhaProd>());
  EXPECT_THROW(twice.declareFields(wire::shapeOf<wire::PesqLinhaProd>()), Error);
  EXPECT_EQ(twice.fieldCount(), static_cast<int>(wire::columnCount<wire::PesqLinhaProd>()));
}

// A filter hides rows from the shown order: positions count the rows shown,
// the sort applies within them, a bookmark to a hidden row still finds it,
// every row stays counted, and a reload goes through the same filter.
TEST(RecordSetFilter, HidesRowsFromTheShownOrderWithoutDroppingThem) {
  toolkit::RecordSet set;
  testsupport::declareServiceFields(set);
  set.loadPacket(testsupport::threeServices());
  set.last();
  // Taken on row 2 before the filter exists, to be used later when that row is hidden.
  const toolkit::Bookmark onConsultoria = set.getBookmark();
  int orderSignals = 0;
  QObject::connect(&set, &toolkit::RecordSet::orderChanged, [&] { ++orderSignals; });
  // Values of 0 or more only: "Consultoria" (-1234,567) goes.
  set.setRowFilter([](const toolkit::RecordSet& s, int row) { return s.cellNumber(row, 3) >= 0; });
  EXPECT_EQ(orderSignals, 1);
  EXPECT_TRUE(set.filtered());
  struct Expect {
    // A position counts the shown rows in their order, while a row is the index in the loaded
    // data. Filter and sort change positions but never row numbers, and rowAt() and positionOf()
    // translate between them.
    int position, row;
  } shown[] = {{0, 0}, {1, 1}};
  ASSERT_EQ(set.shownCount(), 2);
  EXPECT_EQ(set.recordCount(), 3);
  for (const Expect& e : shown) {
    EXPECT_EQ(set.rowAt(e.position), e.row);
    EXPECT_EQ(set.positionOf(e.row), e.position);
  }
  // Row 2 is hidden, so it has no position, although its cells are still there.
  EXPECT_EQ(set.positionOf(2), -1);
  EXPECT_EQ(set.recNo(), 0) << "the cursor left the hidden row for the first shown";
  set.setSortOrder({"NMSERV", false});  // Suporte, Treinamento
  EXPECT_EQ(set.rowAt(0), 0);
  EXPECT_EQ(set.rowAt(1), 1);
  set.setSortOrder({"VRHORA", false});  // 99,5 then 150
  EXPECT_EQ(set.rowAt(0), 1);
  EXPECT_EQ(set.rowAt(1), 0);
  set.gotoBookmark(onConsultoria);
  EXPECT_EQ(set.recNo(), 2) << "a bookmark still finds a hidden row";
  set.next();
  // The cursor stood on a row without a position, so next() has nothing to count from and goes to
  // position 0, which is row 1 in the order by VRHORA.
  EXPECT_EQ(set.recNo(), 1) << "from a hidden row, the first row shown";

  set.loadPacket(testsupport::threeServices());
  EXPECT_EQ(set.shownCount(), 2);
  // Both filter and sort outlive the load: 99,5 sorts before 150, so the first row shown is row 1
  // and not row 0.
  EXPECT_EQ(set.recNo(), 1) << "a reload opens on its first row shown";
  set.setRowFilter({});
  EXPECT_FALSE(set.filtered());
  EXPECT_EQ(set.shownCount(), 3);
  // With row 2 shown again, its -1234,567 is the lowest VRHORA and comes first.
  EXPECT_EQ(set.rowAt(0), 2) << "the sort stays";
}
