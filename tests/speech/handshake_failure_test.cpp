// What a refused WebSocket handshake's message says, in the forms the Qt releases we build with
// give it.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "speech/net/net_util.h"

namespace orvak::net {
namespace {

TEST(HandshakeFailure, TheStatusAndReasonComeOutOfEachFormOfQtsMessage) {
  const struct {
    std::string text;
    int status;
    std::string description;
  } cases[] = {
      {"QWebSocketPrivate::processHandshake: Unhandled http status code: 401 (Unauthorized).", 401,
       "handshake refused: Unauthorized"},
      {"QWebSocketPrivate::processHandshake: Unhandled http status code: 404 (Not Found).", 404,
       "handshake refused: Not Found"},
      // Qt 6.8: a 401 whose challenge Qt cannot answer, the status left out.
      {"QWebSocketPrivate::processHandshake: Unsupported WWW-Authenticate challenges encountered.", 401,
       "handshake refused: Unauthorized"},
      {"QWebSocketPrivate::processHandshake: Connection closed while in state 2.", 0, "Connection closed while in state 2."},
      {"", 0, "error"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(handshakeFailure(c.text), (std::pair{c.status, c.description})) << c.text;
  }
}

}  // namespace
}  // namespace orvak::net
