// The JSON-RPC envelopes, both ways. A request body either is refused with a
// parse or invalid-request error or yields its calls (one, or a batch): each
// is refused as an invalid request, or binds to a method's parameters by
// position or by name, or is refused with an invalid-params error, and its
// parameters the typed accessors take or refuse with an invalid-params error;
// whatever id it carried, the server's answers to it decode on the client. A
// response body either decodes or is refused with DecodeError.
#include "fuzz_check.h"

#include "wire/changeset.h"
#include "wire/packet.h"
#include "wire/rpc.h"

#include <cstdint>
#include <string>

namespace rpc = wire::rpc;

namespace {

template <class F>
void takeOrRefuse(F&& f) {
  try {
    f();
  } catch (const rpc::Error& e) {
    FUZZ_CHECK(e.code == rpc::InvalidParams);
    FUZZ_CHECK(*e.what() != '\0');
  }
}

void answersDecode(const std::string& id, const std::string& method) {
  const std::string shownId = id.empty() ? "null" : id;
  const std::string message = "Método desconhecido: " + method + ".";
  const rpc::Response error = rpc::decodeResponse(rpc::encodeError(shownId, rpc::MethodNotFound, message));
  FUZZ_CHECK(!error.ok && error.code == rpc::MethodNotFound && error.message == message);
  const rpc::Response result = rpc::decodeResponse(rpc::encodeResult(shownId, "{\"applied\":0}"));
  FUZZ_CHECK(result.ok && result.result == "{\"applied\":0}");
}

void call(const rpc::Request& req) {
  FUZZ_CHECK(!req.byName || req.names.size() == req.params.size());
  FUZZ_CHECK(req.byName || req.names.empty());
  for (const std::vector<std::string_view>& names :
       {std::vector<std::string_view>{"stLCliente", "stTCliente"},
        std::vector<std::string_view>{"stLCliente", "stTCliente", "stLProduto", "stTProduto", "dtRescIni", "dtRescFin"},
        std::vector<std::string_view>{"changeSet"}}) {
    takeOrRefuse([&] {
      rpc::Request reordered;
      const rpc::Request& bound = rpc::bindParams(req, names, reordered);
      FUZZ_CHECK(!bound.byName && bound.params.size() == names.size());
      for (std::size_t i = 0; i < bound.params.size(); ++i) {
        takeOrRefuse([&] { rpc::stringParam(bound, i, names[i]); });
        takeOrRefuse([&] { rpc::numberParam(bound, i, names[i]); });
        takeOrRefuse([&] {
          const std::string object = rpc::objectParam(bound, i, names[i]);
          try {
            wire::decodeChangeSet(object);
          } catch (const wire::DecodeError&) {
          }
        });
      }
    });
  }
  for (std::size_t i = 0; i < req.params.size() && i < 8; ++i) {
    takeOrRefuse([&] { rpc::stringParam(req, i, "p"); });
    takeOrRefuse([&] { rpc::numberParam(req, i, "p"); });
  }
  takeOrRefuse([&] { rpc::stringParam(req, req.params.size(), "p"); });
  answersDecode(req.id, req.method);
}

void request(std::string_view text) {
  rpc::Body body;
  try {
    body = rpc::decodeBody(text);
  } catch (const rpc::Error& e) {
    FUZZ_CHECK(e.code == rpc::ParseError || e.code == rpc::InvalidRequest);
    FUZZ_CHECK(*e.what() != '\0');
    return;
  }
  FUZZ_CHECK(!body.calls.empty());
  FUZZ_CHECK(body.batch || body.calls.size() == 1);
  std::size_t n = 0;
  for (const rpc::Call& c : body.calls) {
    if (++n > 16) break;
    if (c.code) {
      FUZZ_CHECK(c.code == rpc::InvalidRequest && !c.message.empty());
      answersDecode(c.request.id, "x");
      continue;
    }
    call(c.request);
  }
}

void response(std::string_view text) {
  try {
    const rpc::Response r = rpc::decodeResponse(text);
    if (r.ok) FUZZ_CHECK(text.find(r.result) != std::string_view::npos);
  } catch (const wire::DecodeError&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  request(text);
  response(text);
  return 0;
}
