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
    json::appendString(out, *s);
  else
    json::appendNumber(out, std::get<double>(value));
}

void appendEntries(std::string& out, const std::vector<ChangeEntry>& entries) {
  out.push_back('{');
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (i) out.push_back(',');
    json::appendString(out, entries[i].name);
    out.push_back(':');
    appendValue(out, entries[i].value);
  }
  out.push_back('}');
}

namespace od = simdjson::ondemand;

[[noreturn]] void fail(const std::string& what) { throw DecodeError("conjunto de alterações inválido: " + what); }

template <class T>
T need(simdjson::simdjson_result<T>&& result, const std::string& where) {
  T value;
  if (auto error = std::move(result).get(value)) fail(where + ": " + simdjson::error_message(error));
  return value;
}

std::vector<ChangeEntry> readEntries(od::value value, const std::string& where) {
  od::object obj = need(value.get_object(), where + " deve ser um objeto");
  std::vector<ChangeEntry> entries;
  for (auto member : obj) {
    od::field f = need(std::move(member), where);
    ChangeEntry entry;
    entry.name = std::string(need(f.unescaped_key(), where));
    if (entry.name.empty()) fail(where + ": campo sem nome");
    // A NUL ends a text for the database's client library, so "000001\0x"
    // would name the row 000001 there: no text of a change set may hold one.
    if (entry.name.find('\0') != std::string::npos) fail(where + ": nome de campo com caractere nulo");
    for (const ChangeEntry& other : entries)
      if (other.name == entry.name) fail(where + ": campo repetido \"" + entry.name + "\"");
    const std::string at = where + ", campo " + entry.name;
    od::value& v = f.value();
    switch (need(v.type(), at)) {
      case od::json_type::null:
        if (!need(v.is_null(), at)) fail(at + ": valor inválido");
        break;
      case od::json_type::string: {
        std::string text(need(v.get_string(), at));
        if (text.find('\0') != std::string::npos) fail(at + ": texto com caractere nulo");
        entry.value = std::move(text);
        break;
      }
      case od::json_type::number: {
        // Read from its own text (json_number.h says why).
        double number = 0;
        if (json::readNumberToken(v.raw_json_token(), number) != json::NumberRead::Ok)
          fail(at + ": número inválido ou grande demais");
        entry.value = number;
        break;
      }
      default:
        fail(at + ": valor de tipo não aceito");
    }
    entries.push_back(std::move(entry));
  }
  return entries;
}

bool sameNames(const std::vector<ChangeEntry>& a, const std::vector<ChangeEntry>& b) {
  if (a.size() != b.size()) return false;
  return std::all_of(a.begin(), a.end(), [&](const ChangeEntry& e) {
    return std::any_of(b.begin(), b.end(), [&](const ChangeEntry& o) { return o.name == e.name; });
  });
}

}  // namespace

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
  simdjson::padded_string padded(json.data(), json.size());
  od::parser parser;
  od::document doc = need(parser.iterate(padded), "JSON inválido");
  od::object top = need(doc.get_object(), "deve ser um objeto");
  ChangeSet result;
  bool haveChanges = false;
  for (auto member : top) {
    od::field f = need(std::move(member), "JSON inválido");
    std::string_view key = need(f.unescaped_key(), "JSON inválido");
    if (key != "changes" || haveChanges) fail("chave inesperada ou repetida \"" + std::string(key) + "\"");
    haveChanges = true;
    od::array list = need(f.value().get_array(), "\"changes\" deve ser uma lista");
    for (auto item : list) {
      const std::string where = "alteração " + std::to_string(result.changes.size() + 1);
      od::value v = need(std::move(item), where);
      od::object obj = need(v.get_object(), where + " deve ser um objeto");
      Change change;
      bool haveKey = false, haveOld = false, haveNew = false;
      for (auto part : obj) {
        od::field pf = need(std::move(part), where);
        std::string_view name = need(pf.unescaped_key(), where);
        if (name == "key" && !haveKey) {
          change.key = readEntries(pf.value(), where + ", \"key\"");
          haveKey = true;
        } else if (name == "old" && !haveOld) {
          change.oldValues = readEntries(pf.value(), where + ", \"old\"");
          haveOld = true;
        } else if (name == "new" && !haveNew) {
          change.newValues = readEntries(pf.value(), where + ", \"new\"");
          haveNew = true;
        } else {
          fail(where + ": chave inesperada ou repetida \"" + std::string(name) + "\"");
        }
      }
      if (!haveKey || change.key.empty()) fail(where + ": falta a chave da linha");
      if (!haveOld || !haveNew) fail(where + ": faltam os valores antigos ou novos");
      if (change.newValues.empty()) fail(where + ": nenhum campo alterado");
      if (!sameNames(change.oldValues, change.newValues))
        fail(where + ": os valores antigos e novos não nomeiam os mesmos campos");
      result.changes.push_back(std::move(change));
    }
  }
  if (!haveChanges) fail("falta \"changes\"");
  if (!doc.current_location().error()) fail("conteúdo após o fim");
  return result;
}

}  // namespace wire
