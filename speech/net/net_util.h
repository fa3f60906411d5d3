// Small pieces the cloud engines share: where a vendor is, random identifiers, and what a refused
// websocket handshake said.
#pragma once

#include <string>
#include <string_view>
#include <utility>

class QNetworkReply;

namespace orvak::net {

// The most of a reply's body Qt may hold that nobody has read yet. Qt's own buffer is otherwise
// without limit: its HTTP thread reads as fast as the server sends, whatever the reader keeps up
// with. With the bound, Qt stops reading from the network until the reader has taken some, and a
// reply read past its own limit is aborted with at most this much held. Set on every reply.
inline constexpr long long kReadBufferBytes = 256 << 10;

// Puts kReadBufferBytes on a reply just made. Qt hands the bound to its HTTP thread by a signal
// that is wired only when the request is handed over: at once for a request without a body, but
// on the next turn of the event loop for one with a body, so a bound set right after post() alone
// never reached that thread and such a reply was read without limit. The bound is set again on
// that turn, before the body can be uploaded (the upload waits on this thread), so the reply's
// first byte is read bounded. A request without a body still starts before the bound is set: a
// window of a few instructions that Qt gives no way to close.
void boundReadBuffer(QNetworkReply* reply);

// `fixed` ("https://api.example.com"), or the value of the environment variable `envName` when it
// is set and not empty: tests point an engine at a local server this way ("http://127.0.0.1:8123").
// A trailing "/" of the variable's value is dropped.
std::string vendorBase(std::string_view fixed, const char* envName);

// True when a secret (a vendor key, the device token) may travel to `address`: encrypted (https,
// wss), or in clear only to this machine (http or ws to 127.0.0.1, ::1 or localhost), so an
// override that points elsewhere over a plain connection never gets it.
bool maySendSecret(std::string_view address);

// A new random UUID in its 36-character lower-case text form.
std::string newUuid();

// "60 s", "0.25 s": a time-out as the error texts name it.
std::string secondsText(double seconds);

// The HTTP status of a refused websocket handshake and a readable description of the failure,
// from the socket's error text (0 and the text itself, without its "Class::function: " origin,
// when no status is named).
std::pair<int, std::string> handshakeFailure(std::string_view errorText);

}  // namespace orvak::net
