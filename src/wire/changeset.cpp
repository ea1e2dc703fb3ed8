/*
 * Writes a change set as JSON text and reads it back strictly. Encoding walks the changes in order
 * and sends the key, old and new lists through appendEntries, without checking that a change is
 * complete. Decoding uses simdjson's On-Demand parser, which moves forward through the text, so a
 * value is read where it is met and the checks that need a whole change wait until its object
 * ends. What a check refuses goes through fail, which throws, so no partly read change set is
 * returned.
 */
#include "wire/changeset.h"

#include "wire/json_number.h"

#include <simdjson.h>

#include <algorithm>

namespace wire {

namespace {

void appendValue(std::string& out, const Value& value) {
  if (std::holds_alternative<std::monostate>(value))
    out += "null";
  else if (const auto* s = std::get_if<std::string>(&value))
    json::appendCheckedString(out, *s);
  else
    json::appendNumberOrNull(out, std::get<double>(value));
}

void appendEntries(std::string& out, const std::vector<ChangeEntry>& entries) {
  out.push_back('{');
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (i) out.push_back(',');
    json::appendCheckedString(out, entries[i].name);
    out.push_back(':');
    appendValue(out, entries[i].value);
  }
  out.push_back('}');
}

namespace od = simdjson::ondemand;

// Adds the opening words and the full stop, so callers pass a fragment with neither.
[[noreturn]] void fail(const std::string& what) { throw DecodeError("Conjunto de alterações inválido: " + what + "."); }

// `what` says what is wrong where, for the user: the parser's own text is
// not Portuguese and names nothing the user knows.
template <class T>
T need(simdjson::simdjson_result<T>&& result, const std::string& what) {
  T value;
  if (std::move(result).get(value)) fail(what);
  return value;
}

// A value of a given kind: `wrongKind` when it is another kind, `where` and
// "o JSON está malformado" when it is no JSON at all.
template <class T>
T needKind(simdjson::simdjson_result<T>&& result, const std::string& wrongKind, const std::string& where) {
  T value;
  // For a value that should be an object, a list gives INCORRECT_TYPE and so `wrongKind`; other
  // errors are reported as malformed JSON, after `where`.
  if (const auto error = std::move(result).get(value))
    fail(error == simdjson::INCORRECT_TYPE ? wrongKind : where + "o JSON está malformado");
  return value;
}

// `where` is the start of every message, such as: na alteração 2, em "key". An empty object gives
// an empty list; whether that is allowed is for decodeChangeSet to decide.
std::vector<ChangeEntry> readEntries(od::value value, const std::string& where) {
  od::object obj = needKind(value.get_object(), where + ", esperava um objeto", where + ", ");
  std::vector<ChangeEntry> entries;
  for (auto member : obj) {
    od::field f = need(std::move(member), where + ", o JSON está malformado");
    ChangeEntry entry;
    // The copy is needed: the view points into memory of the parser, which ends with
    // decodeChangeSet, while the entry is returned to its caller.
    entry.name = std::string(need(f.unescaped_key(), where + ", um nome de campo está malformado"));
    if (entry.name.empty()) fail(where + ", há um campo sem nome");
    // A NUL ends a text for the database's client library, so "000001\0x"
    // would name the row 000001 there: no text of a change set may hold one.
    if (entry.name.find('\0') != std::string::npos) fail(where + ", um nome de campo tem um caractere nulo");
    for (const ChangeEntry& other : entries)
      if (other.name == entry.name) fail(where + ", o campo \"" + entry.name + "\" está repetido");
    const std::string at = where + ", o campo " + entry.name;
    od::value& v = f.value();
    switch (need(v.type(), at + " tem um valor malformado")) {
      case od::json_type::null:
        // type() goes by the first character, so a misspelt word beginning with n also gets here;
        // is_null looks at the word itself.
        if (!need(v.is_null(), at + " tem um valor malformado")) fail(at + " tem um valor inválido");
        break;
      case od::json_type::string: {
        std::string text(need(v.get_string(), at + " tem um texto malformado"));
        if (text.find('\0') != std::string::npos) fail(at + " tem um texto com caractere nulo");
        entry.value = std::move(text);
        break;
      }
      case od::json_type::number: {
        // Read from its own text (json_number.h says why).
        double number = 0;
        if (json::readNumberToken(v.raw_json_token(), number) != json::NumberRead::Ok)
          fail(at + " tem um número inválido ou grande demais");
        entry.value = number;
        break;
      }
      // Booleans, lists and nested objects end here.
      default:
        fail(at + " tem um valor de tipo não aceito");
    }
    entries.push_back(std::move(entry));
  }
  return entries;
}

// Order does not matter. Equal sizes plus every name of `a` found in `b` prove the same set only
// because readEntries refuses repeated names; otherwise A, A would match A, B.
bool sameNames(const std::vector<ChangeEntry>& a, const std::vector<ChangeEntry>& b) {
  if (a.size() != b.size()) return false;
  return std::all_of(a.begin(), a.end(), [&](const ChangeEntry& e) {
    return std::any_of(b.begin(), b.end(), [&](const ChangeEntry& o) { return o.name == e.name; });
  });
}

}  // namespace

// A set without changes gives {"changes":[]}, which decodeChangeSet accepts. It refuses a change
// with an empty key, with no new values, or with different names in old and new, so the caller
// must not build one.
std::string encodeChangeSet(const ChangeSet& changes) {
  std::string out = "{\"changes\":[";
  for (std::size_t i = 0; i < changes.changes.size(); ++i) {
    const Change& change = changes.changes[i];
    if (i) out.push_back(',');
    out += "{\"key\":";
    appendEntries(out, change.key);
    out += ",\"old\":";
    appendEntries(out, change.oldValues);
    out += ",\"new\":";
    appendEntries(out, change.newValues);
    out.push_back('}');
  }
  out += "]}";
  return out;
}

ChangeSet decodeChangeSet(std::string_view json) {
  // simdjson reads in wide steps that may pass the end of the text, so it needs a copy with
  // padding after it. The copy and the parser must outlive `doc` and every value taken from it.
  simdjson::padded_string padded(json.data(), json.size());
  od::parser parser;
  od::document doc = need(parser.iterate(padded), "o JSON está malformado");
  od::object top = needKind(doc.get_object(), "esperava um objeto", "");
  ChangeSet result;
  bool haveChanges = false;
  for (auto member : top) {
    od::field f = need(std::move(member), "o JSON está malformado");
    std::string_view key = need(f.unescaped_key(), "o JSON está malformado");
    if (key != "changes" || haveChanges) fail("a chave \"" + std::string(key) + "\" é inesperada ou repetida");
    haveChanges = true;
    od::array list = needKind(f.value().get_array(), "\"changes\" deve ser uma lista", "");
    for (auto item : list) {
      // Changes are numbered from 1 in messages: with none stored yet, this is "na alteração 1".
      const std::string where = "na alteração " + std::to_string(result.changes.size() + 1);
      od::value v = need(std::move(item), where + ", o JSON está malformado");
      od::object obj = needKind(v.get_object(), where + ", esperava um objeto", where + ", ");
      Change change;
      bool haveKey = false, haveOld = false, haveNew = false;
      for (auto part : obj) {
        od::field pf = need(std::move(part), where + ", o JSON está malformado");
        std::string_view name = need(pf.unescaped_key(), where + ", o JSON está malformado");
        // The three parts may come in any order. A second "key" finds its flag set and falls to
        // the last branch, so it is refused instead of replacing the first.
        if (name == "key" && !haveKey) {
          change.key = readEntries(pf.value(), where + ", em \"key\"");
          haveKey = true;
        } else if (name == "old" && !haveOld) {
          change.oldValues = readEntries(pf.value(), where + ", em \"old\"");
          haveOld = true;
        } else if (name == "new" && !haveNew) {
          change.newValues = readEntries(pf.value(), where + ", em \"new\"");
          haveNew = true;
        } else {
          fail(where + ", a chave \"" + std::string(name) + "\" é inesperada ou repetida");
        }
      }
      if (!haveKey || change.key.empty()) fail(where + ", falta a chave da linha");
      if (!haveOld || !haveNew) fail(where + ", faltam os valores antigos ou os novos");
      // An empty "old" needs no test of its own: "new" has at least one field here, so sameNames
      // fails on the sizes.
      if (change.newValues.empty()) fail(where + ", nenhum campo foi alterado");
      if (!sameNames(change.oldValues, change.newValues))
        fail(where + ", os valores antigos e os novos não nomeiam os mesmos campos");
      result.changes.push_back(std::move(change));
    }
  }
  if (!haveChanges) fail("falta \"changes\"");
  // current_location() gives an error once the whole text is consumed, so a location without error
  // means something is left, as in {"changes":[]} x.
  if (!doc.current_location().error()) fail("há conteúdo depois do fim do JSON");
  return result;
}

}  // namespace wire
