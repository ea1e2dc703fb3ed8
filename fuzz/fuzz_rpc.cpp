// The JSON-RPC envelopes, both ways. A request body either is refused with a
// parse or invalid-request error or yields a request whose parameters the
// typed accessors take or refuse with an invalid-params error; whatever id it
// carried, the server's answers to it decode on the client. A response body
// either decodes or is refused with DecodeError.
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

void request(std::string_view text) {
  rpc::Request req;
  try {
    req = rpc::decodeRequest(text);
  } catch (const rpc::Error& e) {
    FUZZ_CHECK(e.code == rpc::ParseError || e.code == rpc::InvalidRequest);
    return;
  }
  for (std::size_t i = 0; i < req.params.size() && i < 8; ++i) {
    takeOrRefuse([&] { rpc::stringParam(req, i, "p"); });
    takeOrRefuse([&] { rpc::numberParam(req, i, "p"); });
    takeOrRefuse([&] {
      const std::string object = rpc::objectParam(req, i, "p");
      try {
        wire::decodeChangeSet(object);
      } catch (const wire::DecodeError&) {
      }
    });
  }
  takeOrRefuse([&] { rpc::stringParam(req, req.params.size(), "p"); });
  takeOrRefuse([&] { rpc::expectParams(req, 6); });

  // The answers the server builds around this request's id.
  const std::string message = "Método desconhecido: " + req.method + ".";
  const rpc::Response error = rpc::decodeResponse(rpc::encodeError(req.id, rpc::MethodNotFound, message));
  FUZZ_CHECK(!error.ok && error.code == rpc::MethodNotFound && error.message == message);
  const rpc::Response result = rpc::decodeResponse(rpc::encodeResult(req.id, "{\"applied\":0}"));
  FUZZ_CHECK(result.ok && result.result == "{\"applied\":0}");
}

void response(std::string_view text) {
  try {
    const rpc::Response r = rpc::decodeResponse(std::string(text));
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
