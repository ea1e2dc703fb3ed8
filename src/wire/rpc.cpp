/*
 * Builds JSON-RPC 2.0 requests and answers by joining text, and reads request bodies with
 * simdjson. A body is parsed once into calls whose id and parameters are kept as minified JSON
 * text, so nothing returned points into a parser. Failures of the whole body are thrown as Error,
 * while a faulty call is recorded with its code, so the rest of a batch can still run. A method
 * then puts named parameters into its own order with bindParams before the typed readers fetch
 * them by index, parsing that one text again.
 */
#include "wire/rpc.h"

#include "wire/json_wide_numbers.h"
#include "wire/packet.h"

#include <simdjson.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>

namespace wire::rpc {

namespace {

// Makes an owned copy: an element is a view into its parser's memory, which the next parse
// overwrites.
std::string minified(simdjson::dom::element e) { return simdjson::minify(e); }

// The index counts from 0 in code and from 1 in the message, so index 0 is shown as "Parâmetro 1".
[[noreturn]] void badParam(std::size_t index, std::string_view name, const char* what) {
  throw Error(InvalidParams, "Parâmetro " + std::to_string(index + 1) + " (" + std::string(name) + "): " + what + ".");
}

const std::string& rawParam(const Request& request, std::size_t index, std::string_view name) {
  if (index >= request.params.size()) badParam(index, name, "não veio");
  return request.params[index];
}

// The returned element lives inside `parser`, so the caller owns the parser and must keep it until
// it has finished with the element.
simdjson::dom::element parseSmall(simdjson::dom::parser& parser, const std::string& raw, std::size_t index,
                                  std::string_view name) {
  simdjson::dom::element e;
  if (parser.parse(raw).get(e)) badParam(index, name, "o JSON está malformado");
  return e;
}

}  // namespace

// appendEscaped writes the surrounding quotes as well as the escapes, so none are added here or in
// the envelopes below.
std::string quoted(std::string_view text) {
  std::string out;
  json::appendEscaped(out, text);
  return out;
}

void appendFiniteNumber(std::string& out, double value) {
  if (!std::isfinite(value)) throw Error(InvalidParams, "Número inválido (infinito ou indefinido).");
  // to_chars without a precision writes the shortest text that reads back as the same double, at
  // most 24 characters (-2.2250738585072014e-308), so 32 bytes always suffice and `ec` needs no
  // check.
  char buf[32];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  out.append(buf, end);
}

std::string encodeRequest(std::int64_t id, std::string_view method, const std::vector<std::string>& params) {
  std::string out = "{\"jsonrpc\":\"2.0\",\"id\":" + std::to_string(id) + ",\"method\":";
  json::appendEscaped(out, method);
  out += ",\"params\":[";
  for (std::size_t i = 0; i < params.size(); ++i) {
    if (i) out += ',';
    // Pasted in as is: a parameter that is not already valid JSON would break the whole request.
    out += params[i];
  }
  out += "]}";
  return out;
}

namespace {

// Keeps whatever was already read into the call, above all the id, which the answer must carry
// back.
Call refused(Call call, int code, std::string message) {
  call.code = code;
  call.message = std::move(message);
  return call;
}

Call decodeCall(simdjson::dom::element element) {
  Call call;
  simdjson::dom::object obj;
  if (element.get(obj)) return refused(std::move(call), InvalidRequest, "A requisição deve ser um objeto JSON-RPC.");
  Request& req = call.request;
  // The id first, so that a refusal below can carry it back.
  simdjson::dom::element id;
  // simdjson's get returns an error code, so a false result means the value was found. With no id,
  // req.id stays empty, which marks a notification; an explicit null is stored as the text "null".
  if (!obj["id"].get(id)) {
    if (id.is_object() || id.is_array())
      return refused(std::move(call), InvalidRequest, "O \"id\" da requisição deve ser um número, um texto ou null.");
    req.id = minified(id);
  }
  std::string_view version;
  if (obj["jsonrpc"].get(version) || version != "2.0")
    return refused(std::move(call), InvalidRequest, "A requisição deve declarar \"jsonrpc\":\"2.0\".");
  std::string_view method;
  if (obj["method"].get(method))
    return refused(std::move(call), InvalidRequest, "A requisição deve ter \"method\" em texto.");
  req.method = std::string(method);
  simdjson::dom::element params;
  // Missing params are accepted and leave the list empty, as for a method that takes none.
  if (!obj["params"].get(params)) {
    simdjson::dom::array list;
    simdjson::dom::object named;
    if (!params.get(list)) {
      for (simdjson::dom::element p : list) req.params.push_back(minified(p));
    } else if (!params.get(named)) {
      req.byName = true;
      // A DOM object keeps repeated keys, so both copies of a duplicate arrive here, and
      // bindParams can refuse them.
      for (simdjson::dom::key_value_pair p : named) {
        req.names.emplace_back(p.key);
        req.params.push_back(minified(p.value));
      }
    } else {
      return refused(std::move(call), InvalidRequest, "Os \"params\" da requisição devem ser uma lista ou um objeto.");
    }
  }
  return call;
}

std::string parameterCount(std::size_t n) { return n == 1 ? "1 parâmetro" : std::to_string(n) + " parâmetros"; }

// "a", "a e b", "a, b e c"
std::string listed(const std::vector<std::string_view>& names) {
  std::string out;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i) out += i + 1 == names.size() ? " e " : ", ";
    out += names[i];
  }
  return out;
}

}  // namespace

Body decodeBody(std::string_view body) {
  // Each thread keeps a parser for the usual small calls; a large body gets
  // one of its own, freed with it, so that no thread holds on to the capacity
  // of the largest request it ever read.
  constexpr std::size_t kKeptCapacity = 1u << 20;
  thread_local simdjson::dom::parser kept;
  std::optional<simdjson::dom::parser> own;
  simdjson::dom::parser& parser = body.size() <= kKeptCapacity ? kept : own.emplace();
  simdjson::dom::element root;
  std::optional<std::string> narrowed;
  simdjson::error_code parsed = parser.parse(body.data(), body.size()).get(root);
  // A number simdjson cannot take gets a second parse over rewritten text. If narrowWideNumbers
  // gives nothing back, the first error stands and is thrown below.
  if ((parsed == simdjson::NUMBER_ERROR || parsed == simdjson::NUMBER_OUT_OF_RANGE) &&
      (narrowed = json::narrowWideNumbers(body)))
    parsed = parser.parse(*narrowed).get(root);
  if (parsed) throw Error(ParseError, "Requisição com JSON malformado.");
  Body out;
  simdjson::dom::array batch;
  // Anything but an array goes through as a single call, even a bare number or text, which
  // decodeCall refuses for not being an object.
  if (root.get(batch)) {
    out.calls.push_back(decodeCall(root));
    return out;
  }
  if (batch.size() == 0) throw Error(InvalidRequest, "O lote de requisições está vazio.");
  out.batch = true;
  for (simdjson::dom::element e : batch) out.calls.push_back(decodeCall(e));
  return out;
}

Request decodeRequest(std::string_view body) {
  Body b = decodeBody(body);
  if (b.batch) throw Error(InvalidRequest, "Esperava uma requisição só, não um lote.");
  // Outside a batch decodeBody pushes exactly one call, so front() is always there.
  Call& call = b.calls.front();
  if (call.code) throw Error(call.code, call.message);
  return std::move(call.request);
}

// For names {a, b}, params {"b":2,"a":1} become the list 1, 2. The result refers to either
// `request` or `reordered`, so both must outlive it, and they must be different objects, since
// `reordered` is cleared before `request` is read.
const Request& bindParams(const Request& request, const std::vector<std::string_view>& names, Request& reordered) {
  if (!request.byName) {
    const std::size_t got = request.params.size();
    if (got != names.size())
      throw Error(InvalidParams, "O método " + request.method + " espera " + parameterCount(names.size()) +
                                     (got ? " e recebeu " + std::to_string(got) : " e não recebeu nenhum") + ".");
    return request;
  }
  Request& out = reordered;
  out.id = request.id;
  out.method = request.method;
  out.byName = false;
  out.names.clear();
  out.params.assign(names.size(), std::string());
  std::vector<bool> given(names.size(), false);
  for (std::size_t i = 0; i < request.names.size(); ++i) {
    const auto at = std::find(names.begin(), names.end(), request.names[i]);
    if (at == names.end())
      throw Error(InvalidParams, "O método " + request.method + " não tem o parâmetro \"" +
                                     shownText(request.names[i]) + "\"; ele espera " + listed(names) + ".");
    const auto k = static_cast<std::size_t>(at - names.begin());
    if (given[k]) throw Error(InvalidParams, "O parâmetro " + std::string(names[k]) + " foi dado mais de uma vez.");
    given[k] = true;
    out.params[k] = request.params[i];
  }
  // Unknown and repeated names have already been thrown out, so a slot still unmarked can only be
  // a parameter that was not sent.
  for (std::size_t k = 0; k < names.size(); ++k)
    if (!given[k])
      throw Error(InvalidParams, "Falta o parâmetro " + std::string(names[k]) + " do método " + request.method + ".");
  return out;
}

std::string shownText(std::string_view text, std::size_t limit) {
  std::string out;
  for (char c : text.substr(0, limit)) out += (c >= 0x20 && c < 0x7f) ? c : '?';
  if (text.size() > limit) out += "...";
  return out;
}

std::string stringParam(const Request& request, std::size_t index, std::string_view name) {
  simdjson::dom::parser parser;
  std::string_view text;
  if (parseSmall(parser, rawParam(request, index, name), index, name).get(text)) badParam(index, name, "esperava um texto");
  // Copied because `text` points into the local parser, which is gone on return.
  return std::string(text);
}

double numberParam(const Request& request, std::size_t index, std::string_view name) {
  simdjson::dom::parser parser;
  double value = 0;
  // Integers are converted too: a parameter sent as 5 reads as 5.0.
  if (parseSmall(parser, rawParam(request, index, name), index, name).get(value))
    badParam(index, name, "esperava um número");
  return value;
}

std::string objectParam(const Request& request, std::size_t index, std::string_view name) {
  const std::string& raw = rawParam(request, index, name);
  simdjson::dom::parser parser;
  simdjson::dom::element e = parseSmall(parser, raw, index, name);
  if (e.is_object()) return raw;
  std::string_view text;
  if (!e.get(text)) {
    // A second parser is needed because `text` lies in the first one's memory, which parsing again
    // would overwrite. A parameter sent as "{\"a\":1}" comes back as {"a":1}.
    simdjson::dom::parser inner;
    simdjson::dom::element o;
    if (!inner.parse(text.data(), text.size()).get(o) && o.is_object()) return std::string(text);
    badParam(index, name, "o texto não contém um objeto JSON");
  }
  badParam(index, name, "esperava um objeto");
}

std::string resultHead(std::string_view id) {
  std::string out = "{\"jsonrpc\":\"2.0\",\"id\":";
  out += id.empty() ? std::string_view("null") : id;
  out += ",\"result\":";
  return out;
}

// Closes the one brace resultHead leaves open; an answer is not valid JSON until this has run.
void appendResultTail(std::string& out) { out += '}'; }

std::string encodeResult(std::string_view id, std::string_view resultJson) {
  std::string out = resultHead(id);
  out += resultJson;
  appendResultTail(out);
  return out;
}

std::string encodeError(std::string_view id, int code, std::string_view message, std::string_view data) {
  std::string out = "{\"jsonrpc\":\"2.0\",\"id\":";
  out += id.empty() ? std::string_view("null") : id;
  out += ",\"error\":{\"code\":" + std::to_string(code) + ",\"message\":";
  json::appendEscaped(out, message);
  if (!data.empty()) {
    out += ",\"data\":";
    // Unlike the message, `data` is not escaped: it must already be a JSON value.
    out += data;
  }
  out += "}}";
  return out;
}

}  // namespace wire::rpc
