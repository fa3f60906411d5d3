/*
 * Fetches the natural voices' list and one voice's spoken sample from the account service, turning
 * every failure into an empty reply.
 */
#include "app/voice_catalog/account_voice_source.h"

#include "app/account/service_address.h"
#include "app/account/service_request.h"

namespace orvak {

void AccountVoiceSource::voices(ListReply reply) {
  account_.call<VoiceCatalogList>("GET", "/api/voices", std::nullopt, true, listBounds,
                                  [reply = std::move(reply)](Account::Result<VoiceCatalogList> got) {
                                    // A failed call answers none, so the caller keeps what it had.
                                    reply(got ? std::optional(got.value()) : std::nullopt);
                                  });
}

void AccountVoiceSource::voiceSample(const std::string& id, SampleReply reply) {
  // The id is encoded as a query value, so spaces or '&' in it cannot break the query.
  auto call = account::buildRequest(account_.base(), "GET", "/api/voices/sample?id=" + account::encodeQueryValue(id),
                                    std::nullopt, account_.secrets().get(), sampleBounds);
  // A request that cannot be built answers none at once, with no network call.
  if (!call) {
    reply(std::nullopt);
    return;
  }
  account::fetchWhole(call.value(), [reply = std::move(reply)](account::Result<account::WholeReply> got) {
    // Only a full reply is a sample: 206 would be part of one, 204 none at all.
    if (!got || got.value().status != 200) {
      reply(std::nullopt);
      return;
    }
    const auto& body = got.value().body;
    // The reply gets its own vector holding the body's bytes.
    reply(std::vector<std::uint8_t>(body.begin(), body.end()));
  });
}

}  // namespace orvak
